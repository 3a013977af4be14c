// Every character the door shows goes through door_putc: to the local ANSI
// interpreter, so the sysop sees what the caller sees, and with a caller on
// the line to the serial port.  Colour and cursor sequences are made only for
// a caller whose terminal takes ANSI, and then on both screens alike.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PRINTF_BUFFER = 1024;
constexpr int LINE_FEED = 10;
constexpr int CARRIAGE_RETURN = 13;
constexpr int FORM_FEED = 12;

}  // namespace

int door_putc(int c) {
    int ch = c & 0xFF;
    ansi_local_putc(ch);
    if (door_info.baud == 0) return c;
    // Callers' terminals expect CR after LF; a lone CR goes out as it is.
    com_put_byte(ch);
    if (ch == LINE_FEED) com_put_byte(CARRIAGE_RETURN);
    return c;
}

void door_puts(const char* s) {
    for (; *s; ++s) door_putc(static_cast<unsigned char>(*s));
}

// The buffer is taken for each call and given back at once, so no 1024 bytes
// stay allocated between calls.  Without it the text is skipped: after
// start-up the door has nobody to report a failure to.
int door_printf(const char* format, ...) {
    char* buffer = static_cast<char*>(std::malloc(PRINTF_BUFFER));
    if (buffer == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int formatted = std::vsnprintf(buffer, PRINTF_BUFFER, format, args);
    va_end(args);
    int written = 0;
    if (formatted > 0) {
        for (; buffer[written] != '\0'; ++written)
            door_putc(static_cast<unsigned char>(buffer[written]));
    }
    std::free(buffer);
    return written;
}

void door_set_color(int fg, int bg) {
    if (door_info.graphics == 0) return;
    char sequence[82];
    attr_to_ansi(static_cast<TextAttr>(fg + 16 * bg), sequence);
    // Locally through the interpreter, so con_fg/con_bg follow; to the caller
    // straight to the port, as the sequence needs no line-end handling.
    ansi_local_puts(sequence);
    if (door_info.baud != 0) com_put_string(sequence);
}

// Only an ANSI-BBS terminal homes its cursor on ESC[2J; ESC[H does it on
// every other kind, and changes nothing on that one.  Only the ANSI-BBS kind
// clears on a form feed, which a plain-text caller gets.
void door_clear_text() {
    if (door_info.graphics != 0) door_puts("\x1b[2J\x1b[H");
    else door_putc(FORM_FEED);
}

void door_clear_screen() {
    door_clear_text();
    door_status_line();
}

void door_goto_xy(int col, int row) {
    if (door_info.graphics != 0) door_printf("\x1b[%d;%dH", row, col);
}

int door_current_fg() { return con_fg; }
int door_current_bg() { return con_bg; }
