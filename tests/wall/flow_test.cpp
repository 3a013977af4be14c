#include "wall_fixture.h"

namespace wall_test {
namespace {

class FlowTest : public WallTest {
protected:
    // The configuration file the door was started with, lines 6-9 as given.
    void configure(const std::string& wall_lines) {
        const std::string text = "GAP\r\nC:\\BBS\r\nTest BBS\r\nfree\r\n0\r\n" + wall_lines;
        write_file("door.cfg", text);
        door_argc = 3;
        door_argv = argv_;
        HostFile* file = host_file_open("door.cfg", "r");
        ASSERT_NE(file, nullptr);
        door_config_read_lines(file, &door_config);
        host_file_close(file);
    }

    // Keys from the local keyboard, for the one-key questions.
    static void press(const std::string& keys) { fake::push_chars(keys); }

    char cfg_[9] = "door.cfg";
    char local_[6] = "LOCAL";
    char prog_[8] = "skrivel";
    char* argv_[4] = {prog_, cfg_, local_, nullptr};
};

TEST_F(FlowTest, SettingsFromLinesSixToNine) {
    struct Case {
        const char* name;
        std::string lines;
        bool log, ask;
        char line8, rule_char;
    } cases[] = {
        {"all set", "Y\r\ny\r\nC\r\n*\r\n", true, true, 'C', '*'},
        {"only the first character counts", "N\r\nn\r\n5\r\n=\r\n", false, false, '5', '='},
        {"missing lines read as empty", "", false, false, '\0', '\0'},
        {"an empty line 9 gives character 0", "Y\r\nY\r\nR\r\n\r\n", true, true, 'R', '\0'},
        // Each line is read whole: "Yes" spills nothing into line 7.
        {"a long line moves no later one", "Yes\r\nn\r\nC\r\n*\r\n", true, false, 'C', '*'},
        {"LF alone ends a line too", "y\nY\nB\n=\n", true, true, 'B', '='},
        {"a rule character from code page 437", "\r\n\r\n\r\n\xC4\r\n", false, false, '\0', '\xC4'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.lines);
        EXPECT_EQ(wall_take_settings(door_config), c.line8);
        EXPECT_EQ(wall_log_enabled, c.log);
        EXPECT_EQ(wall_ask_view, c.ask);
        EXPECT_EQ(wall_rule_char, c.rule_char);
    }
}

TEST_F(FlowTest, RuleColour) {
    struct Case {
        char line8;
        int color;
    } cases[] = {
        {'1', 1},  {'9', 9},  {'A', 10}, {'C', 12},  {'F', 15}, {'0', 13},
        {'a', 13}, {'c', 13}, {'G', 13}, {'\0', 13}, {' ', 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wall_select_rule_color(c.line8), c.color) << "line 8 " << c.line8;
    }
    // A random 0 would be black on black.
    fake::dos().random_values = {0, 7, 15};
    EXPECT_EQ(wall_select_rule_color('R'), 13);
    EXPECT_EQ(wall_select_rule_color('r'), 7);
    EXPECT_EQ(wall_select_rule_color('R'), 15);
}

TEST_F(FlowTest, FirstRunCreatesTheWallAndSkipsTheViewQuestion) {
    configure("N\r\nY\r\n3\r\n-\r\n");
    EXPECT_EQ(wall_start(), WALL_SHOW);
    EXPECT_EQ(read_file("skrivel.dat"), "00");
    EXPECT_STREQ(door_info.door_name, "Skrivel 2.1");
    EXPECT_EQ(wall_rule_color, 3);

    EXPECT_EQ(wall_start(), WALL_VIEW_PROMPT) << "the wall exists now";
}

// The door upper-cases its argument but opens the name as given; the wall
// reads the same file, even where the directory holds the other case too.
TEST_F(FlowTest, StartReadsTheSettingsOfTheFileTheDoorOpened) {
    configure("Y\r\nN\r\n3\r\n-\r\n");
    write_file("DOOR.CFG", "GAP\r\nC:\\BBS\r\nTest BBS\r\nfree\r\n0\r\nN\r\nY\r\n5\r\n=\r\n");
    std::strcpy(cfg_, "DOOR.CFG");
    wall_start();
    EXPECT_TRUE(wall_log_enabled);
    EXPECT_EQ(wall_rule_color, 3);
    EXPECT_EQ(wall_rule_char, '-');
}

TEST_F(FlowTest, StartReadsTheBanList) {
    configure("");
    write_file("skrivel.bad", "JOHN DOE\r\n");
    std::strcpy(door_info.user_name, "JOHN DOE");
    wall_start();
    EXPECT_TRUE(wall_banned);
}

TEST_F(FlowTest, ViewQuestion) {
    wall_ask_view = false;
    EXPECT_EQ(wall_view_prompt(), WALL_SHOW) << "switched off: no question, no key";
    EXPECT_EQ(fake::row_text(1), std::string(80, ' '));

    wall_ask_view = true;
    struct Case {
        const char* key;
        WallState next;
    } cases[] = {
        {"n", WALL_GOODBYE}, {"N", WALL_GOODBYE}, {"y", WALL_SHOW}, {"\r", WALL_SHOW}, {"x", WALL_SHOW}};
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(wall_view_prompt(), c.next) << "key " << c.key;
    }
    EXPECT_EQ(fake::row_text(3).substr(0, 24), "View OneLiners (Y/n) ?  ");
    EXPECT_EQ(fake::cell_attr(3, 1), 0x0E);
    EXPECT_EQ(fake::cell_attr(3, 2), 0x0D);
}

TEST_F(FlowTest, EmptyWallSaysSoWithoutARule) {
    std::strcpy(wall_header, "00");
    EXPECT_EQ(wall_show(), WALL_MENU);
    EXPECT_EQ(fake::row_text(1).substr(0, 32), std::string(19, ' ') + "Skrivel 2.1  ");
    EXPECT_EQ(fake::cell_attr(1, 20), 0x0D);
    EXPECT_EQ(fake::cell_attr(1, 21), 0x09);
    EXPECT_EQ(fake::row_text(5).substr(0, 57), std::string(23, ' ') + "There are no OneLiners right now. ");
    EXPECT_EQ(fake::row_text(3), std::string(80, ' '));
    EXPECT_EQ(fake::cursor_row(), 8);
}

TEST_F(FlowTest, WallShowsTheSlotsTheHeaderCounts) {
    for (int i = 0; i < WALL_SLOTS; ++i) wall_slots[i][0] = static_cast<char>('a' + i);
    const std::string rule = " " + std::string(78, '-') + " ";
    struct Case {
        const char* header;
        int shown;
    } cases[] = {{"50", 5}, {"10", 1}, {"90", 9}, {"95", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        fake::reset();
        std::strcpy(wall_header, c.header);
        EXPECT_EQ(wall_show(), WALL_MENU);
        for (int i = 0; i < c.shown; ++i) {
            EXPECT_EQ(fake::row_text(3 + 2 * i), rule);
            EXPECT_EQ(fake::row_text(4 + 2 * i).substr(0, 5),
                      std::string(" \"") + static_cast<char>('a' + i) + "\" ");
        }
        EXPECT_EQ(fake::row_text(3 + 2 * c.shown), rule) << "the closing rule";
        EXPECT_EQ(fake::cursor_row(), 5 + 2 * c.shown);
    }
    // Nine OneLiners leave the menu line as the last row of the text window.
    EXPECT_EQ(fake::cursor_row(), 23);
}

TEST_F(FlowTest, Menu) {
    struct Case {
        const char* key;
        WallState next;
    } cases[] = {
        {"y", WALL_ENTER}, {"Y", WALL_ENTER}, {"\r", WALL_GOODBYE}, {"n", WALL_GOODBYE}, {"x", WALL_GOODBYE}};
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(wall_menu(), c.next) << "key " << c.key;
    }
    EXPECT_EQ(fake::row_text(1).substr(0, 51), std::string(28, ' ') + "Add A OneLiner (y/N) ? ");

    fake::reset();
    wall_banned = true;
    press("y");
    EXPECT_EQ(wall_menu(), WALL_GOODBYE);
    EXPECT_EQ(fake::row_text(1), std::string(26, ' ') + "Hit Any Key To Continue..." + std::string(28, ' '));
    EXPECT_EQ(fake::keys_left(), 0u);
}

TEST_F(FlowTest, EntryEditsAndPreviews) {
    press("@X0Chi\r");
    EXPECT_EQ(wall_enter(), WALL_CHOICE);
    EXPECT_STREQ(wall_new_line, "@X0Chi");
    const std::string rule = " " + std::string(78, '-') + " ";
    EXPECT_EQ(fake::row_text(1).substr(0, 59), "Enter Your OneLiner [78 Chars. Max]. Hit [ENTER] When Done.");
    EXPECT_EQ(fake::row_text(3).substr(0, 9), "->@X0Chi ");
    EXPECT_EQ(fake::cell_attr(3, 3), 0x0B);
    EXPECT_EQ(fake::row_text(5).substr(0, 36), "Your OneLiner Would Look Like This: ");
    EXPECT_EQ(fake::cell_attr(5, 1), 0x0E);
    EXPECT_EQ(fake::row_text(6), rule);
    EXPECT_EQ(fake::row_text(7).substr(0, 7), " \"hi\"  ");
    EXPECT_EQ(fake::cell_attr(7, 3), 0x0C);
    EXPECT_EQ(fake::row_text(8), rule);
    EXPECT_EQ(fake::cursor_row(), 8) << "no line end after the closing rule";
}

TEST_F(FlowTest, ChoiceAndAbortQuestion) {
    struct Case {
        WallState (*step)();
        const char* key;
        WallState next;
    } cases[] = {
        {wall_choice, "r", WALL_ENTER},
        {wall_choice, "R", WALL_ENTER},
        {wall_choice, "\r", WALL_ENTER},
        {wall_choice, " ", WALL_ENTER},
        {wall_choice, "l", WALL_COLOR_LIST},
        {wall_choice, "L", WALL_COLOR_LIST},
        {wall_choice, "a", WALL_CONFIRM_ABORT},
        {wall_choice, "A", WALL_CONFIRM_ABORT},
        {wall_confirm_abort, "\r", WALL_CONFIRM_ABORT},
        {wall_confirm_abort, "n", WALL_ENTER},
        {wall_confirm_abort, "Y", WALL_GOODBYE},
    };
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(c.step(), c.next) << "key " << c.key;
    }
    EXPECT_FALSE(file_exists("skrivel.dat")) << "nothing saved";
}

