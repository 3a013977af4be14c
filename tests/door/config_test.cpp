#include "door/door_internal.h"
#include "tests/door/set_up_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace set_up_test;

// A node directory holding the drop files of every BBS type, and a
// configuration file beside it.
class Config : public SetUpTest {
protected:
    void SetUp() override {
        SetUpTest::SetUp();
        copy_all_fixtures("node1");
    }
    void config(const std::string& type, const std::string& drop_dir = "node1",
                const std::string& rest = "The Rusty Modem\r\nfree text\r\n0\r\nY\r\nN\r\n7\r\n-\r\n") {
        write_file("skrivel.cfg", type + "\r\n" + drop_dir + "\r\n" + rest);
    }
};

TEST_F(Config, BbsTypeSelectsTheDropFile) {
    struct Case {
        const char* line1;
        const char* user_name;
    } cases[] = {
        {"GAP", "Ada Lovelace"},      {"PCB", "KATHLEEN BOOTH"}, {"SF", "Linus Torvalds"},
        {"RBBS", "GRACE HOPPER"},     {"WC", "ALAN TURING"},     {"TRIBBS", "Margaret Hamilton"},
        {"WWIV", "Dennis Ritchie"},   {"wc", "ALAN TURING"},     {"Gap", "Ada Lovelace"},
        {"DOOR32", "Barbara Liskov"},
    };
    for (const Case& c : cases) {
        door_info = DoorInfo{};
        config(c.line1);
        command_line({"skrivel", "skrivel.cfg"});
        door_read_config();
        EXPECT_STREQ(door_info.user_name, c.user_name) << c.line1;
    }
    EXPECT_STREQ(door_argv[1], "SKRIVEL.CFG") << "upper-cased in place";
    EXPECT_EQ(door_config.count, 9);
    EXPECT_EQ(
        std::string(door_config.line[5]) + door_config.line[6] + door_config.line[7] + door_config.line[8],
        "YN7-")
        << "the file opened, for the wall's lines";
    EXPECT_EQ(fake::dos().stderr_text, "") << "no line was cut";
    EXPECT_STREQ(door_info.drop_path, "NODE1\\");
    EXPECT_STREQ(door_info.bbs_name, "The Rusty Modem");
    EXPECT_STREQ(door_info.config_line4, "free text");
    EXPECT_EQ(door_info.locked_baud, 0);
    EXPECT_EQ(set_up_file, nullptr);
}

