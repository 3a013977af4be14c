// screen_layout.h - where the door's 80 x 25 picture stands on a sysop's
// terminal of any size.
//
// The status bar, picture rows 24 and 25, always stands on the terminal's
// last two rows, so the sysop never loses it.  The text area, rows 1-23,
// fills the rows above it from the top.  A terminal too short for all 23
// shows the rows up to the cursor's: from the first row while the cursor is
// among the rows that fit, else with the cursor's row the last one shown,
// as a terminal scrolls.  So the line being typed is always in view, with
// as much as fits of what was written above it.  A terminal narrower than
// 80 columns shows the columns from the left that fit; a wider or taller
// one leaves the rest blank.  Only arithmetic here: screen.cpp draws.  Rows
// and columns are 0-based.
#pragma once

// The size the door draws for, from what the kernel reports for the
// terminal: as far as the largest it handles, 1000 rows by 256 columns
// (ncurses keeps three screens of that size, some 22 MB; the picture never
// reaches past column 80), and a terminal taller or wider is drawn as that
// size from its top left.  A size of 0 in either direction stands for the
// PC's 25 rows or 80 columns.
constexpr int LAYOUT_MAX_ROWS = 1000;
constexpr int LAYOUT_MAX_COLS = 256;
struct TerminalSize {
    int rows, cols;
    bool operator==(const TerminalSize&) const = default;
};
TerminalSize posix_terminal_size(int kernel_rows, int kernel_cols);

struct ScreenLayout {
    int rows = 25;         // the terminal's
    int text_top = 0;      // the text row shown on the terminal's row 0
    int text_rows = 23;    // how many text rows are shown
    int shown_cols = 80;   // picture columns shown, from column 0
    bool operator==(const ScreenLayout&) const = default;
};

// The layout for a terminal of `rows` x `cols` with the cursor on picture
// row `cursor_row`.
ScreenLayout posix_layout(int rows, int cols, int cursor_row);

// The picture row on terminal row `row`; -1 for a blank row.
int posix_layout_picture_row(const ScreenLayout& layout, int row);

// Where the cursor at picture row `row`, column `col` shows.  A cursor on
// a row that does not fit is put on the terminal's first row, in a column
// that does not fit on the last column.
void posix_layout_cursor(const ScreenLayout& layout, int row, int col, int* term_row, int* term_col);