TEST_F(FlowTest, EnterAtOnceThenSSavesAnEmptyOneLiner) {
    wall_load();
    press("\rs");
    EXPECT_EQ(wall_enter(), WALL_CHOICE);
    EXPECT_EQ(wall_choice(), WALL_GOODBYE);
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\n");
    EXPECT_NE(screen_text().find("<S>ave, <R>e-enter OneLiner, <L>ist Colors, or <A>bort ?  OneLiner Saved."),
              std::string::npos);
}

TEST_F(FlowTest, GoodbyeNamesTheBbsAsWrittenAndEnds) {
    std::strcpy(door_info.bbs_name, "100% %s BBS");
    EXPECT_EXIT(
        {
            report_at_exit();
            wall_goodbye();
        },
        ::testing::ExitedWithCode(0), "");
    std::string screen = read_file("exit.screen");
    EXPECT_EQ(screen.substr(2 * 81, 81), "Thanks for using Skrivel!" + std::string(55, ' ') + "\n");
    EXPECT_EQ(screen.substr(3 * 81, 50), "Returning you to 100% %s BBS...Please Wait...     ");
}

// The whole door on the fake host: a local logon, the first run, a post.
TEST_F(FlowTest, AFirstRunPostsAOneLiner) {
    configure("Y\r\nY\r\n4\r\n=\r\n");
    fake::dos().stdin_lines = {"Sysop"};
    press("yhi\rlrthere\rs");
    EXPECT_EXIT(
        {
            report_at_exit();
            wall_main(door_argc, door_argv);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nthere");
    EXPECT_EQ(read_file("skrivel.log"), std::string(78, '-') + "\r\nOneLiner by: Sysop\r\nthere\r\n");
}

}   // namespace
}   // namespace wall_test
