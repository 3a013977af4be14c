// The picture on a sysop's terminal of any size: where each part stands, and
// a change of size drawn at once whatever the door is waiting for.
#include "platform/host.h"
#include "platform/posix/screen_layout.h"
#include "tests/platform/posix/terminal_child.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 0-based rows throughout, as the layout takes them.
struct LayoutCase {
    const char* name;
    int rows, cols, cursor_row;
    int text_top, text_rows, shown_cols;
};
constexpr LayoutCase LAYOUTS[] = {
    {"80x25 shows it all", 25, 80, 22, 0, 23, 80},
    {"a row short, cursor on the last text row", 24, 80, 22, 1, 22, 80},
    {"a row short, cursor on the row above", 24, 80, 21, 0, 22, 80},
    {"short, cursor among the rows that fit", 20, 60, 10, 0, 18, 60},
    {"short, cursor below them: its row the last shown", 20, 60, 21, 4, 18, 60},
    {"cursor on the status bar: the last text rows", 20, 60, 24, 5, 18, 60},
    {"taller and wider: all of the text", 30, 100, 22, 0, 23, 80},
    {"two rows: the status bar alone", 2, 80, 10, 0, 0, 80},
    {"one row", 1, 40, 10, 0, 0, 40},
};

TEST(ScreenLayout, AnySizeTheKernelReportsIsBoundedAndZeroIsThePcs) {
    const struct {
        const char* name;
        int rows, cols;
        TerminalSize drawn;
    } cases[] = {
        {"80x25", 25, 80, {25, 80}},
        {"small", 2, 10, {2, 10}},
        {"a large window", 180, 640, {180, 256}},
        {"the largest handled", 1000, 256, {1000, 256}},
        {"4000x4000", 4000, 4000, {1000, 256}},
        {"32767x32767", 32767, 32767, {1000, 256}},
        {"65535x65535", 65535, 65535, {1000, 256}},
        {"no size", 0, 0, {25, 80}},
        {"no rows", 0, 132, {25, 132}},
        {"no columns", 50, 0, {50, 80}},
    };
    for (const auto& c : cases) EXPECT_EQ(posix_terminal_size(c.rows, c.cols), c.drawn) << c.name;
}

TEST(ScreenLayout, TextRowsUpToTheCursorAndColumnsThatFit) {
    for (const LayoutCase& c : LAYOUTS) {
        ScreenLayout l = posix_layout(c.rows, c.cols, c.cursor_row);
        EXPECT_EQ(l.text_top, c.text_top) << c.name;
        EXPECT_EQ(l.text_rows, c.text_rows) << c.name;
        EXPECT_EQ(l.shown_cols, c.shown_cols) << c.name;
    }
}

TEST(ScreenLayout, StatusBarOnTheLastTwoRowsAndBlankRowsBetween) {
    const struct {
        const char* name;
        int rows, cursor_row;
        std::vector<int> picture_rows;   // for each terminal row, -1 blank
    } cases[] = {
        {"25 rows", 25, 0, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                            13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"20 rows up to text row 20", 20, 20, {3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 23, 24}},
        {"28 rows", 28, 0, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                            14, 15, 16, 17, 18, 19, 20, 21, 22, -1, -1, -1, 23, 24}},
        {"3 rows", 3, 22, {22, 23, 24}},
        {"1 row", 1, 0, {24}},
    };
    for (const auto& c : cases) {
        ScreenLayout l = posix_layout(c.rows, 80, c.cursor_row);
        std::vector<int> got;
        for (int row = 0; row < c.rows; ++row) got.push_back(posix_layout_picture_row(l, row));
        EXPECT_EQ(got, c.picture_rows) << c.name;
    }
}

TEST(ScreenLayout, CursorShowsWhereItsCellDoes) {
    ScreenLayout l = posix_layout(20, 60, 20);   // text rows 3-20 shown
    const struct {
        int row, col, term_row, term_col;
    } cases[] = {{10, 4, 7, 4},  {3, 0, 0, 0},     {10, 70, 7, 59},
                 {23, 1, 18, 1}, {24, 79, 19, 59}, {1, 5, 0, 5}};
    for (const auto& c : cases) {
        int row = -1, col = -1;
        posix_layout_cursor(l, c.row, c.col, &row, &col);
        EXPECT_EQ(row, c.term_row) << c.row << "," << c.col;
        EXPECT_EQ(col, c.term_col) << c.row << "," << c.col;
    }
}

void write_row(int row, const std::string& text) {
    for (size_t i = 0; i < text.size() && i < 80; ++i) {
        uint8_t* cell = host_video_memory(0xB800) + ((row - 1) * 80 + static_cast<int>(i)) * 2;
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = row >= 24 ? 0x70 : 0x07;
    }
}

// Text rows 1-23 say which they are; row 23 runs to column 80.
void draw_rows() {
    for (int row = 1; row <= 23; ++row) write_row(row, "row " + std::to_string(row));
    write_row(23, "row 23" + std::string(73, '.') + "E");
    write_row(24, "status one");
    write_row(25, "status two");
}

// The door idles in a long wait, then pauses: each resize is drawn within
// the same moment, long before the wait or the pause would end.
TEST(ScreenResize, DrawnAtOnceDuringAWaitAndDuringAPause) {
    TerminalChild child("xterm-256color", [] {
        draw_rows();
        host_video_set_cursor_pos(9, 6);
        host_kbd_key_waiting();
        child_mark("drawn");
        host_wait(20000);
        child_mark("woke");
        host_delay_ms(20000);
    });
    ASSERT_TRUE(child.wait_mark("drawn"));
    EXPECT_EQ(child.screen.row_text(24), "status one");

    child.resize(20, 60);
    ASSERT_TRUE(child.wait_mark("woke", 5000)) << "the wait went on";
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(child.screen.row_text(row), "row " + std::to_string(row));
    EXPECT_EQ(child.screen.row_text(19), "status one");
    EXPECT_EQ(child.screen.row_text(20), "status two");
    EXPECT_EQ(child.screen.cursor_row(), 10);
    EXPECT_EQ(child.screen.cursor_col(), 7);

    child.resize(30, 100);
    // The cursor is placed last.
    auto whole = [](const VtermScreen& s) {
        return s.row_text(30) == "status two" && s.cursor_row() == 10 && s.cursor_col() == 7;
    };
    ASSERT_TRUE(child.wait_screen(whole, 5000)) << "not drawn during the pause";
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(child.screen.row_text(row), "row " + std::to_string(row));
    EXPECT_EQ(child.screen.row_text(23), "row 23" + std::string(73, '.') + "E");
    for (int row = 24; row <= 28; ++row) EXPECT_EQ(child.screen.row_text(row), "") << row;
    EXPECT_EQ(child.screen.row_text(29), "status one");
}

}   // namespace
