// String output, a byte with a time-out, and the probes of the caller's
// terminal.
#include "comm/com_internal.h"
#include "door/door_info.h"
#include "platform/host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Cursor-position request, then four times backspace-blank-backspace to erase
// the four characters on a terminal that prints the request instead.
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
// Whole ticks within the wait, so that it never runs past its seconds.
constexpr int UTF8_WAIT_TICKS = 18;
constexpr int UTF8_SLOW_WAIT_TICKS = 36;
constexpr int SLOW_BAUD = 2400;

// The column of the first cursor-position report within the ticks, or -1
// when none has come.  The report itself is taken out of the caller's keys
// on the way; what he types meanwhile stays his, in order.
int await_report_column(int ticks) {
    const uint16_t start = host_bios_ticks();
    const int before = com_keys.reports;
    com_keys.asking = true;
    int column = -1;
    while (ticks_since(start) < ticks) {
        if (!com_carrier()) std::exit(0);
        com_key_waiting();
        if (com_keys.reports != before) {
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
    const int seconds = door_info.baud < SLOW_BAUD ? 6 : 3;
    return await_report_column(static_cast<int>(std::ceil(seconds * TICKS_PER_SECOND))) >= 0 ? 1 : 0;
}

int com_detect_utf8() {
    if (door_info.baud == 0) return 0;
    com_put_string(UTF8_QUERY);
    const int column =
        await_report_column(door_info.baud < SLOW_BAUD ? UTF8_SLOW_WAIT_TICKS : UTF8_WAIT_TICKS);
    com_put_string(UTF8_ERASE);
    return column == UTF8_COLUMN ? 1 : 0;
}
