// Start-up of the built door as each BBS type starts it, and the fatal
// set-up errors a sysop sees on the console.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";

// A local logon: the sysop at the console types the name; no drop file,
// no port.
DoorSetup local_logon(const char* argument = "LOCAL") {
    DoorSetup setup;
    setup.args = {argument};
    setup.sysop_terminal = true;
    setup.write_drop = false;
    setup.caller.port = 0;
    return setup;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The drop files the BBS types write, as the readers' own tests have them.
std::string fixture(const std::string& type, const std::string& name) {
    std::ifstream in(std::string(SKRIVEL_SOURCE_DIR) + "/tests/door/fixtures/" + type + "/" + name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each BBS type's own drop file, named in another letter case than the door
// asks for, as a BBS on a case-sensitive file system may leave it.  The
// sysop's status bar shows what the door read from it.
TEST(StartUp, EveryBbsTypeFindsItsDropFileInAnyCaseAndReachesTheWall) {
    // clang-format off
    const struct {
        const char* type;
        std::vector<std::string> files;   // as the BBS writes them
        std::vector<std::string> on_disk;
        int port;
        const char* name;
        const char* security;
        const char* speed;
        const char* minutes_left;
    } cases[] = {
        {"GAP", {"DOOR.SYS"}, {"Door.Sys"}, 2, "Ada Lovelace", "110", "(14400)", " 45"},
        {"PCB", {"PCBOARD.SYS", "USERS"}, {"Pcboard.Sys", "users"}, 1, "KATHLEEN BOOTH", "90", "(2400)", " 33"},
        {"SF", {"SFDOORS.DAT"}, {"sfdoors.dat"}, 1, "Linus Torvalds", "20", "(2400)", " 30"},
        {"RBBS", {"DORINFO1.DEF"}, {"DorInfo1.Def"}, 1, "GRACE HOPPER", "50", "(9600)", " 38"},
        {"WC", {"CALLINFO.BBS"}, {"callinfo.BBS"}, 1, "ALAN TURING", "30", "(9600)", " 52"},
        {"TRIBBS", {"TRIBBS.SYS"}, {"TriBBS.sys"}, 2, "Margaret Hamilton", "100", "(19200)", " 41"},
        {"WWIV", {"CHAIN.TXT"}, {"chain.txt"}, 1, "Dennis Ritchie", "80", "(2400)", " 59"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Scratch node;
        DoorSetup setup;
        setup.config[0] = c.type;
        setup.sysop_terminal = true;
        setup.caller.port = c.port;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string bytes = fixture(c.type, c.files[i]);
            ASSERT_FALSE(bytes.empty()) << "fixture " << c.files[i];
            setup.drops.push_back({c.on_disk[i], bytes});
        }
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_TRUE(door.caller.contains("Skrivel 2.1"));
        ASSERT_TRUE(door.wait_for_sysop("Time Left:")) << door.sysop_bytes;
        const std::string row24 = door.sysop.row_text(24), row25 = door.sysop.row_text(25);
        EXPECT_EQ(row24.rfind(std::string(" ") + c.name, 0), 0u) << row24;
        EXPECT_NE(row25.find(std::string("Security Level: ") + c.security), std::string::npos) << row25;
        EXPECT_NE(row25.find(c.speed), std::string::npos) << row25;
        EXPECT_NE(row25.find(std::string("Time Left: ") + c.minutes_left), std::string::npos) << row25;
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
    setup.drops = {door_sys(setup.caller)};
    setup.drops[0].name = "door.sys";
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST(StartUp, LocalLogonAsksTheSysopForANameAndOpensNoPort) {
    Scratch node;
    DoorSetup setup = local_logon("local");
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

// A local call whose screen is kept dark could never hear a key: once the
// sysop has typed the name, it ends as a set-up error.
TEST(StartUp, ALocalLogonWithoutTheSysopScreenIsASetUpError) {
    Scratch node;
    DoorSetup setup = local_logon();
    setup.options = {"--no-sysop-screen"};
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop("Please enter your name:")) << door.sysop_bytes;
    door.send_sysop("Sam Sysop\r");
    EXPECT_EQ(door.wait_exit(), 1);
    // The last line, framed once (FEh as the sysop's terminal shows it).
    EXPECT_TRUE(
        door.sysop_bytes.ends_with("\r\n\u25a0 ERROR: A local logon needs the sysop's screen!\a\a\r\n"))
        << door.sysop_bytes;
    EXPECT_FALSE(node.exists("skrivel.dat"));
}

// A set-up failure: one message on standard output, exit code 1, and the
// port never opened (its settings are as the BBS left them).
TEST(StartUp, FatalErrorsPrintTheirMessageAndLeaveThePortAlone) {
    const DropFile door_sys_35 = {"DOOR.SYS", crlf_lines(std::vector<std::string>(35, "1"))};
    const DropFile pcboard_sys = {"PCBOARD.SYS", fixture("PCB", "PCBOARD.SYS")};
    DropFile door_sys_as_door32 = door_sys(Caller());
    door_sys_as_door32.name = "DOOR32.SYS";
    DropFile door32_as_door_sys = door32_sys(Caller(), 2, 5);
    door32_as_door_sys.name = "DOOR.SYS";
    // clang-format off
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
        {"missing USERS", {"PCB", "DROP", "My BBS", "", "0"}, {pcboard_sys}, true, {},
         "\xfe ERROR: DROP\\USERS not found!\a\a\n"},
        {"short DOOR.SYS", {"GAP", "DROP", "My BBS", "", "0"}, {door_sys_35}, true, {},
         "\xfe Error reading file: DROP\\DOOR.SYS!\n\a\a\xfe Expected a DOOR.SYS of at least 36 lines!\n"},
        {"a DOOR.SYS where DOOR32.SYS was configured", {"DOOR32", "DROP", "My BBS", "", "0"}, {door_sys_as_door32},
         true, {},
         "\xfe Error reading file: DROP\\DOOR32.SYS!\n\a\a"
         "\xfe Expected a DOOR32.SYS: a comm type on line 1 and a handle on line 2!\n"},
        {"a DOOR32.SYS where DOOR.SYS was configured", {"GAP", "DROP", "My BBS", "", "0"},
         {door32_as_door_sys}, true, {},
         "\xfe Error reading file: DROP\\DOOR.SYS!\n\a\a\xfe Expected a DOOR.SYS of at least 36 lines!\n"},
        {"no configuration file", {}, {}, false, {},
         "\xfe ERROR: Unable to open file: SKRIVEL.CFG!\a\a\n"},
        {"unknown BBS type", {"maximus", "DROP", "My BBS", "", "0"}, {door_sys(Caller())}, true, {},
         "\xfe Invalid BBS type MAXIMUS!\a\a\n"},
        {"IRQ 16", {"GAP", "DROP", "My BBS", "", "0"}, {}, true, {"16"},
         "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n"},
    };
    // clang-format on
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

// On the sysop's terminal a fatal message is text for a person: the door's
// code page 437 bytes as the glyphs they stand for (FEh a small square),
// bells and line ends where the message has them.  Redirected to a file the
// same message keeps the door's own bytes.
TEST(StartUp, FatalMessagesShowAsGlyphsOnATerminalAndStayBytesInAFile) {
    const struct {
        const char* name;
        std::vector<std::string> config;
        std::string glyphs;   // as the terminal receives them, ONLCR's CR included
        std::string bytes;
    } cases[] = {
        {"no configuration file",
         {},
         "\xe2\x96\xa0 ERROR: Unable to open file: SKRIVEL.CFG!\a\a\r\n",
         "\xfe ERROR: Unable to open file: SKRIVEL.CFG!\a\a\n"},
        {"a short one",
         {"GAP", "DROP"},
         "\xe2\x96\xa0 Error reading file: SKRIVEL.CFG!\r\n\a\a",
         "\xfe Error reading file: SKRIVEL.CFG!\n\a\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        DoorSetup setup;
        setup.config = c.config;
        setup.write_drop = false;
        setup.sysop_terminal = true;
        Door door(node, setup);
        EXPECT_EQ(door.wait_exit(), 1);
        EXPECT_EQ(door.sysop_bytes, c.glyphs);
        EXPECT_TRUE(door.sysop.contains("\xe2\x96\xa0 E")) << door.sysop.row_text(1);

        Ran run = run_program(node, {"/bin/sh", "-c", std::string(SKRIVEL_BINARY) + " skrivel.cfg >out"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(node.read("out"), c.bytes);
    }
}

// Each configuration line is its own line: a Linux path of 60 characters on
// line 2 leaves lines 6-9 as written (the log, the view question, the
// rule's colour and character), and a line cut to its field is named once on
// the sysop's terminal, where it is written again after the door's screen.
TEST(StartUp, EachConfigurationLineIsItsOwnLine) {
    const std::string path60 = "bbs/synchronet/node1/temp/" + std::string(34, 'd');
    ASSERT_EQ(path60.size(), 60u);
    const struct {
        const char* name;
        std::string line2, line6;
        int warnings;
    } cases[] = {
        {"a 60-character line 2", path60, "Y", 0},
        {"Yes on line 6", path60, "Yes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.write("skrivel.dat", wall_file({"already here"}));
        DoorSetup setup;
        setup.drop_dir = path60;
        setup.config = {"GAP", c.line2, "My BBS", "", "0", c.line6, "Y", "9", "*"};
        setup.sysop_terminal = true;
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for("View OneLiners")) << door.line_bytes;
        door.send("y");
        ASSERT_TRUE(door.wait_for(std::string(78, '*'))) << door.line_bytes;
        ASSERT_EQ(post_oneliner(door, "logged"), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        door.pump(200);
        int shown = 0;
        for (int row = 1; row <= door.sysop.rows(); ++row)
            shown += door.sysop.row_text(row).find("WARNING: Line 6 of SKRIVEL.CFG") != std::string::npos;
        EXPECT_EQ(shown, c.warnings) << door.sysop_bytes;
        EXPECT_EQ(log_oneliners(node.read("skrivel.log")), std::vector<std::string>{"logged"});
    }
}

// A skrivel.net error at a local logon comes once the sysop's screen is up:
// the door's last screen would wipe it, so it is written again after the
// terminal is given back, and the sysop reads it there.
TEST(StartUp, AnErrorAfterTheSysopsScreenIsUpStaysOnTheTerminal) {
    Scratch node;
    node.write("skrivel.net", "aera SKRIVEL\n");
    DoorSetup setup = local_logon();
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for_sysop("Please enter your name:")) << door.sysop_bytes;
    door.send_sysop("Sam Sysop\r");
    EXPECT_EQ(door.wait_exit(), 1);
    door.pump(200);
    EXPECT_TRUE(door.sysop.contains("unknown keyword 'aera'")) << door.sysop_bytes;
}

}   // namespace
