// The local ANSI interpreter: the bytes the door sends its caller, shown on
// the sysop's screen as an ANSI-BBS terminal shows them, within the text
// window, with the status bar drawn again when something runs onto it.
#include "console/console_internal.h"
#include "platform/host.h"

#include <algorithm>
#include <cstring>

namespace {

constinit ConStatusHook& ansi_status_hook = con_state.status_hook;

constexpr int ANSI_BUF_LAST = sizeof ansi_buf - 1;
constexpr TextAttr ANSI_BAR_ATTR = 0x70;

// Every movement is held inside the text window, so that no sequence, however
// large or wrapped its numbers, puts the cursor on the status bar or off the
// screen.
void ansi_cursor_to(int row, int col) {
    con_cursor_move(std::clamp(row, 1, CON_TEXT_ROWS), std::clamp(col, 1, CON_COLS));
}

struct AnsiMove {
    char final;
    int rows, cols;
};
// CUU, CUD, CUF, CUB: the direction of one step.
constexpr AnsiMove ANSI_MOVES[] = {
    {'A', -1, 0},
    {'B', 1, 0},
    {'C', 0, 1},
    {'D', 0, -1},
};

// Moves the cursor n steps when final is a movement; any other final is a
// sequence this screen does not know, dropped without effect.
void ansi_move(int final, int n) {
    for (const AnsiMove& m : ANSI_MOVES) {
        if (m.final == final) {
            ansi_cursor_to(con_cursor_row() + m.rows * n, con_cursor_col() + m.cols * n);
            return;
        }
    }
}

void ansi_clear_window() {
    con_fill(1, 1, CON_TEXT_ROWS, CON_COLS, ' ', CON_BLANK_ATTR);
    con_cursor_move(1, 1);
}

// Something drew on the status bar and left the cursor there: the text goes
// on at the bottom of the window and the bar is drawn afresh.
void ansi_reclaim_window() {
    con_scroll_up();
    con_fill(CON_TEXT_ROWS + 1, 1, CON_ROWS, CON_COLS, ' ', ANSI_BAR_ATTR);
    con_cursor_move(CON_TEXT_ROWS, 1);
    if (ansi_status_hook) ansi_status_hook();
}

// What ansi_plain below hands to con_putc as it is, for a run of them.
bool ansi_shows_as_itself(uint8_t ch) {
    switch (ch) {
    case '\x1b':
    case '\a':
    case '\b':
    case 127:
    case '\t':
    case '\n':
    case '\r':
    case '\f': return false;
    default: return true;
    }
}

void ansi_plain(int ch) {
    switch (ch) {
    case '\x1b':
        ansi_buf[0] = '\x1b';
        ansi_state = 1;
        break;
    case '\a': host_bell(); break;
    case '\b':
    case 127: con_putc('\b'); break;
    case '\t':
        do con_putc(' ');
        while (con_cursor_col() % 8 != 1);
        break;
    case '\n':
        // The door's line end is a bare line feed; here it also returns.
        con_putc('\n');
        con_putc('\r');
        break;
    case '\r': con_putc('\r'); break;
    case '\f': ansi_clear_window(); break;
    default:
        // Other control codes show as their code page 437 glyphs.
        con_putc(ch);
        break;
    }
}

// A lone ESC is shown as its glyph, and so is what follows it.
void ansi_after_escape(int ch) {
    if (ch == '[') {
        ansi_buf[1] = '[';
        ansi_state = 2;
        return;
    }
    con_putc('\x1b');
    if (ch == '\x1b') return;   // the new ESC may still start a sequence
    con_putc(ch);
    ansi_state = 0;
}

// The sequences without parameters end at the first character after ESC[.
void ansi_after_bracket(int ch) {
    ansi_state = 0;
    switch (ch) {
    case 's':
        ansi_saved_row = static_cast<int16_t>(con_cursor_row());
        ansi_saved_col = static_cast<int16_t>(con_cursor_col());
        break;
    case 'u': ansi_cursor_to(ansi_saved_row, ansi_saved_col); break;
    case 'K': {
        int row = con_cursor_row();
        con_fill(row, con_cursor_col(), row, CON_COLS, ' ', CON_BLANK_ATTR);
        break;
    }
    case 'H':
    case 'F': con_cursor_move(1, 1); break;
    default:
        if (ansi_is_digit(ch)) {
            ansi_buf[2] = static_cast<char>(ch);
            ansi_state = 3;
        } else {
            ansi_move(ch, 1);
        }
        break;
    }
}

// SGR: each parameter in turn, an empty one counting as 0 (a reset).
void ansi_select_rendition() {
    const char* p = ansi_buf + 2;
    for (;;) {
        int16_t n;
        p = ansi_parse_number(p, &n);
        TextAttr attr = attr_apply_sgr(static_cast<TextAttr>(con_bg * 16 + con_fg), n);
        con_bg = static_cast<int16_t>(attr >> 4);
        con_fg = static_cast<int16_t>(attr & 0x0F);
        if (*p != ';') return;
        ++p;
    }
}

// The parameter text in ansi_buf ends with the final character, which is
// neither a digit nor ";", so every parse stops inside the buffer.
void ansi_final(int ch) {
    int16_t n;
    const char* p = ansi_parse_number(ansi_buf + 2, &n);
    switch (ch) {
    case 'H':
    case 'F': {
        if (*p != ';') {
            ansi_cursor_to(n, 1);
            break;
        }
        ++p;
        if (!ansi_is_digit(*p)) break;   // ESC[5;H names no column: no move
        int16_t col;
        ansi_parse_number(p, &col);
        ansi_cursor_to(n, col);
        break;
    }
    case 'J':
        if (n == 2) ansi_clear_window();
        break;
    case 'm': ansi_select_rendition(); break;
    case 'n':
        // The door asks the caller's terminal for its position with ESC[6n;
        // here it goes back to the saved cell.
        if (n == 6) ansi_cursor_to(ansi_saved_row, ansi_saved_col);
        break;
    default: ansi_move(ch, n); break;
    }
}

void ansi_parameter(int ch) {
    if (ansi_is_digit(ch) || ch == ';') {
        ansi_buf[ansi_state++] = static_cast<char>(ch);
        // Too long for the buffer: dropped, and what follows shows as text.
        if (ansi_state > ANSI_BUF_LAST) ansi_state = 0;
        return;
    }
    ansi_buf[ansi_state] = static_cast<char>(ch);
    ansi_state = 0;
    ansi_final(ch);
}

void ansi_interpret(int ch) {
    // Callers pass a byte, often a sign-extended char: its low byte is the
    // character.
    int c = static_cast<uint8_t>(ch);
    if (con_cursor_row() > CON_TEXT_ROWS) ansi_reclaim_window();
    switch (ansi_state) {
    case 0: ansi_plain(c); break;
    case 1: ansi_after_escape(c); break;
    case 2: ansi_after_bracket(c); break;
    default: ansi_parameter(c); break;
    }
}

}   // namespace

