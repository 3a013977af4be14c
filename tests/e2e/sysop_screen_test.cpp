// The sysop's terminal in the sizes terminals have: the door's picture stays
// 80 x 25 and the terminal shows its status bar and the part around the
// cursor, redrawn whenever the window changes size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <unistd.h>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";

bool holds(const VtermScreen& screen, int row, const std::string& text) {
    return screen.row_text(row).find(text) != std::string::npos;
}

// Both rows of the caller view on the terminal's last two rows, as far as
// they fit: the minutes stand from column 66.
bool status_bar_at_bottom(const Door& door) {
    const int last = door.sysop.rows();
    const bool wide = door.sysop.cols() >= 80;
    return holds(door.sysop, last - 1, " JOHN DOE ") && holds(door.sysop, last, " Security Level: 30 ") &&
           holds(door.sysop, last - 1, "Time On") == wide && holds(door.sysop, last, "Time Left") == wide;
}

bool wait_sysop_until(Door& door, bool (*seen)(const Door&), int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (seen(door)) return true;
        door.pump(20);
    }
    return seen(door);
}

// The rows of the sysop's screen that hold the wall's rule of C4h, a
// horizontal line.
int rule_rows(const Door& door) {
    int rows = 0;
    for (int r = 1; r <= 23; ++r)
        if (door.sysop.row_text(r).find(" \u2500\u2500\u2500\u2500\u2500\u2500") != std::string::npos) ++rows;
    return rows;
}

// A full wall: its menu line is the picture's row 23.
std::string full_wall() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 9; ++i) lines.push_back("OneLiner number " + std::to_string(i));
    return wall_file(lines);
}

// A node whose wall is full, and a call with the sysop's screen.
DoorSetup on_a_full_wall(const Scratch& node) {
    node.write("skrivel.dat", full_wall());
    DoorSetup setup;
    setup.sysop_terminal = true;
    return setup;
}

TEST(SysopScreen, EightyByTwentyFourShowsBothStatusRowsAndTheMenu) {
    Scratch node;
    DoorSetup setup = on_a_full_wall(node);
    setup.sysop_rows = 24;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    ASSERT_TRUE(wait_sysop_until(door, status_bar_at_bottom))
        << door.sysop.row_text(23) << "|" << door.sysop.row_text(24);
    EXPECT_TRUE(holds(door.sysop, 24, "(19200)"));
    EXPECT_EQ(door.caller.cursor_row(), 23) << "the menu is where this test needs it";
    EXPECT_TRUE(holds(door.sysop, 22, MENU)) << "the menu line, on the last text row";
    EXPECT_EQ(door.sysop.cursor_row(), 22);
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(sysop_terminal_restored(door));
}

// Terminals newer than the system's terminal database: the door says so in
// one line on standard error and draws with its built-in ANSI description,
// with the rule row's lines, the status bar and the function keys.
TEST(SysopScreen, ATerminalTheDatabaseLacksGetsTheBuiltInDescription) {
    for (const char* term : {"xterm-kitty", "alacritty", "foot"}) {
        SCOPED_TRACE(term);
        Scratch node;
        DoorSetup setup = on_a_full_wall(node);
        setup.env = {std::string("TERM=") + term};
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
        ASSERT_TRUE(wait_sysop_until(door, status_bar_at_bottom))
            << door.sysop.row_text(24) << "|" << door.sysop.row_text(25);
        EXPECT_TRUE(holds(door.sysop, 1, "Skrivel 2.1"));
        EXPECT_GT(rule_rows(door), 0) << "no rule row on the sysop's screen";
        const std::string note = std::string("skrivel: no description of the terminal ") + term +
                                 " in the terminal database: drawing with the built-in ANSI one\r\n";
        const size_t at = door.sysop_bytes.find(note);
        EXPECT_NE(at, std::string::npos) << door.sysop_bytes.substr(0, 200);
        EXPECT_EQ(door.sysop_bytes.find("skrivel:", at + 1), std::string::npos) << "one line";
        door.send_sysop("\x1b[20~");   // F9, as these terminals send it
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_TRUE(sysop_terminal_restored(door));
    }
}

// In a root without locale files no UTF-8 locale can be had, even where the
// sysop's terminal names one: the rule row is drawn from the terminal's
// line-drawing set, not left blank.
TEST(SysopScreen, WithoutLocaleFilesTheRuleRowIsDrawn) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding the locale files takes root";
    Scratch node;
    DoorSetup setup = on_a_full_wall(node);
    setup.without_locale_files = true;
    setup.env = {"LANG=en_US.UTF-8"};
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    ASSERT_TRUE(wait_sysop_until(door, status_bar_at_bottom));
    EXPECT_TRUE(holds(door.sysop, 1, "Skrivel 2.1"));
    EXPECT_GT(rule_rows(door), 0) << "no rule row on the sysop's screen";
    EXPECT_NE(door.sysop_bytes.find("\x1b(0"), std::string::npos) << "drawn without the line-drawing set";
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

