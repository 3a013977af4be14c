#include "tests/door/terminal_fixture.h"

#include <cstring>
#include <string>

namespace {

using terminal_test::TerminalTest;

// A bar row as the sysop must see it: blanks with texts at 1-based columns.
struct Text {
    int col;
    const char* text;
};

std::string bar_row(std::initializer_list<Text> texts) {
    std::string row(80, ' ');
    for (const Text& t : texts) row.replace(t.col - 1, std::strlen(t.text), t.text);
    return row;
}

class StatusLine : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        std::strcpy(door_info.user_name, "Ann Caller");
        std::strcpy(door_info.door_name, "Skrivel 2.1");   // 11 characters
        door_info.security_level = 20;
        door_info.time_limit = 60;
        fake::advance_ms(5 * 60'000);
    }
};

struct ViewCase {
    const char* name;
    int16_t help_view;
    int32_t baud;
    std::string row24, row25;
};

TEST_F(StatusLine, Views) {
    const ViewCase CASES[] = {
        {"caller view, local logon", 0, 0,
         bar_row({{2, "Ann Caller"}, {35, "Skrivel 2.1"}, {66, "Time On  :   5"}}),
         bar_row(
             {{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"}, {66, "Time Left:  55"}})},
        {"caller view at 2400", 0, 2400,
         bar_row({{2, "Ann Caller"}, {35, "Skrivel 2.1"}, {66, "Time On  :   5"}}),
         bar_row(
             {{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"}, {66, "Time Left:  55"}})},
        {"help view", 1, 2400,
         bar_row({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}),
         bar_row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}})},
    };
    for (const ViewCase& c : CASES) {
        status_help_view = c.help_view;
        door_info.baud = c.baud;
        fake::video()[23 * 160 + 1] = 0x1F;   // the bar's colour is not left to chance
        door_status_line();
        EXPECT_EQ(fake::row_text(24), c.row24) << c.name;
        EXPECT_EQ(fake::row_text(25), c.row25) << c.name;
        for (int row = 24; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(fake::cell_attr(row, col), 0x70) << c.name << " at " << row << "," << col;
    }
}

TEST_F(StatusLine, CursorComesBack) {
    con_cursor_move(7, 12);
    door_status_line();
    EXPECT_EQ(fake::cursor_row(), 7);
    EXPECT_EQ(fake::cursor_col(), 12);
    EXPECT_EQ(fake::bios().shape_start, 6);
    EXPECT_EQ(fake::bios().shape_end, 7);
}

TEST_F(StatusLine, AHeadlessDoorDrawsNoBar) {
    host_video_headless();
    con_cursor_move(7, 12);
    door_status_line();
    for (int row = 24; row <= 25; ++row) EXPECT_EQ(fake::row_text(row), std::string(80, ' '));
    EXPECT_EQ(fake::cell_attr(24, 1), 0x07);
    EXPECT_EQ(fake::cursor_row(), 7);
    EXPECT_EQ(fake::cursor_col(), 12);
}

TEST_F(StatusLine, LongTextsStayOnTheirRow) {
    std::memset(door_info.door_name, 'N', DOOR_TEXT - 1);
    door_info.time_limit = -32768;
    fake::video(0xB000)[0] = '*';
    door_status_line();
    EXPECT_EQ(fake::cell_char(23, 80), ' ');
    EXPECT_EQ(fake::row_text(24).substr(0, 65), std::string(65, 'N'));
    EXPECT_EQ(fake::row_text(25).substr(65), "Time Left: -327");
    EXPECT_EQ(fake::video(0xB000)[0], '*');   // the memory after the screen
}

TEST_F(StatusLine, SysopKeysShowAtOnce) {
    struct Step {
        uint8_t scan;
        const char* row25_end;   // columns 66-79
        bool help;
    };
    const Step STEPS[] = {
        {SCAN_F6, "Time Left:  50", false},   {SCAN_F7, "Time Left:  55", false},
        {SCAN_F7, "Time Left:  60", false},   {SCAN_HOME, "              ", true},
        {SCAN_HOME, "Time Left:  60", false},
    };
    for (const Step& s : STEPS) {
        fake::push_scan(s.scan);
        EXPECT_EQ(door_sysop_key(), 0);
        EXPECT_EQ(fake::row_text(25).substr(65, 14), s.row25_end);
        EXPECT_EQ(fake::row_text(24).substr(1, 4) == "[F6]", s.help);
    }
    EXPECT_EQ(door_info.time_limit, 65);
}

}   // namespace
