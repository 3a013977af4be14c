// Every character the door shows goes through door_putc: to the local ANSI
// interpreter, so the sysop sees what the caller sees, and with a caller on
// the line to the serial port.  Colour and cursor sequences are made only for
// a caller whose terminal takes ANSI, and then on both screens alike.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"
#include "platform/control_codes.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int PRINTF_BUFFER = 1024;
// Small, as the port may wait for the caller with it on the stack.
constexpr size_t WRITE_CHUNK = 256;

// A repaint covers the text window; row 23 stops short of its last two
// cells, since writing column 80 there would scroll both screens.
constexpr int REPAINT_ROWS = 23;
constexpr int REPAINT_COLUMNS = 80;
constexpr int REPAINT_LAST_ROW_COLUMNS = 78;

}   // namespace

int door_putc(int c) {
    int ch = c & 0xFF;
    ansi_local_putc(ch);
    if (door_info.baud == 0) return c;
    // Callers' terminals expect CR after LF; a lone CR goes out as it is.
    com_put_byte(ch);
    if (ch == ASCII_LF) com_put_byte(ASCII_CR);
    return c;
}

void door_puts(const char* s) { door_write(s, std::strlen(s)); }

// The run shows on the sysop's screen and then goes to the caller with a CR
// after each LF, a chunk at a time: the port's checks are made once for
// each chunk, not once for each line and each CR.
void door_write(const char* text, size_t n) {
    ansi_local_write(text, n);
    if (door_info.baud == 0) return;
    char chunk[WRITE_CHUNK];
    size_t used = 0;
    while (n > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(text, ASCII_LF, n));
        size_t line = lf != nullptr ? static_cast<size_t>(lf - text) + 1 : n;
        if (used + line + 1 > sizeof chunk) {
            com_put_bytes(chunk, used);
            used = 0;
        }
        if (line + 1 > sizeof chunk) {
            com_put_bytes(text, line);
            if (lf != nullptr) com_put_byte(ASCII_CR);
        } else {
            std::memcpy(chunk + used, text, line);
            used += line;
            if (lf != nullptr) chunk[used++] = ASCII_CR;
        }
        text += line;
        n -= line;
    }
    com_put_bytes(chunk, used);
}

void door_write_text(const char* text, size_t n) {
    ansi_local_write(text, n);
    if (door_info.baud != 0) com_put_text(text, n);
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
        written = static_cast<int>(std::strlen(buffer));
        door_write(buffer, static_cast<size_t>(written));
    }
    std::free(buffer);
    return written;
}

size_t door_color_sequence(int fg, int bg, char* out) {
    if (door_info.graphics == 0) return 0;
    return attr_ansi_sequence(static_cast<TextAttr>(fg + 16 * bg), out);
}

void door_set_color(int fg, int bg) {
    char sequence[ATTR_ANSI_BYTES];
    size_t n = door_color_sequence(fg, bg, sequence);
    if (n == 0) return;
    // Locally through the interpreter, so con_fg/con_bg follow; to the caller
    // straight to the port, as the sequence needs no line-end handling.
    ansi_local_write(sequence, n);
    if (door_info.baud != 0) com_put_bytes(sequence, n);
}

// Only an ANSI-BBS terminal homes its cursor on ESC[2J; ESC[H does it on
// every other kind, and changes nothing on that one.  Only the ANSI-BBS kind
// clears on a form feed, which a plain-text caller gets.
void door_clear_text() {
    if (door_info.graphics != 0) door_puts("\x1b[2J\x1b[H");
    else door_putc(ASCII_FF);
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

void door_repaint_saved(const uint8_t* cells, bool colours, int stop_col, int stop_row) {
    int last_attr = 0;
    char sequence[ATTR_ANSI_BYTES];
    for (int row = 1; row <= REPAINT_ROWS; ++row) {
        int last_col = row == REPAINT_ROWS ? REPAINT_LAST_ROW_COLUMNS : REPAINT_COLUMNS;
        for (int col = 1; col <= last_col; ++col) {
            const uint8_t* cell = cells + ((row - 1) * REPAINT_COLUMNS + (col - 1)) * 2;
            if (colours && cell[1] != last_attr) {
                door_puts(attr_to_ansi(cell[1], sequence));
                last_attr = cell[1];
            }
            door_putc(cell[0]);
            if (row == stop_row && col == stop_col) {
                door_puts("\b \b");
                return;
            }
        }
    }
}
