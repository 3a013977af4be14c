// The keyboard BIOS on POSIX: keys of the sysop's terminal, decoded by
// ncurses, become the words INT 16h gives, AH the scan code and AL the
// character.
#include "platform/control_codes.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/posix/posix.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// Keys that ncurses names.  The PC gives the keys of the cursor block and
// the function keys with character 0, so only their scan code counts.
struct NamedKey {
    int curses_key;
    uint16_t bios;
};
constexpr uint16_t no_char(uint8_t scan) { return static_cast<uint16_t>(bios_key_word(scan)); }
constexpr uint16_t with_char(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>(bios_key_word(scan, ch));
}
constexpr NamedKey NAMED_KEYS[] = {
    {KEY_F(1), no_char(SCAN_F1)},
    {KEY_F(2), no_char(SCAN_F2)},
    {KEY_F(3), no_char(SCAN_F3)},
    {KEY_F(4), no_char(SCAN_F4)},
    {KEY_F(5), no_char(SCAN_F5)},
    {KEY_F(6), no_char(SCAN_F6)},
    {KEY_F(7), no_char(SCAN_F7)},
    {KEY_F(8), no_char(SCAN_F8)},
    {KEY_F(9), no_char(SCAN_F9)},
    {KEY_F(10), no_char(SCAN_F10)},
    {KEY_HOME, no_char(SCAN_HOME)},
    {KEY_UP, no_char(SCAN_UP)},
    {KEY_PPAGE, no_char(SCAN_PAGE_UP)},
    {KEY_LEFT, no_char(SCAN_LEFT)},
    {KEY_RIGHT, no_char(SCAN_RIGHT)},
    {KEY_END, no_char(SCAN_END)},
    {KEY_DOWN, no_char(SCAN_DOWN)},
    {KEY_NPAGE, no_char(SCAN_PAGE_DOWN)},
    {KEY_IC, no_char(SCAN_INSERT)},
    {KEY_DC, no_char(SCAN_DELETE)},
    {KEY_BTAB, no_char(SCAN_TAB)},
    {KEY_ENTER, with_char(SCAN_ENTER, ASCII_CR)},
    {KEY_BACKSPACE, with_char(SCAN_BACKSPACE, ASCII_BS)},
};

// What common terminals send for these keys.  A terminal that is not quite
// the one TERM names still gives the sysop his function and cursor keys;
// the terminal description wins where it knows a sequence.
struct KnownSequence {
    const char* bytes;
    int curses_key;
};
constexpr KnownSequence KNOWN_SEQUENCES[] = {
    {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[C", KEY_RIGHT},   {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},   {"\x1bOC", KEY_RIGHT},   {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},   {"\x1b[F", KEY_END},    {"\x1bOH", KEY_HOME},    {"\x1bOF", KEY_END},
    {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},   {"\x1b[7~", KEY_HOME},   {"\x1b[8~", KEY_END},
    {"\x1b[2~", KEY_IC},    {"\x1b[3~", KEY_DC},    {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},
    {"\x1bOP", KEY_F(1)},   {"\x1bOQ", KEY_F(2)},   {"\x1bOR", KEY_F(3)},    {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)}, {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)},
    {"\x1b[[A", KEY_F(1)},  {"\x1b[[B", KEY_F(2)},  {"\x1b[[C", KEY_F(3)},   {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},  {"\x1b[15~", KEY_F(5)}, {"\x1b[17~", KEY_F(6)},  {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)}, {"\x1b[Z", KEY_BTAB},
};

// Characters that come from a key of their own on the PC.  A terminal's
// Backspace sends DEL; the PC's Backspace key gives 8.
struct CharKey {
    char32_t ch;
    uint16_t bios;
};
constexpr CharKey CHAR_KEYS[] = {
    {ASCII_ESC, with_char(SCAN_ESC, ASCII_ESC)},      {ASCII_BS, with_char(SCAN_BACKSPACE, ASCII_BS)},
    {ASCII_DEL, with_char(SCAN_BACKSPACE, ASCII_BS)}, {'\t', with_char(SCAN_TAB, '\t')},
    {ASCII_CR, with_char(SCAN_ENTER, ASCII_CR)},      {' ', with_char(SCAN_SPACE, ' ')},
};

// One key as ncurses delivers it: a named key or a character.
struct RawKey {
    bool named = false;
    wint_t code = 0;
};

struct KeyState {
    bool has_pushed = false;   // read after an ESC and not part of it
    RawKey pushed;
    bool has_ready = false;   // decoded, not yet taken by the door
    uint16_t ready = 0;
};

