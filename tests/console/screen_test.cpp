#include "tests/console/console_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

using Screens = ConsoleTest;

struct PutcCase {
    const char* name;
    int row, col, ch;
    int want_row, want_col;
    std::vector<CellRun> cells;   // changed cells; the rest stays
};

TEST_F(Screens, PutcMovesTheCursorAndDrawsInTheCurrentColour) {
    const PutcCase cases[] = {
        {"printable moves right", 5, 10, 'x', 5, 11, {{5, 10, "x", 0x1E}}},
        {"printable at column 80 wraps", 7, 80, 'x', 8, 1, {{7, 80, "x", 0x1E}}},
        {"control code drawn as its glyph", 3, 3, 1, 3, 4, {{3, 3, "\x01", 0x1E}}},
        {"high byte drawn as its low byte", 3, 3, 0x1B2, 3, 4, {{3, 3, "\xB2", 0x1E}}},
        {"backspace at home does nothing", 1, 1, '\b', 1, 1, {}},
        {"backspace at column 1 goes up to column 80", 5, 1, '\b', 4, 80, {}},
        {"backspace erases nothing", 5, 10, '\b', 5, 9, {}},
        {"line feed keeps the column", 12, 40, '\n', 13, 40, {}},
        {"carriage return", 7, 33, '\r', 7, 1, {}},
    };
    for (const PutcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        con_fg = 0x0E;
        con_bg = 0x01;
        Screen want = screen_pattern();
        for (const CellRun& run : c.cells) screen_apply(want, run);
        cursor_at(c.row, c.col);
        EXPECT_EQ(con_putc(c.ch), c.ch);
        EXPECT_EQ(fake::cursor_row(), c.want_row);
        EXPECT_EQ(fake::cursor_col(), c.want_col);
        EXPECT_TRUE(screen_is(want));
    }
}

