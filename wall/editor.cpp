// The OneLiner line editor.  It moves the caller's cursor only with
// backspaces and by sending characters again, so it needs no cursor
// sequences and works the same for ANSI and plain-text callers.
#include "wall/wall_internal.h"

#include <cstring>
#include <iterator>

#include "door/door.h"
#include "platform/control_codes.h"

namespace {

constexpr int MAX_LIMIT = WALL_HISTORY_TEXT - 1;

// The line being edited.
constinit char*& line = wall_record.edit_line;
constinit int& limit = wall_record.edit_limit;
constinit int& len = wall_record.edit_len;
constinit int& cur = wall_record.edit_cur;
constinit bool& insert_mode = wall_record.edit_insert_mode;
constinit int& browse = wall_record.edit_browse;

int ring_next(int i) { return (i + 23) % WALL_HISTORY; }
int ring_prev(int i) { return (i + 21) % WALL_HISTORY; }

// Puts a ring entry into the line; a longer entry is cut to the limit.
void take_entry(int entry) {
    len = static_cast<int>(strnlen(wall_history[entry], limit - 1));
    std::memcpy(line, wall_history[entry], len);
    line[len] = '\0';
}

void delete_at_cursor() {
    for (int i = cur + 1; i < len; ++i) {
        line[i - 1] = line[i];
        wall_echo(line[i - 1]);
    }
    wall_echo(' ');
    for (int i = 0; i < len - cur; ++i) wall_echo('\b');
    --len;
}

void delete_before_cursor() {
    wall_echo('\b');
    --cur;
    delete_at_cursor();
}

void put_char(char ch) {
    if (insert_mode) {
        std::memmove(line + cur + 1, line + cur, len - cur);
        line[cur] = ch;
        for (int i = cur; i <= len; ++i) wall_echo(line[i]);
        for (int i = 0; i < len - cur; ++i) wall_echo('\b');
        ++len;
    } else {
        line[cur] = ch;
        wall_echo(ch);
        if (cur == len) ++len;
    }
    ++cur;
}

// Up and down walk the ring; an empty entry next to the one shown still
// lets the walk step onto it, so the fresh line and the oldest end show empty.
void browse_to(int (*step)(int)) {
    wall_erase_line();
    if (!wall_history[browse][0] && !wall_history[step(browse)][0]) return;
    browse = step(browse);
    take_entry(browse);
    wall_echo_string(line);
    cur = len;
}

// Each action returns true when the editing ends.
bool toggle_insert() {
    insert_mode = !insert_mode;
    return false;
}
bool to_start() {
    while (wall_cursor_left()) {}
    return false;
}
bool to_end() {
    while (wall_cursor_right()) {}
    return false;
}
bool backspace() {
    if (cur > 0) delete_before_cursor();
    return false;
}
bool delete_key() {
    if (cur < len) delete_at_cursor();
    return false;
}
bool enter() { return true; }
bool recall_last() {
    wall_erase_line();
    take_entry(wall_history_last);
    if (len == 0) return false;
    wall_echo_string(line);
    return true;
}
bool erase() {
    wall_erase_line();
    return false;
}
bool up() {
    browse_to(ring_prev);
    return false;
}
bool down() {
    browse_to(ring_next);
    return false;
}
bool left() {
    wall_cursor_left();
    return false;
}
bool right() {
    wall_cursor_right();
    return false;
}

constexpr struct {
    int key;
    bool (*act)();
} EDITOR_KEYS[] = {
    {1, toggle_insert},       // Ctrl-A
    {2, to_start},            // Ctrl-B
    {5, to_end},              // Ctrl-E
    {ASCII_BS, backspace},    // Backspace
    {ASCII_DEL, backspace},   // DEL
    {ASCII_CR, enter},        // Enter
    {18, recall_last},        // Ctrl-R
    {24, erase},              // Ctrl-X
    {WALL_KEY_UP, up},
    {WALL_KEY_DOWN, down},
    {WALL_KEY_LEFT, left},
    {WALL_KEY_RIGHT, right},
    {WALL_KEY_DELETE, delete_key},
};

bool act_on(int key) {
    for (const auto& entry : EDITOR_KEYS) {
        if (entry.key == key) return entry.act();
    }
    // The length test holds in overwrite mode too: a full line cannot be
    // overwritten either.  The upper half of code page 437 is text too: a
    // caller types it on a BBS terminal, or in UTF-8, which the line turns
    // into these bytes.
    const bool printable = (key >= 32 && key <= 126) || (key >= 128 && key <= 255);
    if (printable && len < limit - 1) put_char(static_cast<char>(key));
    return false;
}

// What terminals send for the editing keys, after the ESC: ESC [ with
// parameters and a final byte, or ESC O and one byte.  Home, End and Insert
// are the editor's own Ctrl-B, Ctrl-E and Ctrl-A.
constexpr struct {
    const char* sequence;
    int key;
} SEQUENCES[] = {
    {"[A", WALL_KEY_UP},
    {"[B", WALL_KEY_DOWN},
    {"[C", WALL_KEY_RIGHT},
    {"[D", WALL_KEY_LEFT},
    {"[3~", WALL_KEY_DELETE},
    {"[1~", 2},
    {"[7~", 2},
    {"[H", 2},
    {"OH", 2},
    {"[4~", 5},
    {"[8~", 5},
    {"[F", 5},
    {"OF", 5},
    {"[2~", 1},
};
constexpr size_t SEQUENCE_MAX = 8;

bool is_final(int c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes.
bool is_inside(int c) { return c >= 0x20 && c <= 0x3F; }

}   // namespace

int wall_read_key() {
    for (;;) {
        int k = door_get_key();
        if (k != ASCII_ESC) return k;
        int a = door_get_key();
        if (a != '[' && a != 'O') return a;   // the ESC is dropped
        char sequence[SEQUENCE_MAX + 1] = {static_cast<char>(a)};
        size_t n = 1;
        int c = door_get_key();
        for (; a == '[' && is_inside(c); c = door_get_key()) {
            if (n < SEQUENCE_MAX) sequence[n] = static_cast<char>(c);
            ++n;
        }
        // A key that cannot end the sequence breaks it off and counts itself.
        if (!is_final(c)) return c;
        if (n >= SEQUENCE_MAX) continue;
        sequence[n] = static_cast<char>(c);
        for (const auto& known : SEQUENCES) {
            if (std::strcmp(known.sequence, sequence) == 0) return known.key;
        }
    }
}

void wall_echo(char c) {
    door_putc(static_cast<unsigned char>(c));
    if (c == '\n') door_putc('\r');
}

void wall_echo_string(const char* text) {
    while (*text) wall_echo(*text++);
}

bool wall_cursor_left() {
    if (cur <= 0) return false;
    wall_echo('\b');
    --cur;
    return true;
}

bool wall_cursor_right() {
    if (cur >= len) return false;
    wall_echo(line[cur]);
    ++cur;
    return true;
}

void wall_erase_line() {
    while (wall_cursor_right()) {}
    cur = 0;
    for (; len > 0; --len) wall_echo_string("\b \b");
}

void wall_edit_line(char* buffer, int buffer_limit) {
    line = buffer;
    limit = buffer_limit > MAX_LIMIT ? MAX_LIMIT : buffer_limit < 1 ? 1 : buffer_limit;
    len = 0;
    cur = 0;
    insert_mode = true;
    // The fresh line and the entry after it are emptied, so moving down
    // stops at the fresh line and at most twenty older lines stay reachable.
    browse = (wall_history_last + 1) % WALL_HISTORY;
    wall_history[browse][0] = '\0';
    wall_history[ring_next(browse)][0] = '\0';
    line[0] = '\0';
    while (!act_on(wall_read_key())) {}
    line[len] = '\0';
    wall_echo('\n');
    if (len > 0 && std::strcmp(line, wall_history[wall_history_last]) != 0) {
        wall_history_last = ring_next(wall_history_last);
        std::memcpy(wall_history[wall_history_last], line, len + 1);
    }
}
