// The cursor of the local screen through the video BIOS: where it is,
// where it goes, and its shape hidden and given back.
#include "console/console_internal.h"
#include "platform/host.h"

namespace {

// The shape is taken from the BIOS once, before the door first hides the
// cursor, so that showing it again gives back the shape the sysop had.
void con_capture_shape() {
    if (con_cursor_start != -1 || con_cursor_end != -1) return;
    uint8_t row, col, start, end;
    host_video_get_cursor(&row, &col, &start, &end);
    con_cursor_start = start;
    con_cursor_end = end;
}

}   // namespace

void con_cursor_move(int row, int col) {
    host_video_set_cursor_pos(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

int con_cursor_row() {
    uint8_t row, col, start, end;
    host_video_get_cursor(&row, &col, &start, &end);
    return row + 1;
}

int con_cursor_col() {
    uint8_t row, col, start, end;
    host_video_get_cursor(&row, &col, &start, &end);
    return col + 1;
}

void con_cursor_off() {
    con_capture_shape();
    host_video_set_cursor_shape(HOST_CURSOR_HIDDEN, 0x00);
}

void con_cursor_on() {
    con_capture_shape();
    host_video_set_cursor_shape(static_cast<uint8_t>(con_cursor_start), static_cast<uint8_t>(con_cursor_end));
}