void con_set_status_hook(ConStatusHook hook) { ansi_status_hook = hook; }

// A screen that nobody will ever see is not drawn.  Nothing the caller gets
// depends on it: what reads the local screen back to the caller (chat, the
// return from the shell) starts from the sysop's keyboard, and a headless
// door has none.
void ansi_local_putc(int ch) {
    if (host_video_shown()) ansi_interpret(ch);
}

void ansi_local_write(const char* text, size_t n) {
    if (!host_video_shown()) return;
    for (size_t i = 0; i < n;) {
        size_t run = 0;
        if (ansi_state == 0) {
            while (i + run < n && ansi_shows_as_itself(static_cast<uint8_t>(text[i + run]))) ++run;
        }
        if (run == 0) {
            ansi_interpret(text[i++]);
            continue;
        }
        if (con_cursor_row() > CON_TEXT_ROWS) ansi_reclaim_window();
        con_put_text(text + i, run);
        i += run;
    }
}

void ansi_local_puts(const char* text) { ansi_local_write(text, std::strlen(text)); }

void ansi_local_set_color(int fg, int bg) {
    char sequence[ATTR_ANSI_BYTES];
    ansi_local_puts(attr_to_ansi(static_cast<TextAttr>(bg * 16 + fg), sequence));
}

const char* ansi_parse_number(const char* p, int16_t* out) {
    int16_t n = 0;
    for (; ansi_is_digit(*p); ++p) n = static_cast<int16_t>(n * 10 + (*p - '0'));
    *out = n;
    return p;
}

int ansi_is_digit(int ch) {
    uint16_t c = static_cast<uint16_t>(ch);
    return c >= '0' && c <= '9' ? 1 : 0;
}
