#include "tests/door/terminal_fixture.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace {

using terminal_test::TerminalTest;

std::string working_directory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

class SysopKeys : public TerminalTest {};

TEST_F(SysopKeys, OtherKeysArePassedOn) {
    struct Case {
        const char* name;
        uint16_t bios_word;
        KeyCode key;
    };
    const Case CASES[] = {
        {"ordinary key", 'y', 'y'},
        {"cursor up", bios_key_word(SCAN_UP), extended_key(SCAN_UP)},
        {"F1", bios_key_word(SCAN_F1), extended_key(SCAN_F1)},
        {"F8 lies between sysop keys", bios_key_word(SCAN_F8), extended_key(SCAN_F8)},
    };
    for (const Case& c : CASES) {
        fake::push_key(c.bios_word);
        EXPECT_EQ(door_sysop_key(), c.key) << c.name;
    }
}

TEST_F(SysopKeys, F6AndF7StopAtTheEndsOfTheLimit) {
    struct Case {
        const char* name;
        uint8_t scan;
        int16_t before, after;
    };
    const Case CASES[] = {
        {"F7 gives five", SCAN_F7, 60, 65},
        {"F7 on an unlimited caller", SCAN_F7, 32767, 32767},
        {"F7 just below the top", SCAN_F7, 32765, 32767},
        {"F6 takes five", SCAN_F6, 60, 55},
        {"F6 at the bottom", SCAN_F6, -32766, -32768},
    };
    for (const Case& c : CASES) {
        door_info.time_limit = c.before;
        fake::push_scan(c.scan);
        EXPECT_EQ(door_sysop_key(), 0) << c.name;
        EXPECT_EQ(door_info.time_limit, c.after) << c.name;
    }
}

TEST_F(SysopKeys, F9EndsTheDoorSilently) {
    connect_caller();
    fake::push_scan(SCAN_F9);
    EXPECT_EXIT((terminal_test::report_at_exit(), door_sysop_key()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(terminal_test::exit_report().caller, "");
}

TEST_F(SysopKeys, F10StartsChatOnlyOutsideChat) {
    connect_caller();
    chat_active = 1;
    fake::push_scan(SCAN_F10);
    EXPECT_EQ(door_sysop_key(), 0);
    EXPECT_EQ(caller_got(), "");
    EXPECT_EQ(chat_active, 1);

    chat_active = 0;
    fake::push_scan(SCAN_F10);
    fake::push_chars("\x1b");   // the sysop ends the chat at once
    EXPECT_EQ(door_sysop_key(), 0);
    EXPECT_NE(caller_got().find(" Chat Mode "), std::string::npos);
    EXPECT_EQ(chat_active, 0);
}

struct DropCase {
    const char* name;
    int16_t graphics;
    std::string caller;
};

const std::string SAVED_PICTURE_REST(22 * 80 + 78 - 2, ' ');

const DropCase DROP_CASES[] = {
    {"ANSI caller gets colours where they change", 1,
     "\x1b[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r\x1b[2J\x1b[H"
     "\x1b[0;1;32;40mHi\x1b[0;37;40m" +
         SAVED_PICTURE_REST + "\x1b[0;1;32;40m \b\x1b[1;3H"},
    {"plain caller gets characters only", 0,
     "\n\rYour sysop has dropped to DOS.....\n\r\f"
     "Hi" +
         SAVED_PICTURE_REST + " \b"},
};

TEST_F(SysopKeys, DropToDos) {
    const std::string home = working_directory();
    ASSERT_NE(home, "/");
    for (const DropCase& c : DROP_CASES) {
        fake::reset();
        connect_caller();
        door_sysop_shell = true;
        door_info.graphics = c.graphics;
        door_set_color(10, 0);
        door_puts("Hi");
        fake::uart(COM1).tx.clear();

        std::string screen_in_shell;
        int cursor_in_shell = 0;
        fake::dos().shell = [&] {
            for (int row = 1; row <= 25; ++row) screen_in_shell += fake::row_text(row);
            cursor_in_shell = fake::cursor_row() * 100 + fake::cursor_col();
            return chdir("/") == 0;
        };
        fake::push_scan(SCAN_ALT_D);
        EXPECT_EQ(door_sysop_key(), 0) << c.name;

        EXPECT_EQ(fake::dos().shell_runs, 1) << c.name;
        EXPECT_EQ(screen_in_shell, std::string(2000, ' ')) << c.name;
        EXPECT_EQ(cursor_in_shell, 101) << c.name;
        EXPECT_EQ(fake::dos().stdout_text, "Type EXIT to return to the door.....\n") << c.name;
        EXPECT_EQ(working_directory(), home) << c.name;
        EXPECT_EQ(caller_got(), c.caller) << c.name;
        EXPECT_EQ(fake::row_text(1).substr(0, 3), "Hi ") << c.name;
        EXPECT_EQ(fake::row_text(25).substr(32, 15), "[HOME] For Help") << c.name;
        com_close();
        if (working_directory() != home) {
            ASSERT_EQ(chdir(home.c_str()), 0);
        }
    }
}

TEST_F(SysopKeys, DropToDosPutsColoursAndCursorBack) {
    door_sysop_shell = true;
    door_set_color(11, 1);
    door_puts("abc");
    fake::dos().shell = [] { return true; };
    fake::push_scan(SCAN_ALT_D);
    door_sysop_key();
    EXPECT_EQ(door_current_fg(), 11);
    EXPECT_EQ(door_current_bg(), 1);
    EXPECT_EQ(fake::cursor_row(), 1);
    EXPECT_EQ(fake::cursor_col(), 4);
    EXPECT_EQ(fake::cell_attr(1, 1), 0x1B);
}

// Without --sysop-shell the door's terminal may be the caller's: Alt-D
// starts nothing and tells nobody but the bar, until the next key.
TEST_F(SysopKeys, AltDWithoutTheOptionOnlySaysTheShellIsOff) {
    connect_caller();
    door_puts("Hi");
    fake::uart(COM1).tx.clear();
    fake::dos().shell = [] { return true; };
    fake::push_scan(SCAN_ALT_D);
    fake::push_key('x');
    EXPECT_EQ(door_get_key(), 'x');
    EXPECT_EQ(fake::dos().shell_runs, 0);
    EXPECT_EQ(fake::dos().stdout_text, "");
    EXPECT_EQ(caller_got(), "");
    EXPECT_EQ(fake::row_text(1).substr(0, 3), "Hi ");
    EXPECT_EQ(fake::row_text(24).substr(1, 63),
              "[ALT]+[D] Drop To DOS is off: start the door with --sysop-shell");

    door_status_line();   // the next wait's bar, after the key
    EXPECT_EQ(fake::row_text(25).substr(32, 15), "[HOME] For Help");
    EXPECT_EQ(fake::row_text(24).find("--sysop-shell"), std::string::npos);
}

}   // namespace