// Shrunk at the menu: the status bar moves to the new last rows and the
// menu line stays in view; then the editor's line as the caller types;
// grown again, all of the picture comes back.  Each time at once, while the
// door waits for the caller.
TEST(SysopScreen, ResizedAtTheMenuAndWhileTypingKeepsTheStatusBarAndTheLineInView) {
    Scratch node;
    DoorSetup setup = on_a_full_wall(node);
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;

    door.resize_sysop(20, 60);
    ASSERT_TRUE(wait_sysop_until(door, status_bar_at_bottom))
        << door.sysop.row_text(19) << "|" << door.sysop.row_text(20);
    EXPECT_TRUE(holds(door.sysop, 18, MENU)) << door.sysop.row_text(18);
    EXPECT_EQ(door.sysop.row_text(1), door.caller.row_text(6).substr(0, 60));

    door.send("y");
    ASSERT_TRUE(door.wait_for_sysop("Enter Your OneLiner")) << door.sysop.row_text(1);
    door.send("Typed on a small terminal");
    ASSERT_TRUE(door.wait_for_sysop("Typed on a small terminal")) << "the line being typed is out of view";
    const int row = door.sysop.cursor_row();
    EXPECT_LE(row, 18) << "the cursor stands in the text rows";
    EXPECT_TRUE(holds(door.sysop, row, "terminal"));

    door.resize_sysop(30, 100);
    auto whole = [](const Door& d) {
        return status_bar_at_bottom(d) && d.sysop.row_text(1) == d.caller.row_text(1);
    };
    ASSERT_TRUE(wait_sysop_until(door, whole)) << door.sysop.row_text(1) << "|" << door.caller.row_text(1);
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(door.sysop.row_text(r), door.caller.row_text(r)) << "row " << r;
    for (int r = 24; r <= 28; ++r) EXPECT_EQ(door.sysop.row_text(r), "") << "row " << r;

    door.send_sysop("\x1b[20~");   // F9, as xterm sends it
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(sysop_terminal_restored(door));
}

// A zone whose daylight-saving time begins or ends `seconds` from now:
// standard time is UTC, summer time `hours` ahead of it.  The rule names
// days of the year from 0 and times of day in the time then in force.
std::string zone_changing_in(int seconds, int hours, bool ends) {
    const time_t at = time(nullptr) + seconds;
    tm utc{};
    gmtime_r(&at, &utc);
    const int shown = utc.tm_hour + (ends ? hours : 0);
    char change[64];
    std::snprintf(change, sizeof change, "%d/%d:%02d:%02d", utc.tm_yday, shown, utc.tm_min, utc.tm_sec);
    const std::string rule = ends ? std::string("0/0,") + change : std::string(change) + ",365/0";
    return "TZ=STD0DST-" + std::to_string(hours) + "," + rule;
}

// Summer time ends (the clock goes back an hour) or a two-hour summer time
// begins while a 60-minute caller is on: the sysop's Home redraws the
// status bar, which looks at the time left, and the call goes on.
TEST(SysopScreen, AChangeOfDaylightSavingTimeEndsNoCall) {
    const struct {
        const char* what;
        int hours;
        bool ends;
    } cases[] = {{"falls back an hour", 1, true}, {"springs on two hours", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch node;
        DoorSetup setup;
        setup.sysop_terminal = true;
        setup.caller.minutes = 60;
        setup.env = {zone_changing_in(3, c.hours, c.ends)};
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
        door.pump(4000);
        door.send_sysop("\x1b[H");   // Home: the sysop's keys
        ASSERT_TRUE(door.wait_for_sysop("[F6] Take 5 Minutes"));
        door.send_sysop("\x1b[H");
        ASSERT_TRUE(door.wait_for_sysop("Time Left:  60")) << door.sysop.row_text(25);
        EXPECT_TRUE(holds(door.sysop, 24, "Time On  :   0"));
        EXPECT_FALSE(door.caller.contains("Sorry, your time has expired!"));
        ASSERT_TRUE(door.running());
        door.send("n");
        EXPECT_EQ(door.wait_exit(), 0);
    }
}

// The door's resident memory in kB, from the kernel's account.
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Sizes a terminal may report, however absurd: the door draws for the
// largest it handles (1000 x 256) and stays small; the caller goes on at the
// menu and in the editor, and the sysop's terminal comes back.
TEST(SysopScreen, AnySizeTheKernelReportsKeepsTheCallAndTheMemorySmall) {
    constexpr long BOUND_KB = 64 * 1024;
    const struct { int rows, cols; } sizes[] = {{65535, 65535}, {32767, 32767}, {4000, 4000}, {0, 0}};
    Scratch node;
    DoorSetup setup = on_a_full_wall(node);
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    long most_kb = 0;
    auto resize_through_all = [&] {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
            door.resize_sysop(size.rows, size.cols, false);
            door.pump(700);
            ASSERT_TRUE(door.running());
            const long kb = resident_kb(door.pid());
            most_kb = std::max(most_kb, kb);
            EXPECT_LT(kb, BOUND_KB);
        }
    };
    resize_through_all();
    door.send("y");
    ASSERT_TRUE(door.wait_for("Hit [ENTER] When Done.")) << door.line_bytes;
    door.send("Tall");
    resize_through_all();
    door.send(" and wide\r");
    ASSERT_TRUE(door.wait_for("<S>ave")) << door.line_bytes;
    door.resize_sysop(25, 80);
    ASSERT_TRUE(door.wait_for_sysop("\"Tall and wide\"")) << door.sysop.row_text(10);
    door.send("s");
    ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(sysop_terminal_restored(door));
    std::printf("most resident: %ld kB\n", most_kb);
}