// --caller-name=handle: the handle of each family that holds one; the
// others, a blank handle and the local logon keep the real name.
TEST_F(Config, CallerNameHandleTakesTheDropFilesHandle) {
    struct Case {
        const char* line1;
        const char* handle;
    } cases[] = {
        {"GAP", "Enchantress"},     {"TRIBBS", "Lunar Module"}, {"WWIV", "DENNIS R"},
        {"DOOR32", "Substitution"}, {"PCB", "KATHLEEN BOOTH"},  {"SF", "Linus Torvalds"},
        {"RBBS", "GRACE HOPPER"},   {"WC", "ALAN TURING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1);
        door_info = DoorInfo{};
        door_caller_name = DoorCallerName::handle;
        config(c.line1);
        command_line({"skrivel", "skrivel.cfg"});
        door_read_config();
        EXPECT_STREQ(door_info.user_name, c.handle);
    }

    // A DOOR.SYS whose line 36 is blank has no handle to give.
    std::string door_sys = read_file("node1/DOOR.SYS");
    size_t at = door_sys.find("Enchantress");
    ASSERT_NE(at, std::string::npos);
    write_file("node1/DOOR.SYS", door_sys.replace(at, 11, "   "));
    door_info = DoorInfo{};
    config("GAP");
    door_read_config();
    EXPECT_STREQ(door_info.user_name, "Ada Lovelace");
    door_caller_name = DoorCallerName::real;
}

TEST_F(Config, LinesTwoToFive) {
    config("GAP", "node1", std::string(100, 'B') + "\r\n" + std::string(90, 'F') + "\r\n38400\r\n");
    command_line({"skrivel", "skrivel.cfg", "7"});
    door_read_config();
    EXPECT_EQ(std::string(door_info.bbs_name), std::string(80, 'B'));
    EXPECT_EQ(std::string(door_info.config_line4), std::string(80, 'F'));
    EXPECT_EQ(door_info.locked_baud, 38400);
    EXPECT_EQ(door_info.irq, 0) << "set by door_init, not here";
}

// Each line is read whole and cut at what the door keeps of it, so a long
// line never runs on into the next; each cut line is named once, on
// standard error (kept for after the sysop's screen) and in the system log.
TEST_F(Config, EachLineIsItsOwnLine) {
    const std::string path60 = "/home/bbs/synchronet/node1/temp/doors/" + std::string(22, 'x');
    const std::string warning2 =
        "WARNING: Line 2 of SKRIVEL.CFG is longer than 79 characters; the rest is left out!\n";
    const std::string warning6 =
        "WARNING: Line 6 of SKRIVEL.CFG is longer than 1 character; the rest is left out!\n";
    struct Case {
        const char* why;
        std::string line2, line6;
        std::string line2_kept;
        std::string warnings;   // on standard error, each after FEh and a blank
    } cases[] = {
        {"a 60-character Linux path, whole", path60, "Y", path60, ""},
        {"a path over 79 characters, cut", std::string(100, 'p'), "Y", std::string(79, 'p'), warning2},
        {"Yes on line 6", "node1", "Yes", "node1", warning6},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake::reset();
        door_info = DoorInfo{};
        door_drop_dir = "node1";
        config("GAP", c.line2, "The Rusty Modem\r\nfree text\r\n0\r\n" + c.line6 + "\r\nN\r\n7\r\n-\r\n");
        command_line({"skrivel", "skrivel.cfg"});
        door_read_config();
        std::string wall_lines;
        for (int i = 5; i < 9; ++i) wall_lines += door_config.line[i];
        EXPECT_EQ(wall_lines, "YN7-") << "lines 6-9 as written";
        EXPECT_STREQ(door_info.bbs_name, "The Rusty Modem");
        EXPECT_STREQ(door_info.user_name, "Ada Lovelace");
        door_drop_dir = nullptr;
        EXPECT_EQ(door_config.line[1], c.line2_kept);
        const std::string shown = c.warnings.empty() ? "" : "\xfe " + c.warnings;
        EXPECT_EQ(fake::dos().stderr_text, shown);
        EXPECT_EQ(fake::dos().kept_text, shown) << "kept for after the screen";
        // The system log names the file as the sysop wrote it.
        std::vector<std::string> logged;
        if (!c.warnings.empty())
            logged.push_back("error: " +
                             c.warnings.replace(c.warnings.find("SKRIVEL.CFG"), 11, "skrivel.cfg"));
        EXPECT_EQ(fake::dos().syslog, logged);
    }
}

TEST_F(Config, DropPathAsTheDoorFormsIt) {
    // The not-found message shows the path the reader formed.
    struct Case {
        std::string line2;
        std::string message;
    } cases[] = {
        {"C:\\BBS", "\xfe ERROR: C:\\BBS\\DOOR.SYS not found!\a\a\n"},
        {"c:\\bbs\\", "\xfe ERROR: C:\\BBS\\DOOR.SYS not found!\a\a\n"},
        {"", "\xfe ERROR: \\DOOR.SYS not found!\a\a\n"},
        {"d:/doors/", "\xfe ERROR: D:/DOORS/\\DOOR.SYS not found!\a\a\n"},
        // 79 characters are kept, so the backslash still fits.
        {std::string(100, 'p'), "\xfe ERROR: " + std::string(79, 'P') + "\\DOOR.SYS not found!\a\a\n"},
    };
    for (const Case& c : cases) {
        config("GAP", c.line2);
        command_line({"skrivel", "skrivel.cfg"});
        EXPECT_EQ(fatal_output(door_read_config), c.message) << c.line2;
    }
}

// --drop-dir and --drop-file stand in for line 2, which here names a
// directory that does not exist.
TEST_F(Config, OptionsNameTheDropDirectoryOrTheDropFile) {
    std::system("cp node1/DOOR.SYS caller.sys");
    const struct {
        const char* line1;
        const char* drop_dir;
        const char* drop_file;
        const char* user_name;   // nullptr: the set-up error below
        std::string message;
    } cases[] = {
        {"GAP", "node1", nullptr, "Ada Lovelace", ""},
        {"GAP", "Node1/", nullptr, "Ada Lovelace", ""},
        {"GAP", nullptr, "node1/door.sys", "Ada Lovelace", ""},
        {"GAP", nullptr, "caller.sys", "Ada Lovelace", ""},            // in the current directory
        {"PCB", nullptr, "node1/PCBOARD.SYS", "KATHLEEN BOOTH", ""},   // USERS beside it
        {"GAP", "node9", nullptr, nullptr, "\xfe ERROR: NODE9\\DOOR.SYS not found!\a\a\n"},
        {"GAP", nullptr, "node1/nothing.sys", nullptr, "\xfe ERROR: NODE1/NOTHING.SYS not found!\a\a\n"},
        {"PCB", nullptr, "caller.sys", nullptr, "\xfe ERROR: .\\USERS not found!\a\a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop_dir != nullptr ? c.drop_dir : c.drop_file);
        door_info = DoorInfo{};
        door_drop_dir = c.drop_dir;
        door_drop_file = c.drop_file;
        config(c.line1, "elsewhere");
        command_line({"skrivel", "skrivel.cfg"});
        if (c.user_name == nullptr) {
            EXPECT_EQ(fatal_output(door_read_config), c.message);
            continue;
        }
        door_read_config();
        EXPECT_STREQ(door_info.user_name, c.user_name);
    }
}

TEST_F(Config, FatalMessages) {
    // clang-format off
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string file;   // the configuration written first
        std::string message;
    } cases[] = {
        {"no argument", {"skrivel"}, "",
         "\xfe ERROR: Config file name not specified on command line!\a\a\n"},
        {"a file that is not there", {"skrivel", "missing.cfg"}, "",
         "\xfe ERROR: Unable to open file: MISSING.CFG!\a\a\n"},
        {"four lines", {"skrivel", "skrivel.cfg"}, "GAP\r\nnode1\r\nBBS\r\nfree\r\n",
         "\xfe Error reading file: SKRIVEL.CFG!\n\a\a"},
        {"a blank after the keyword", {"skrivel", "skrivel.cfg"}, "WC \r\nnode1\r\nBBS\r\n\r\n0\r\n",
         "\xfe Invalid BBS type WC !\a\a\n"},
        {"an unknown keyword, upper-cased", {"skrivel", "skrivel.cfg"},
         "Ezycom\r\nnode1\r\nBBS\r\n\r\n0\r\n", "\xfe Invalid BBS type EZYCOM!\a\a\n"},
        {"an invalid type without LOCAL", {"skrivel", "skrivel.cfg", "7"},
         "none\r\nnode1\r\nBBS\r\n\r\n0\r\n", "\xfe Invalid BBS type NONE!\a\a\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (!c.file.empty()) write_file("skrivel.cfg", c.file);
        command_line(c.args);
        EXPECT_EQ(fatal_output(door_read_config), c.message) << c.why;
    }
}

TEST_F(Config, LocalLogon) {
    // An invalid line 1 does not matter, and line 2 is left as written.
    config("none", "c:\\bbs", "BBS\r\n\r\n19200\r\n");
    fake::dos().stdin_lines = {"", "Sysop Sam"};
    command_line({"skrivel", "skrivel.cfg", "local"});
    door_read_config();
    EXPECT_EQ(fake::dos().stdout_text,
              "\xfe Local Logon\n\xfe Please enter your name: \xfe Please enter your name: ");
    EXPECT_STREQ(door_argv[2], "LOCAL");

    DoorInfo want;
    std::strcpy(want.user_name, "Sysop Sam");
    std::strcpy(want.alias, "Sysop Sam");
    std::strcpy(want.bbs_name, "BBS");
    std::strcpy(want.drop_path, "c:\\bbs");
    want.locked_baud = 19200;
    EXPECT_EQ(describe(door_info), describe(want));
}

TEST_F(Config, LocalLogonNameIsCutAndTakenAsTyped) {
    config("GAP");
    fake::dos().stdin_lines = {"  " + std::string(100, 'n')};
    command_line({"skrivel", "skrivel.cfg", "LOCAL"});
    door_read_config();
    EXPECT_EQ(std::string(door_info.user_name), "  " + std::string(78, 'n'));
    EXPECT_STREQ(door_info.alias, door_info.user_name);
}

TEST_F(Config, LocalLogonEndsWhenInputIsClosed) {
    config("GAP");
    fake::dos().stdin_lines = {""};
    command_line({"skrivel", "skrivel.cfg", "LOCAL"});
    EXPECT_EQ(fatal_output(door_read_config),
              "\xfe Local Logon\n\xfe Please enter your name: \xfe Please enter your name: \n"
              "\xfe ERROR: No name entered for the local logon!\a\a\n");
}

TEST_F(Config, SpeedWithoutAPortIsALocalCall) {
    struct Case {
        const char* type;
        const char* file;
        size_t port_line;   // 0-based
        const char* port;
        int32_t baud;
    } cases[] = {
        {"SF", "SFDOORS.DAT", 5, "0", 0},         {"TRIBBS", "TRIBBS.SYS", 11, "5", 0},
        {"WWIV", "CHAIN.TXT", 20, "-1", 0},       {"RBBS", "DORINFO1.DEF", 3, "COM0", 0},
        {"WC", "CALLINFO.BBS", 28, "COM4", 9600},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines(c.type, c.file);
        lines[c.port_line] = c.port;
        write_file(std::string("node1/") + c.file, dos_text(lines));
        config(c.type);
        command_line({"skrivel", "skrivel.cfg"});
        door_info = DoorInfo{};
        door_read_config();
        EXPECT_EQ(door_info.baud, c.baud) << c.type << " port " << c.port;
    }
}

// ---------------------------------------------------------------- STDIO

TEST_F(Config, StdioPutsTheCallerOnStandardInputAndOutput) {
    struct Case {
        const char* why;
        const char* type;   // configuration line 1
        const char* arg;
        const char* port_line;   // DOOR.SYS line 1
        bool on_stdio;
        int16_t port;
        int32_t baud;
    } cases[] = {
        {"DOOR.SYS on COM1", "GAP", "STDIO", "COM1:", true, 1, 14400},
        {"a local DOOR.SYS is remote all the same", "GAP", "STDIO", "COM0:", true, 1, 38400},
        {"in small letters, on the port the file names", "GAP", "stdio", "COM2:", true, 2, 14400},
        {"DOOR32 telnet", "DOOR32", "Stdio", "COM2:", true, 1, 115200},
        {"an IRQ instead: no line is chosen", "GAP", "7", "COM2:", false, 2, 14400},
    };
    for (const Case& c : cases) {
        fake::reset();
        std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
        lines[0] = c.port_line;
        write_file("node1/DOOR.SYS", dos_text(lines));
        config(c.type);
        command_line({"skrivel", "skrivel.cfg", c.arg});
        door_info = DoorInfo{};
        door_read_config();
        const fake::Uart& u = fake::uart(c.port == 1 ? COM1 : COM2);
        EXPECT_EQ(fake::dos().stdio_is_caller, c.on_stdio) << c.why;
        EXPECT_EQ(door_caller_on_stdio, c.on_stdio) << c.why;
        EXPECT_EQ(door_info.com_port, c.port) << c.why;
        EXPECT_EQ(door_info.baud, c.baud) << c.why;
        EXPECT_EQ(u.line_chosen, c.on_stdio) << c.why;
        if (c.on_stdio) {
            EXPECT_EQ(u.line, HostLine::stdio) << c.why;
            EXPECT_EQ(u.handle, -1) << c.why;
        }
    }
}

TEST_F(Config, StdioFailuresAfterStandardOutputIsTheCallers) {
    struct Case {
        const char* why;
        const char* config_file;
        bool refused;   // the host finds standard input and output unusable
        std::string message;
    } cases[] = {
        {"no configuration file", "missing.cfg", false,
         "\xfe ERROR: Unable to open file: MISSING.CFG!\a\a\n"},
        {"standard input and output refused", "skrivel.cfg", true,
         "\xfe ERROR: Standard input and output are not open for the caller!\a\a\n"},
    };
    config("GAP");
    for (const Case& c : cases) {
        fake::uart(COM2).refuse_line = c.refused;   // the GAP fixture's COM2
        command_line({"skrivel", c.config_file, "STDIO"});
        std::string out = fatal_output([] {
            std::atexit([] { std::printf("[stdio is caller %d]", fake::dos().stdio_is_caller); });
            door_read_config();
        });
        EXPECT_EQ(out, c.message + "[stdio is caller 1]") << c.why;
    }
}

}   // namespace