TEST_F(Screens, PutcOnRow23ScrollsTheWindowWithABlankRowIn07h) {
    struct Case {
        const char* name;
        int col, ch;
        int want_col;
        std::vector<CellRun> cells;   // after the scroll
    };
    const Case cases[] = {
        {"printable at (23, 80) wraps and scrolls", 80, 'x', 1, {{22, 80, "x", 0x4E}}},
        {"line feed keeps the column", 40, '\n', 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        con_fg = 0x0E;
        con_bg = 0x04;
        Screen want = screen_scrolled(screen_pattern());
        for (const CellRun& run : c.cells) screen_apply(want, run);
        cursor_at(23, c.col);
        con_putc(c.ch);
        EXPECT_EQ(fake::cursor_row(), 23);
        EXPECT_EQ(fake::cursor_col(), c.want_col);
        EXPECT_TRUE(screen_is(want));
    }
}

TEST_F(Screens, WriteAtRunsIntoTheNextRowAndKeepsAttributes) {
    Screen want = screen_pattern();
    const char text[] = "HELLO";
    for (int i = 0; i < 5; ++i) want[cell_offset(1, 78) + 2 * i] = static_cast<uint8_t>(text[i]);
    cursor_at(9, 9);
    con_write_at(1, 78, text);
    EXPECT_TRUE(screen_is(want));
    EXPECT_EQ(fake::cursor_row(), 9);
    EXPECT_EQ(fake::cursor_col(), 9);
}

TEST_F(Screens, MoveCopiesEveryCellBeforeOverwritingIt) {
    struct Case {
        const char* name;
        int top, left, bottom, right, dest_row, dest_col;
    };
    const Case cases[] = {
        {"scroll down", 1, 1, 22, 80, 2, 1},
        {"scroll up", 2, 1, 23, 80, 1, 1},
        {"right within a row", 5, 1, 5, 10, 5, 3},
        {"left within a row", 5, 3, 5, 12, 5, 1},
        {"down and right", 3, 3, 10, 20, 4, 5},
        {"up and left", 4, 5, 11, 22, 3, 3},
        {"up a row, right in it", 5, 10, 8, 30, 4, 20},
        {"down a row, left in it", 4, 20, 7, 40, 5, 10},
        {"apart", 2, 2, 4, 5, 20, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen before = screen_pattern();
        Screen want = before;
        for (int r = 0; r <= c.bottom - c.top; ++r)
            for (int k = 0; k < (c.right - c.left + 1) * 2; ++k)
                want[cell_offset(c.dest_row + r, c.dest_col) + k] =
                    before[cell_offset(c.top + r, c.left) + k];
        con_move(c.top, c.left, c.bottom, c.right, c.dest_row, c.dest_col);
        EXPECT_TRUE(screen_is(want));
    }
}

TEST_F(Screens, SaveFillRestoreGivesTheScreenBackByteForByte) {
    Screen before = screen_pattern();
    uint8_t saved[8 * 16 * 2];
    con_save(3, 5, 10, 20, saved);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(0, std::memcmp(saved + r * 32, &before[cell_offset(3 + r, 5)], 32)) << r;

    Screen filled = before;
    for (int row = 3; row <= 10; ++row) screen_apply(filled, {row, 5, std::string(16, '#'), 0x4E});
    con_fill(3, 5, 10, 20, '#', 0x4E);
    EXPECT_TRUE(screen_is(filled));

    con_restore(3, 5, 10, 20, saved);
    EXPECT_TRUE(screen_is(before));

    uint8_t whole[HOST_VIDEO_BYTES];
    con_save(1, 1, 25, 80, whole);
    EXPECT_EQ(0, std::memcmp(whole, before.data(), HOST_VIDEO_BYTES));
}

// Nothing draws a headless door's screen, so a fill, even the whole
// screen's at start-up, leaves video memory as it was.
TEST_F(Screens, AHeadlessFillLeavesVideoMemoryAlone) {
    Screen before = screen_pattern();
    host_video_headless();
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_fill(3, 5, 10, 20, '#', 0x4E);
    EXPECT_TRUE(screen_is(before));
}

TEST_F(Screens, CgaBlanksTheDisplayForBlocksAndTimesEachCell) {
    fake::bios().ega = false;
    fake::bios().crt_mode_byte = 0x2D;
    con_init();
    ASSERT_TRUE(con_cga);
    const std::vector<fake::PortWrite> blanked = {{0x3D8, 0x25}, {0x3D8, 0x2D}};
    uint8_t buffer[HOST_VIDEO_BYTES];

    struct Block {
        const char* name;
        void (*run)(uint8_t*);
    };
    const Block blocks[] = {
        {"fill", [](uint8_t*) { con_fill(2, 2, 3, 3, '#', 0x1F); }},
        {"save", [](uint8_t* b) { con_save(1, 1, 25, 80, b); }},
        {"restore", [](uint8_t* b) { con_restore(1, 1, 25, 80, b); }},
        {"move", [](uint8_t*) { con_move(2, 1, 23, 80, 1, 1); }},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        fake::port_writes().clear();
        block.run(buffer);
        ASSERT_EQ(fake::port_writes().size(), blanked.size());
        for (size_t i = 0; i < blanked.size(); ++i) {
            EXPECT_EQ(fake::port_writes()[i].port, blanked[i].port);
            EXPECT_EQ(fake::port_writes()[i].value, blanked[i].value);
        }
    }

    fake::port_writes().clear();
    Screen want = screen_pattern();
    screen_apply(want, {4, 4, "c", 0x1F});
    want[cell_offset(6, 79)] = 'a';
    want[cell_offset(6, 80)] = 'b';
    con_put_cell(4, 4, 'c', 0x1F);
    con_write_at(6, 79, "ab");
    EXPECT_TRUE(screen_is(want));
    EXPECT_TRUE(fake::port_writes().empty());
    EXPECT_EQ(fake::interrupt_depth(), 0);
}

TEST_F(Screens, UntimedAccessTouchesNoPort) {
    con_init();
    uint8_t buffer[HOST_VIDEO_BYTES];
    con_fill(1, 1, 2, 2, '#', 0x1F);
    con_save(1, 1, 25, 80, buffer);
    con_restore(1, 1, 25, 80, buffer);
    con_move(2, 1, 23, 80, 1, 1);
    con_put_cell(1, 1, 'x', 7);
    con_write_at(1, 1, "y");
    EXPECT_TRUE(fake::port_writes().empty());
}

TEST_F(Screens, InitDetectsTheAdapter) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool ega;
        uint16_t want_segment;
        bool want_cga;
        uint8_t want_mode;
    };
    const Case cases[] = {
        {"mode 3 on a VGA", 3, true, 0xB800, false, 3},
        {"mode 3 without EGA is a CGA", 3, false, 0xB800, true, 3},
        {"mode 2 without EGA is a CGA", 2, false, 0xB800, true, 2},
        {"mode 7 without EGA is monochrome", 7, false, 0xB000, false, 7},
        {"mode 7 on an EGA draws at B000h", 7, true, 0xB000, false, 7},
        {"graphics mode set to 3", 0x13, true, 0xB800, false, 3},
        {"40-column mode set to 3, then a CGA", 1, false, 0xB800, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::bios().mode = c.mode;
        fake::bios().ega = c.ega;
        con_init();
        EXPECT_EQ(con_video_segment, c.want_segment);
        EXPECT_EQ(con_cga, c.want_cga);
        EXPECT_EQ(fake::bios().mode, c.want_mode);
        EXPECT_EQ(fake::bios().mode_sets, c.want_mode == c.mode ? 0 : 1);
        EXPECT_EQ(fake::bios().page_sets, 1);
        con_put_cell(1, 1, 'Z', 0x0F);
        EXPECT_EQ(fake::video(c.want_segment)[0], 'Z');
    }
}

TEST_F(Screens, CursorShapeIsCapturedOnceAndHiddenWith2000h) {
    fake::bios().shape_start = 6;
    fake::bios().shape_end = 7;
    con_cursor_off();
    EXPECT_EQ(fake::bios().shape_start, 0x20);
    EXPECT_EQ(fake::bios().shape_end, 0x00);
    EXPECT_EQ(con_cursor_start, 6);
    EXPECT_EQ(con_cursor_end, 7);
    // The BIOS now reports the hidden shape; showing must not take it.
    con_cursor_on();
    EXPECT_EQ(fake::bios().shape_start, 6);
    EXPECT_EQ(fake::bios().shape_end, 7);
}

TEST_F(Screens, CursorPositionGoesThroughTheBiosZeroBased) {
    con_cursor_move(23, 80);
    EXPECT_EQ(fake::bios().row, 22);
    EXPECT_EQ(fake::bios().col, 79);
    EXPECT_EQ(con_cursor_row(), 23);
    EXPECT_EQ(con_cursor_col(), 80);
}

TEST(StringAppendChar, AppendsInPlaceOnlyWithinItsReach) {
    char s[8] = "ab";
    EXPECT_EQ(string_append_char(s, 'c'), s);
    EXPECT_STREQ(s, "abc");
    string_append_char(s, 0);
    EXPECT_STREQ(s, "abc");

    std::vector<char> unterminated(65536, 'x');
    string_append_char(unterminated.data(), 'y');
    EXPECT_EQ(std::count(unterminated.begin(), unterminated.end(), 'x'), 65536);
}

}   // namespace
