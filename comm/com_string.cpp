// String output, a byte with a time-out, and the probes of the caller's
// terminal.
#include "comm/com_internal.h"
#include "door/door_info.h"
#include "platform/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Cursor-position request, then four times backspace-blank-backspace to erase
// the four characters on a terminal that prints the request instead.
constexpr char CURSOR_REQUEST[] = "\x1b[6n";
constexpr char ANSI_QUERY[] = "\x1b[6n\b \b\b \b\b \b\b \b";
constexpr double TICKS_PER_SECOND = 18.2;

uint16_t ticks_since(uint16_t start) { return static_cast<uint16_t>(host_bios_ticks() - start); }

// Until the ticks since `start` stand for `seconds`, or one tick more when
// they are about to.
int ms_until_seconds(uint16_t start, int seconds) {
    int ticks = static_cast<int>(std::ceil(seconds * TICKS_PER_SECOND)) - ticks_since(start);
    return com_ms_for_ticks(ticks < 1 ? 1 : ticks);
}

// A carriage return, U+2820 in UTF-8, the cursor-position request.  U+2820,
// a Braille pattern, is one column wide everywhere (not so the box-drawing
// characters, in an East Asian terminal), and none of its bytes is a C1
// control to an 8-bit terminal, which could swallow the request.
constexpr char UTF8_QUERY[] = "\r\xe2\xa0\xa0\x1b[6n";
// Blanks over the most the character can have shown: three glyphs.
constexpr char UTF8_ERASE[] = "\r   \r";
constexpr int UTF8_COLUMN = 2;
// The UTF-8 answer is awaited at least this long, and twice the line's
// round trip, as the ANSI question's answer measured it.
constexpr int UTF8_WAIT_TICKS = 18;
constexpr int UTF8_SLOW_WAIT_TICKS = 36;
constexpr int SLOW_BAUD = 2400;

// The ANSI question's wait: 3 s, 6 s below 2400 bit/s.
int ansi_wait_ticks() {
    const int seconds = door_info.baud < SLOW_BAUD ? 6 : 3;
    return static_cast<int>(std::ceil(seconds * TICKS_PER_SECOND));
}

// The column of the report that comes after the first `seen` reports,
// awaited until `ticks` have passed since `start`, or -1 when none has come.
// The report itself is taken out of the caller's keys on the way; what he
// types meanwhile stays his, in order.
int await_report_column(uint16_t start, int ticks, int seen) {
    com_keys.asking = true;
    int column = -1;
    while (ticks_since(start) < ticks) {
        if (!com_carrier()) std::exit(0);
        com_key_waiting();
        if (com_keys.reports > seen) {
            column = com_keys.report_column;
            break;
        }
        const int left = ticks - ticks_since(start);
        if (left > 0) host_wait(com_ms_for_ticks(left));
    }
    com_keys.asking = false;
    return column;
}

}   // namespace

void com_put_string(const char* text) { com_put_bytes(text, std::strlen(text)); }

void com_put_text(const char* text, size_t n) {
    host_uart_glyphs(com_base, true);
    com_put_bytes(text, n);
    host_uart_glyphs(com_base, false);
}

int com_get_byte_timeout(int seconds) {
    // With no port there is nothing to wait for, and no call to end.
    if (!com_is_open) return -1;
    uint16_t start = host_bios_ticks();
    for (;;) {
        if (!com_carrier()) std::exit(0);
        if (com_byte_waiting()) return com_get_byte();
        if (ticks_since(start) / TICKS_PER_SECOND >= seconds) return -1;
        host_wait(ms_until_seconds(start, seconds));
    }
}

int com_detect_ansi() {
    if (door_info.baud == 0) return 1;
    com_put_string(ANSI_QUERY);
    return await_report_column(host_bios_ticks(), ansi_wait_ticks(), com_keys.reports) >= 0 ? 1 : 0;
}

// Both questions go at once: the ANSI question's answer, the first report,
// tells how far away the terminal is, and the UTF-8 answer, the second, is
// then awaited twice as long as the first took.  A terminal that answers
// neither within the ANSI question's wait answers nothing.
int com_detect_utf8() {
    if (door_info.baud == 0) return 0;
    com_put_string(CURSOR_REQUEST);
    com_put_string(UTF8_QUERY);
    const uint16_t start = host_bios_ticks();
    const int seen = com_keys.reports;
    int column = -1;
    if (await_report_column(start, ansi_wait_ticks(), seen) >= 0) {
        const int least = door_info.baud < SLOW_BAUD ? UTF8_SLOW_WAIT_TICKS : UTF8_WAIT_TICKS;
        column = await_report_column(start, std::max(least, 2 * ticks_since(start)), seen + 1);
    }
    com_put_string(UTF8_ERASE);
    return column == UTF8_COLUMN ? 1 : 0;
}
