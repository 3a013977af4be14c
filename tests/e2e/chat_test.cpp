// Split-screen chat between the sysop's terminal and the caller's, started
// and ended by the sysop.
#include <gtest/gtest.h>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const F10 = "\x1b[21~";   // as xterm sends it

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Cell {
    std::u32string chars;
    int colour;
};

std::vector<Cell> text_cells(const VtermScreen& screen, int last_row) {
    std::vector<Cell> cells;
    for (int row = 1; row <= last_row; ++row)
        for (int col = 1; col <= 80; ++col) {
            VtermCell c = screen.cell(row, col);
            const bool blank = c.chars.empty() || c.chars == U" ";
            cells.push_back({blank ? U" " : c.chars, blank ? 0 : pc_colour(c)});
        }
    return cells;
}

TEST(Chat, SysopF10SplitsTheScreenAndEscPaintsTheWallBack) {
    Scratch node;
    node.write("skrivel.dat", wall_file({"before the chat", "@X0EYellow line"}));
    DoorSetup setup;
    setup.sysop_terminal = true;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    const std::vector<Cell> wall = text_cells(door.caller, 22);
    const int row = door.caller.cursor_row(), col = door.caller.cursor_col();

    door.send_sysop(F10);
    // The bar is 205 (a double line), shown by the 8-bit terminal as U+00CD.
    const std::string bar = "\xC3\x8D";
    const std::string bar_row = repeat(bar, 32) + "[ Chat Mode ]" + repeat(bar, 35);
    ASSERT_TRUE(door.wait_for(bar_row)) << door.line_bytes;
    EXPECT_EQ(door.caller.row_text(11), bar_row);
    EXPECT_EQ(pc_colour(door.caller.cell(11, 1)), 14);
    EXPECT_EQ(pc_colour(door.caller.cell(11, 34)), 10) << "the title";
    EXPECT_FALSE(door.caller.contains("before the chat")) << "the screen is cleared for chat";
    EXPECT_TRUE(door.wait_for_sysop("\xE2\x95\x90[ Chat Mode ]\xE2\x95\x90")) << "the sysop's own screen";

    door.send_sysop("Hello caller");
    ASSERT_TRUE(door.wait_for("Hello caller"));
    EXPECT_EQ(door.caller.row_text(1), "Hello caller");
    EXPECT_EQ(pc_colour(door.caller.cell(1, 1)), 15);
    door.send("Hi sysop");
    ASSERT_TRUE(door.wait_for("Hi sysop"));
    EXPECT_EQ(door.caller.row_text(12), "Hi sysop");
    EXPECT_EQ(pc_colour(door.caller.cell(12, 1)), 11);
    EXPECT_TRUE(door.wait_for_sysop("Hi sysop"));

    door.send_sysop("\x1b");
    ASSERT_TRUE(door.wait_for("before the chat")) << door.line_bytes;
    door.pump(100);   // the rest of the repaint
    const std::vector<Cell> after = text_cells(door.caller, 22);
    for (size_t i = 0; i < wall.size(); ++i) {
        EXPECT_EQ(after[i].chars, wall[i].chars) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
        EXPECT_EQ(after[i].colour, wall[i].colour) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
        if (after[i].chars != wall[i].chars || after[i].colour != wall[i].colour) break;
    }
    EXPECT_EQ(door.caller.cursor_row(), row);
    EXPECT_EQ(door.caller.cursor_col(), col);

    door.send("n");   // the menu question is still the one waiting
    EXPECT_TRUE(door.wait_for("Thanks for using Skrivel!"));
    EXPECT_EQ(door.wait_exit(), 0);
}

}   // namespace