// Ctrl-C, Ctrl-\ and Ctrl-Z on the sysop's keyboard are keys, which the
// editor has no use for; F7 on a caller of 32767 minutes, a common
// "unlimited", leaves the limit there.  The call goes on and saves, and the
// sysop's terminal comes back with its signals.
TEST(SysopScreen, ControlKeysAndF7OnAnUnlimitedCallerEndNothing) {
    Scratch node;
    DoorSetup setup;
    setup.sysop_terminal = true;
    setup.caller.minutes = 32767;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    door.send("y");
    ASSERT_TRUE(door.wait_for("Hit [ENTER] When Done.")) << door.line_bytes;
    door.send("On");
    door.send_sysop("\x03\x1c\x1a");
    door.send_sysop("\x1b[18~");   // F7, as xterm sends it
    door.pump(300);
    // The bar ends at column 80, within the last digit.
    EXPECT_TRUE(holds(door.sysop, 25, "Time Left: 3276")) << door.sysop.row_text(25);
    ASSERT_TRUE(door.running());
    door.send(" and on\r");
    ASSERT_TRUE(door.wait_for("\"On and on\"")) << door.line_bytes;
    door.send("s");
    ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(sysop_terminal_restored(door));
    EXPECT_TRUE(door.sysop_settings().c_lflag & ISIG);
}

// A sysop's terminal that takes nothing (an emulator that hangs, a
// pseudo-terminal nobody reads) holds neither the caller nor the door's end;
// once it reads again it is drawn whole and given back.
TEST(SysopScreen, ATerminalThatTakesNothingHoldsNoCall) {
    Scratch node;
    DoorSetup setup = on_a_full_wall(node);
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    door.sysop_reads(false);
    // Each new size draws all of the picture again, until the terminal is full.
    for (int i = 0; i < 40; ++i) {
        door.resize_sysop(24 + i % 2, 80, false);
        door.pump(30);
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(post_oneliner(door, "Nobody watches"), "") << door.line_bytes;
    ASSERT_TRUE(door.wait_for("Returning you to", 15000)) << door.line_bytes;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(12));
    door.sysop_reads(true);
    EXPECT_EQ(door.wait_exit(15000), 0);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")).back(), "Nobody watches");
    EXPECT_TRUE(door.sysop_settings().c_lflag & ICANON) << "the terminal's settings are put back";
}

// DOOR32.SYS's comm type 0 puts the door on its terminal, which on Linux
// is as often the caller's line as the sysop's: Alt-D there is a shell for
// whoever types on it, so it starts one only when the command line says so.
TEST(SysopShell, AltDOnACommTypeZeroTerminalStartsAShellOnlyWithTheOption) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "--sysop-shell" : "no option");
        Scratch node;
        DoorSetup setup;
        setup.config[0] = "DOOR32";
        setup.drops = {door32_sys(setup.caller, 0, 0)};
        setup.sysop_terminal = true;
        if (allowed) setup.options = {"--sysop-shell"};
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
        door.send_sysop(
            "\x1b"
            "d");
        if (allowed) {
            ASSERT_TRUE(door.wait_for_sysop("Type EXIT to return to the door.....")) << door.sysop_bytes;
            door.send_sysop("echo shell-$((6*7))\r");
            EXPECT_TRUE(door.wait_for_sysop("shell-42")) << door.sysop_bytes;
            door.send_sysop("exit\r");
            ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
        } else {
            ASSERT_TRUE(door.wait_for_sysop("Drop To DOS is off: start the door with --sysop-shell"))
                << door.sysop_bytes;
            door.pump(300);
            EXPECT_FALSE(door.sysop.contains("Type EXIT")) << door.sysop_bytes;
            EXPECT_FALSE(door.sysop.contains("dropped to DOS")) << door.sysop_bytes;
        }
        door.send_sysop("n");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_TRUE(sysop_terminal_restored(door));
    }
}

}   // namespace
