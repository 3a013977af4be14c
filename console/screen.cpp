// The local screen in text video memory: the adapter found at start-up,
// rectangles filled, saved, restored and moved, and con_putc, the door's
// line discipline in the 80 x 23 text window; on a CGA, timed to the retrace.
#include "console/console_internal.h"
#include "platform/host.h"

#include <cstring>

namespace {

constexpr uint16_t CGA_STATUS_PORT = 0x3DA;
constexpr uint16_t CGA_MODE_PORT = 0x3D8;
constexpr uint8_t CGA_HORIZONTAL_RETRACE = 0x01;
constexpr uint8_t CGA_VERTICAL_RETRACE = 0x08;
constexpr uint8_t CGA_MODE_BLANKED = 0x25;   // 80 x 25 text with the video signal off

uint8_t* con_cell(int row, int col) {
    return host_video_memory(con_video_segment) + (row - 1) * HOST_ROW_BYTES + (col - 1) * 2;
}

// A CGA shows snow when video memory is touched while it draws.  One cell is
// stored at the start of a horizontal retrace, with interrupts held off so
// that none can push the store past the retrace.
void cga_cell_begin() {
    host_disable();
    while (host_inp(CGA_STATUS_PORT) & CGA_HORIZONTAL_RETRACE) {}
    while (!(host_inp(CGA_STATUS_PORT) & CGA_HORIZONTAL_RETRACE)) {}
}

// A block takes longer than any retrace, so the display is blanked for it
// from one vertical retrace on, and shown again with the mode the BIOS last
// set.
struct CgaBlock {
    CgaBlock() {
        if (!con_cga) return;
        while (!(host_inp(CGA_STATUS_PORT) & CGA_VERTICAL_RETRACE)) {}
        host_outp(CGA_MODE_PORT, CGA_MODE_BLANKED);
    }
    ~CgaBlock() {
        if (con_cga) host_outp(CGA_MODE_PORT, host_bios_crt_mode_byte());
    }
};

}   // namespace

void con_init() {
    uint8_t mode = host_video_get_mode();
    if (mode != 2 && mode != 3 && mode != 7) host_video_set_mode(3);
    host_video_set_page(0);

    con_video_segment = CON_COLOUR_SEGMENT;
    con_cga = false;
    // Mode 7 keeps its text at B000h on every adapter, a monochrome EGA or
    // VGA included; only a colour adapter without an EGA BIOS needs timing.
    bool ega = host_video_ega_info(0x10) != 0x10;
    if (host_video_get_mode() == 7) con_video_segment = CON_MONO_SEGMENT;
    else if (!ega) con_cga = true;
}

void con_fill(int top, int left, int bottom, int right, int ch, int attr) {
    // Start-up clears the whole screen: a headless door would write 4000
    // bytes of memory that nothing ever draws or reads.
    if (!host_video_shown()) return;
    CgaBlock block;
    for (int row = top; row <= bottom; ++row) {
        uint8_t* p = con_cell(row, left);
        for (int col = left; col <= right; ++col, p += 2) {
            p[0] = static_cast<uint8_t>(ch);
            p[1] = static_cast<uint8_t>(attr);
        }
    }
}

void con_put_cell(int row, int col, int ch, int attr) {
    uint8_t* p = con_cell(row, col);
    if (con_cga) cga_cell_begin();
    p[0] = static_cast<uint8_t>(ch);
    p[1] = static_cast<uint8_t>(attr);
    if (con_cga) host_enable();
}

void con_save(int top, int left, int bottom, int right, uint8_t* buffer) {
    CgaBlock block;
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row, buffer += width)
        std::memcpy(buffer, con_cell(row, left), width);
}

void con_restore(int top, int left, int bottom, int right, const uint8_t* buffer) {
    CgaBlock block;
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row, buffer += width)
        std::memcpy(con_cell(row, left), buffer, width);
}

// Rows share the 160-byte stride, so taking the rows in the order of the
// offsets (top first when the destination lies lower in memory, bottom first
// otherwise) reads every row before a later row's store can reach it; within
// a row memmove does the same.
void con_move(int top, int left, int bottom, int right, int dest_row, int dest_col) {
    CgaBlock block;
    int rows = bottom - top + 1;
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    uint8_t* from = con_cell(top, left);
    uint8_t* to = con_cell(dest_row, dest_col);
    if (to <= from) {
        for (int i = 0; i < rows; ++i)
            std::memmove(to + i * HOST_ROW_BYTES, from + i * HOST_ROW_BYTES, width);
    } else {
        for (int i = rows - 1; i >= 0; --i)
            std::memmove(to + i * HOST_ROW_BYTES, from + i * HOST_ROW_BYTES, width);
    }
}

void con_write_at(int row, int col, const char* text) {
    for (uint8_t* p = con_cell(row, col); *text != '\0'; ++text, p += 2) {
        if (con_cga) cga_cell_begin();
        p[0] = static_cast<uint8_t>(*text);
        if (con_cga) host_enable();
    }
}

void con_scroll_up() {
    con_move(2, 1, CON_TEXT_ROWS, CON_COLS, 1, 1);
    con_fill(CON_TEXT_ROWS, 1, CON_TEXT_ROWS, CON_COLS, ' ', CON_BLANK_ATTR);
}

void con_put_text(const char* text, size_t n) {
    const auto attr = static_cast<uint8_t>(con_bg * 16 + con_fg);
    while (n > 0) {
        uint8_t r, c, shape_start, shape_end;
        host_video_get_cursor(&r, &c, &shape_start, &shape_end);
        int row = r + 1, col = c + 1;
        size_t room = static_cast<size_t>(CON_COLS - col + 1);
        size_t k = n < room ? n : room;
        uint8_t* p = con_cell(row, col);
        for (size_t i = 0; i < k; ++i, p += 2) {
            if (con_cga) cga_cell_begin();
            p[0] = static_cast<uint8_t>(text[i]);
            p[1] = attr;
            if (con_cga) host_enable();
        }
        text += k;
        n -= k;
        if (k < room) {
            con_cursor_move(row, col + static_cast<int>(k));
        } else {
            con_putc('\r');
            con_putc('\n');
        }
    }
}

int con_putc(int ch) {
    uint8_t r, c, shape_start, shape_end;
    host_video_get_cursor(&r, &c, &shape_start, &shape_end);
    int row = r + 1, col = c + 1;
    switch (ch) {
    case '\b':
        if (col > 1) con_cursor_move(row, col - 1);
        else if (row > 1) con_cursor_move(row - 1, CON_COLS);
        break;
    case '\n':
        if (row != CON_TEXT_ROWS) con_cursor_move(row + 1, col);
        else con_scroll_up();
        break;
    case '\r': con_cursor_move(row, 1); break;
    default:
        con_put_cell(row, col, ch, con_bg * 16 + con_fg);
        if (col == CON_COLS) {
            con_putc('\r');
            con_putc('\n');
        } else {
            con_cursor_move(row, col + 1);
        }
        break;
    }
    return ch;
}