KeyState keys;

void teach_known_sequences() {
    static bool taught = false;
    if (taught) return;
    taught = true;
    for (const KnownSequence& row : KNOWN_SEQUENCES)
        if (key_defined(row.bytes) == 0) define_key(row.bytes, row.curses_key);
}

bool next_raw(RawKey* key) {
    if (keys.has_pushed) {
        keys.has_pushed = false;
        *key = keys.pushed;
        return true;
    }
    wint_t code = 0;
    int got = wget_wch(stdscr, &code);
    if (got == ERR) return false;
    key->named = got == KEY_CODE_YES;
    key->code = code;
    return true;
}

// The letter's scan code, or 0 for anything but a letter.
uint8_t letter_scan(const RawKey& key) {
    if (key.named) return 0;
    if (key.code >= 'a' && key.code <= 'z') return SCAN_LETTERS[key.code - 'a'];
    if (key.code >= 'A' && key.code <= 'Z') return SCAN_LETTERS[key.code - 'A'];
    return 0;
}

// The BIOS word of one key; 0 for a key the PC keyboard cannot give.
uint16_t bios_word(const RawKey& key) {
    if (key.named) {
        for (const NamedKey& row : NAMED_KEYS)
            if (static_cast<wint_t>(row.curses_key) == key.code) return row.bios;
        return 0;
    }
    char32_t ch = key.code;
    for (const CharKey& row : CHAR_KEYS)
        if (row.ch == ch) return row.bios;
    if (ch == 0) return 0;
    if (ch < 0x80) return with_char(letter_scan(key), static_cast<uint8_t>(ch));
    int byte = cp437_byte(ch);
    return byte < 0 ? 0 : static_cast<uint16_t>(byte);
}

// The caller's line tells of its input with SIGIO, which would cut short
// ncurses' wait for the rest of an escape sequence and split a function key
// in two; it is held back while a key is decoded.
struct LineSignalHeld {
    sigset_t old{};
    LineSignalHeld() {
        sigset_t line;
        sigemptyset(&line);
        sigaddset(&line, SIGIO);
        sigprocmask(SIG_BLOCK, &line, &old);
    }
    ~LineSignalHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    LineSignalHeld(const LineSignalHeld&) = delete;
    LineSignalHeld& operator=(const LineSignalHeld&) = delete;
};

// Decodes what the terminal sent until one key is ready.  Terminals send
// Alt with a letter as ESC and the letter; ncurses has already waited its
// escape delay for the rest of a sequence, so a letter that is there at once
// belongs to the ESC, and a lone ESC stays ESC.
bool decode_ready_key() {
    if (keys.has_ready) return true;
    LineSignalHeld held;
    RawKey key;
    while (!keys.has_ready && next_raw(&key)) {
        if (!key.named && key.code == ASCII_ESC) {
            RawKey after;
            if (next_raw(&after)) {
                if (uint8_t scan = letter_scan(after)) {
                    keys.ready = no_char(scan);
                    keys.has_ready = true;
                    break;
                }
                keys.pushed = after;
                keys.has_pushed = true;
            }
        }
        keys.ready = bios_word(key);
        keys.has_ready = keys.ready != 0;
    }
    return keys.has_ready;
}

}   // namespace

bool host_kbd_key_waiting() {
    // A door kept busy by keys typed ahead never waits: a signal from the
    // BBS ends it here all the same.
    posix_signals_check();
    // The door looks for a key when it is about to wait: what it sent goes
    // out now.
    posix_uart_flush();
    posix_present();
    if (posix_keyboard_fd() < 0 || !posix_terminal_taken()) return false;
    teach_known_sequences();
    return decode_ready_key();
}

// A key decoded already is the door's to take first; until then the
// keyboard has nothing new to tell a wait.
int posix_keyboard_wait_fd() { return keys.has_ready || !posix_terminal_taken() ? -1 : posix_keyboard_fd(); }

uint16_t host_kbd_peek_key() { return host_kbd_key_waiting() ? keys.ready : 0; }

uint16_t host_kbd_read_key() {
    pollfd wake[2] = {{posix_keyboard_fd(), POLLIN, 0}, {posix_signal_fd(), POLLIN, 0}};
    while (!host_kbd_key_waiting()) {
        poll(wake, 2, -1);
        // A terminal that has gone away stays readable; its hang-up signal
        // ends the door.
        if (wake[0].revents & (POLLHUP | POLLERR | POLLNVAL)) wake[0].fd = -1;
        posix_signals_check();
    }
    keys.has_ready = false;
    return keys.ready;
}
