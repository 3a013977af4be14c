// Where the 80 x 25 picture stands on a sysop's terminal of any size
// (screen_layout.h): arithmetic only.
#include "platform/posix/screen_layout.h"

#include <algorithm>

namespace {

constexpr int TEXT_ROWS = 23;
constexpr int STATUS_ROWS = 2;
constexpr int PICTURE_COLS = 80;

// How many rows of the status bar fit: both, unless the terminal is
// smaller than that.
int status_rows(const ScreenLayout& l) { return std::min(STATUS_ROWS, l.rows); }

}   // namespace

TerminalSize posix_terminal_size(int kernel_rows, int kernel_cols) {
    auto bounded = [](int reported, int standard, int largest) {
        return reported <= 0 ? standard : std::min(reported, largest);
    };
    return {bounded(kernel_rows, TEXT_ROWS + STATUS_ROWS, LAYOUT_MAX_ROWS),
            bounded(kernel_cols, PICTURE_COLS, LAYOUT_MAX_COLS)};
}

ScreenLayout posix_layout(int rows, int cols, int cursor_row) {
    ScreenLayout l;
    l.rows = std::max(rows, 1);
    l.shown_cols = std::clamp(cols, 1, PICTURE_COLS);
    l.text_rows = std::clamp(l.rows - STATUS_ROWS, 0, TEXT_ROWS);
    if (l.text_rows > 0) l.text_top = std::clamp(cursor_row - l.text_rows + 1, 0, TEXT_ROWS - l.text_rows);
    return l;
}

int posix_layout_picture_row(const ScreenLayout& l, int row) {
    int first_status = l.rows - status_rows(l);
    if (row >= first_status && row < l.rows) return TEXT_ROWS + STATUS_ROWS - (l.rows - row);
    if (row >= 0 && row < l.text_rows) return l.text_top + row;
    return -1;
}

void posix_layout_cursor(const ScreenLayout& l, int row, int col, int* term_row, int* term_col) {
    *term_row = 0;
    if (row >= TEXT_ROWS) {
        int at = l.rows - (TEXT_ROWS + STATUS_ROWS - row);
        if (at >= l.rows - status_rows(l)) *term_row = at;
    } else if (row >= l.text_top && row < l.text_top + l.text_rows) {
        *term_row = row - l.text_top;
    }
    *term_col = std::min(col, l.shown_cols - 1);
}
