// Start-up of the built door as each BBS type starts it, and the fatal
// set-up errors a sysop sees on the console.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ? ";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The caller record as the sysop's status bar shows it.
void expect_status_bar(const Door& door) {
    EXPECT_EQ(door.sysop.row_text(24).rfind(" JOHN DOE", 0), 0u) << door.sysop.row_text(24);
    const std::string row25 = door.sysop.row_text(25);
    EXPECT_NE(row25.find("Security Level: 30"), std::string::npos) << row25;
    EXPECT_NE(row25.find("(19200)"), std::string::npos) << row25;
    EXPECT_NE(row25.find("Time Left:  45"), std::string::npos) << row25;
}

// Each BBS type's drop file, named in another letter case than the door asks
// for, as a BBS on a case-sensitive file system may leave it.
TEST(StartUp, EveryBbsTypeFindsItsDropFileInAnyCaseAndReachesTheWall) {
    const struct {
        const char* type;
        std::vector<std::string> names;
    } cases[] = {
        {"GAP", {"Door.Sys"}},         {"PCB", {"Pcboard.Sys", "users"}},
        {"SF", {"sfdoors.dat"}},       {"RBBS", {"DorInfo1.Def"}},
        {"WC", {"callinfo.BBS"}},      {"TRIBBS", {"TriBBS.sys"}},
        {"WWIV", {"chain.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Scratch node;
        DoorSetup setup;
        setup.config[0] = c.type;
        setup.sysop_terminal = true;
        setup.drops = drop_files(c.type, setup.caller);
        ASSERT_EQ(setup.drops.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) setup.drops[i].name = c.names[i];
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_TRUE(door.caller.contains("Skrivel 2.1"));
        ASSERT_TRUE(door.wait_for_sysop("JOHN DOE")) << door.sysop_bytes;
        ASSERT_TRUE(door.wait_for_sysop("Time Left:"));
        expect_status_bar(door);
        EXPECT_FALSE(door.caller.contains("Security Level")) << "the bar is the sysop's alone";
        door.send("n");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_FALSE(door.line_settings().c_cflag & HUPCL) << "closing the port would drop DTR";
    }
}

TEST(StartUp, DriveLetterAndBackslashesOnLineTwoFindTheDropDirectory) {
    Scratch node;
    std::string dos_path = "C:" + upper(node.path()) + "\\DROP";
    for (char& ch : dos_path)
        if (ch == '/') ch = '\\';
    DoorSetup setup;
    setup.config[1] = dos_path;
    setup.drops = drop_files("GAP", setup.caller);
    setup.drops[0].name = "door.sys";
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST(StartUp, LocalLogonAsksTheSysopForANameAndOpensNoPort) {
    Scratch node;
    DoorSetup setup;
    setup.args = {"local"};
    setup.sysop_terminal = true;
    setup.write_drop = false;
    setup.caller.port = 0;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop("Please enter your name:")) << door.sysop_bytes;
    door.send_sysop("\r");   // an empty name asks again
    door.send_sysop("Sam Sysop\r");
    ASSERT_TRUE(door.wait_for_sysop(MENU)) << door.sysop_bytes;
    EXPECT_TRUE(door.wait_for_sysop("(LOCAL)"));
    EXPECT_TRUE(door.wait_for_sysop(" Sam Sysop"));
    door.send_sysop("n");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(sysop_terminal_restored(door));
    EXPECT_EQ(door.line_bytes, "");
}

// A set-up failure: one message on standard output, exit code 1, and the
// port never opened (its settings are as the BBS left them).
TEST(StartUp, FatalErrorsPrintTheirMessageAndLeaveThePortAlone) {
    const Caller caller;
    std::vector<DropFile> door_sys_35 = drop_files("GAP", caller);
    door_sys_35[0].bytes = crlf_lines(std::vector<std::string>(35, "1"));
    const struct {
        const char* name;
        std::vector<std::string> config;
        std::vector<DropFile> drops;
        bool write_drop;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"missing drop file", {"GAP", "DROP", "My BBS", "", "0"}, {}, false, {},
         "\xfe ERROR: DROP\\DOOR.SYS not found!\a\a\n"},
        {"missing USERS", {"PCB", "DROP", "My BBS", "", "0"}, {drop_files("PCB", caller)[0]}, true, {},
         "\xfe ERROR: DROP\\USERS not found!\a\a\n"},
        {"short DOOR.SYS", {"GAP", "DROP", "My BBS", "", "0"}, door_sys_35, true, {},
         "\xfe Error reading file: DROP\\DOOR.SYS!\n\a\a"},
        {"no configuration file", {}, {}, false, {},
         "\xfe ERROR: Unable to open file: SKRIVEL.CFG!\a\a\n"},
        {"unknown BBS type", {"maximus", "DROP", "My BBS", "", "0"}, drop_files("GAP", caller), true, {},
         "\xfe Invalid BBS type MAXIMUS!\a\a\n"},
        {"IRQ 16", {"GAP", "DROP", "My BBS", "", "0"}, {}, true, {"16"},
         "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        DoorSetup setup;
        setup.config = c.config;
        setup.drops = c.drops;
        setup.write_drop = c.write_drop;
        setup.args = c.args;
        setup.capture_stdout = true;
        Door door(node, setup);
        EXPECT_EQ(door.wait_exit(), 1);
        EXPECT_EQ(door.stdout_bytes, c.message);
        EXPECT_EQ(door.line_bytes, "");
        EXPECT_TRUE(door.line_settings().c_cflag & HUPCL) << "the port was programmed";
        EXPECT_FALSE(node.exists("skrivel.dat"));
    }
}

}  // namespace
