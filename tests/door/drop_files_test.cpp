#include "door/door_internal.h"
#include "platform/host.h"
#include "tests/door/set_up_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

using namespace set_up_test;

using DropFiles = SetUpTest;

void text(char* field, const char* value) { std::strcpy(field, value); }

struct ReaderCase {
    const char* type;
    const char* file;
    void (*read)();
    void (*expect)(DoorInfo&);   // the fields the file supplies
};

// Each reader against its fixture: exactly these fields change.
const ReaderCase READERS[] = {
    {"GAP", "DOOR.SYS", read_door_sys,
     [](DoorInfo& d) {
         d.com_port = 2;
         d.baud = 14400;
         d.node = 3;
         text(d.user_name, "Ada Lovelace");
         text(d.location, "London, England");
         text(d.phone, "044-555-0142");
         d.security_level = 110;
         d.time_limit = 45;
         d.graphics = 1;
         text(d.alias, "Enchantress");
     }},
    {"RBBS", "DORINFO1.DEF", read_dorinfo,
     [](DoorInfo& d) {   // node stays 1
         d.com_port = 1;
         d.baud = 9600;
         text(d.user_name, "GRACE HOPPER");
         text(d.location, "ARLINGTON, VA");
         d.graphics = 1;
         d.security_level = 50;
         d.time_limit = 38;
         text(d.alias, "GRACE HOPPER");
     }},
    {"WC", "CALLINFO.BBS", read_callinfo,
     [](DoorInfo& d) {
         text(d.user_name, "ALAN TURING");
         d.baud = 9600;
         text(d.location, "MANCHESTER, UK");
         d.security_level = 30;
         d.time_limit = 52;
         d.graphics = 1;
         text(d.phone, "061-555-0112");
         d.com_port = 1;
         d.error_correcting = 1;
         d.node = 2;
         text(d.alias, "ALAN TURING");
     }},
    {"SF", "SFDOORS.DAT", read_sfdoors,
     [](DoorInfo& d) {
         text(d.user_name, "Linus Torvalds");
         d.baud = 2400;
         d.com_port = 1;
         d.time_limit = 30;
         d.graphics = 1;
         d.security_level = 20;
         d.error_correcting = 1;
         d.node = 4;
         text(d.alias, "Linus Torvalds");
     }},
    {"TRIBBS", "TRIBBS.SYS", read_tribbs_sys,
     [](DoorInfo& d) {
         text(d.user_name, "Margaret Hamilton");
         d.security_level = 100;
         d.graphics = 1;
         d.time_limit = 41;
         text(d.phone, "617-555-0169");
         d.node = 5;
         d.com_port = 2;
         d.baud = 19200;
         d.error_correcting = 1;
         text(d.alias, "Lunar Module");
     }},
    {"WWIV", "CHAIN.TXT", read_chain_txt,
     [](DoorInfo& d) {   // node stays 1, the alias is the file's own
         text(d.alias, "DENNIS R");
         text(d.user_name, "Dennis Ritchie");
         d.security_level = 80;
         d.graphics = 1;
         d.time_limit = 59;   // 3540.000 seconds
         d.baud = 2400;
         d.com_port = 1;
     }},
    {"PCB", "PCBOARD.SYS", read_pcboard_sys,
     [](DoorInfo& d) {
         d.com_port = 1;
         d.baud = 2400;
         text(d.user_name, "KATHLEEN BOOTH");
         text(d.location, "BIRKBECK, LONDON");
         d.graphics = 1;
         d.security_level = 90;
         d.time_limit = 33;
         text(d.phone, "071-555-0188");
         d.node = 6;
         text(d.alias, "KATHLEEN BOOTH");
     }},
    {"DOOR32", "DOOR32.SYS of a telnet call", read_door32_sys,
     [](DoorInfo& d) {
         d.com_port = 1;
         d.baud = 115200;
         text(d.user_name, "Barbara Liskov");
         text(d.alias, "Substitution");
         d.security_level = 100;
         d.time_limit = 47;
         d.graphics = 1;
         d.node = 3;
     }},
    {"DOOR32\\SERIAL", "DOOR32.SYS of a serial call", read_door32_sys,
     [](DoorInfo& d) {
         d.com_port = 1;
         d.baud = 19200;
         text(d.user_name, "Frances Allen");
         text(d.alias, "Fran");
         d.security_level = 60;
         d.time_limit = 25;
         d.graphics = 1;   // emulation 2, AVATAR, takes ANSI too
         d.node = 2;
     }},
    {"DOOR32\\LOCAL", "DOOR32.SYS of a local call", read_door32_sys,
     [](DoorInfo& d) {   // port and speed stay 0: the speed it states is not believed
         text(d.user_name, "Edsger Dijkstra");
         text(d.alias, "EWD");
         d.security_level = 255;
         d.time_limit = 90;
         d.node = 7;
     }},
};

TEST_F(DropFiles, EachReaderFillsExactlyItsFields) {
    // Linked into the scratch directory, so the drop path stays short
    // wherever the tests are checked out; found as DOS would find it.
    ASSERT_EQ(symlink(fixtures_dir().c_str(), "fixtures"), 0);
    for (const ReaderCase& c : READERS) {
        door_info = DoorInfo{};
        // The graphics flag starts at 1, so start it at 0 to see it read.
        door_info.graphics = 0;
        const std::string dir = std::string("FIXTURES\\") + c.type + "\\";
        drop_set_directory(dir.c_str(), dir.size());
        DoorInfo want = door_info;
        c.expect(want);
        c.read();
        EXPECT_EQ(describe(door_info), describe(want)) << c.file;
        EXPECT_EQ(set_up_file, nullptr) << c.file << " left open";
    }
}

// The variants are fixtures with a line or two changed, written into the
// scratch directory, which is the drop path "".
using DropVariant = SetUpTest;

TEST_F(DropVariant, DoorSysPortAndSpeed) {
    struct Case {
        const char* port_line;
        const char* speed_line;
        int16_t port;
        int32_t baud;
    } cases[] = {
        {"COM0:", "2400", 0, 0},   // local: the speed is not believed
        {"COM1:", "2400", 1, 2400},     {"COM4", "38400", 4, 38400},
        {"COM", "2400", 0, 0},   // no number after the prefix
        {"COM3:", "115200", 3, 115200},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
        lines[0] = c.port_line;
        lines[1] = c.speed_line;
        write_file("DOOR.SYS", dos_text(lines));
        door_info = DoorInfo{};
        read_door_sys();
        EXPECT_EQ(door_info.com_port, c.port) << c.port_line;
        EXPECT_EQ(door_info.baud, c.baud) << c.port_line << " " << c.speed_line;
    }
}

TEST_F(DropVariant, DoorSysNeedsThirtySixLines) {
    std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
    lines.resize(36);
    write_file("DOOR.SYS", dos_text(lines));
    read_door_sys();
    EXPECT_STREQ(door_info.alias, "Enchantress");

    lines.resize(35);
    write_file("DOOR.SYS", dos_text(lines));
    EXPECT_EQ(fatal_output(read_door_sys),
              "\xfe Error reading file: DOOR.SYS!\n\a\a\xfe Expected a DOOR.SYS of at least 36 lines!\n");
}

// A drop file of another kind than line 1 of the configuration says stops
// with the read error and a line saying which kind was expected.
TEST_F(DropVariant, ADropFileOfTheWrongKindIsTold) {
    const std::string door32_expected =
        "\xfe Expected a DOOR32.SYS: a comm type on line 1 and a handle on line 2!\n";
    struct Case {
        const char* why;
        const char* fixture;   // the file written in place of the one read
        void (*read)();
        const char* name;
        std::string expected;
    } cases[] = {
        {"a DOOR.SYS read as DOOR32.SYS", "GAP/DOOR.SYS", read_door32_sys, "DOOR32.SYS", door32_expected},
        {"a CHAIN.TXT, whose line 2 is the handle", "WWIV/CHAIN.TXT", read_door32_sys, "DOOR32.SYS",
         door32_expected},
        {"a DOOR32.SYS read as DOOR.SYS", "DOOR32/DOOR32.SYS", read_door_sys, "DOOR.SYS",
         "\xfe Expected a DOOR.SYS of at least 36 lines!\n"},
        {"a DOOR32.SYS read as CHAIN.TXT", "DOOR32/DOOR32.SYS", read_chain_txt, "CHAIN.TXT",
         "\xfe Expected a CHAIN.TXT of at least 21 lines!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake::reset();
        write_file(c.name, read_file(fixtures_dir() + "/" + c.fixture));
        EXPECT_EQ(fatal_output(c.read),
                  std::string("\xfe Error reading file: ") + c.name + "!\n\a\a" + c.expected);
        std::remove(c.name);
    }
}

TEST_F(DropVariant, CallinfoSpeedCodes) {
    struct Case {
        const char* code;
        int32_t baud;
    } cases[] = {
        {"0", 2400}, {"1", 300}, {"2", 1200}, {"3", 9600}, {"4", 19200},
        {"5", 0},    {"7", 0},   {"-1", 0},   {"", 2400},   // no number converts as 0
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("WC", "CALLINFO.BBS");
        lines[1] = c.code;
        write_file("CALLINFO.BBS", dos_text(lines));
        door_info = DoorInfo{};
        read_callinfo();
        EXPECT_EQ(door_info.baud, c.baud) << "code " << c.code;
    }
}

TEST_F(DropVariant, ChainTxtSecondsBecomeWholeMinutes) {
    struct Case {
        const char* seconds;
        int16_t minutes;
    } cases[] = {
        {"3599", 59}, {"7200", 120},   {"59", 0},
        {"-90", -1},  {"40000", -425},   // a signed 16-bit count: -25536 seconds
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("WWIV", "CHAIN.TXT");
        lines[15] = c.seconds;
        write_file("CHAIN.TXT", dos_text(lines));
        door_info = DoorInfo{};
        read_chain_txt();
        EXPECT_EQ(door_info.time_limit, c.minutes) << c.seconds << " seconds";
    }
}

TEST_F(DropVariant, DorinfoJoinsFirstAndLastName) {
    struct Case {
        const char* first;
        const char* last;
        const char* name;
    } cases[] = {
        {"JOHN", "SMITH", "JOHN SMITH"}, {"JOHN", "", "JOHN "},   // the blank stays
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("RBBS", "DORINFO1.DEF");
        lines[6] = c.first;
        lines[7] = c.last;
        write_file("DORINFO1.DEF", dos_text(lines));
        door_info = DoorInfo{};
        read_dorinfo();
        EXPECT_STREQ(door_info.user_name, c.name);
        EXPECT_STREQ(door_info.alias, c.name);
    }
}

TEST_F(DropVariant, WordsMatchExactly) {
    struct Case {
        const char* why;
        const char* type;
        const char* file;
        void (*read)();
        size_t line;   // 0-based
        const char* value;
        int16_t DoorInfo::*field;
        int16_t want;
    } cases[] = {
        {"TRIBBS y is not Y", "TRIBBS", "TRIBBS.SYS", read_tribbs_sys, 5, "y", &DoorInfo::graphics, 0},
        {"TRIBBS Y with a blank", "TRIBBS", "TRIBBS.SYS", read_tribbs_sys, 5, "Y ", &DoorInfo::graphics, 0},
        {"TRIBBS error correction y", "TRIBBS", "TRIBBS.SYS", read_tribbs_sys, 15, "y",
         &DoorInfo::error_correcting, 0},
        {"DOOR.SYS NG", "GAP", "DOOR.SYS", read_door_sys, 19, "NG", &DoorInfo::graphics, 0},
        {"CALLINFO MONO", "WC", "CALLINFO.BBS", read_callinfo, 5, "MONO", &DoorInfo::graphics, 0},
        {"CALLINFO a normal connection", "WC", "CALLINFO.BBS", read_callinfo, 32, "Normal Connection",
         &DoorInfo::error_correcting, 0},
        {"SFDOORS FALSE", "SF", "SFDOORS.DAT", read_sfdoors, 9, "FALSE", &DoorInfo::graphics, 0},
        {"DORINFO 2 (AVATAR) is no ANSI", "RBBS", "DORINFO1.DEF", read_dorinfo, 9, "2", &DoorInfo::graphics,
         0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines(c.type, c.file);
        lines[c.line] = c.value;
        write_file(c.file, dos_text(lines));
        door_info = DoorInfo{};
        c.read();
        EXPECT_EQ(door_info.*c.field, c.want) << c.why;
    }
}

TEST_F(DropVariant, NumbersConvertAsAtol) {
    struct Case {
        const char* line;
        int16_t level;
    } cases[] = {
        {"  25", 25}, {"+7", 7}, {"-3", -3}, {"12abc", 12}, {"abc", 0}, {"65537", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
        lines[14] = c.line;
        write_file("DOOR.SYS", dos_text(lines));
        door_info = DoorInfo{};
        read_door_sys();
        EXPECT_EQ(door_info.security_level, c.level) << "'" << c.line << "'";
    }
}

TEST_F(DropVariant, LongTextIsCutToItsField) {
    std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
    lines[9] = std::string(200, 'N');
    lines[35] = std::string(100, 'A');
    write_file("DOOR.SYS", dos_text(lines));
    // The 200-character name is one line; the alias after it is still line 36.
    read_door_sys();
    EXPECT_EQ(std::string(door_info.user_name), std::string(80, 'N'));
    EXPECT_EQ(std::string(door_info.alias), std::string(80, 'A'));
    EXPECT_STREQ(door_info.location, "London, England");
}

// A line too long for the reader is one line all the same, cut to 255
// characters, and the line after it is the next one read.
TEST_F(DropVariant, ALineOfAnyLengthIsOneLineCut) {
    std::string long_line(255, 'x');
    write_file("LINES.TXT", long_line + "\r\n" + std::string(254, 'y') + "\r\n" + std::string(300, 'z') +
                                "\n" + std::string(2000, 'w') + "\r\nlast");
    std::strcpy(set_up_file_name, "LINES.TXT");
    set_up_file = host_file_open(set_up_file_name, "r");
    ASSERT_NE(set_up_file, nullptr);
    const std::string want[] = {long_line, std::string(254, 'y'), std::string(255, 'z'),
                                std::string(255, 'w'), "last"};
    for (const std::string& w : want) EXPECT_EQ(std::string(drop_read_line()), w);
    EXPECT_EQ(fatal_output([] { drop_read_line(); }), "\xfe Error reading file: LINES.TXT!\n\a\a");
    host_file_close(set_up_file);
}

TEST_F(DropVariant, MissingOrUnopenableDropFile) {
    drop_set_directory("NODE1", 5);
    ASSERT_EQ(mkdir("node1", 0755), 0);
    EXPECT_EQ(fatal_output(read_sfdoors), "\xfe ERROR: NODE1\\SFDOORS.DAT not found!\a\a\n");
    ASSERT_EQ(mkdir("node1/SFDOORS.DAT", 0755), 0);   // there, but no file
    EXPECT_EQ(fatal_output(read_sfdoors), "\xfe ERROR opening file: NODE1\\SFDOORS.DAT!\a\a\n");
}

// ---------------------------------------------------------------- DOOR32

TEST_F(DropVariant, Door32ChoosesTheCallersLine) {
    struct Case {
        const char* why;
        const char* fixture;   // folder under fixtures/
        const char* speed;     // line 3; nullptr: the fixture's
        bool on_stdio;
        int16_t port;
        int32_t baud;
        bool line_chosen;
        HostLine line;
        int handle;
    } cases[] = {
        {"local", "DOOR32/LOCAL", nullptr, false, 0, 0, false, HostLine::stdio, -1},
        {"serial", "DOOR32/SERIAL", nullptr, false, 1, 19200, true, HostLine::serial, 5},
        {"telnet", "DOOR32", nullptr, false, 1, 115200, true, HostLine::telnet, 7},
        {"telnet without a speed", "DOOR32", "0", false, 1, 38400, true, HostLine::telnet, 7},
        {"serial at a negative speed", "DOOR32/SERIAL", "-1", false, 1, 38400, true, HostLine::serial, 5},
        {"under STDIO the handle is not used", "DOOR32", nullptr, true, 1, 115200, false, HostLine::stdio,
         -1},
    };
    for (const Case& c : cases) {
        fake::reset();
        std::vector<std::string> lines = fixture_lines(c.fixture, "DOOR32.SYS");
        if (c.speed != nullptr) lines[2] = c.speed;
        write_file("DOOR32.SYS", dos_text(lines));
        door_info = DoorInfo{};
        door_caller_on_stdio = c.on_stdio;
        read_door32_sys();
        const fake::Uart& u = fake::uart(COM1);
        EXPECT_EQ(door_info.com_port, c.port) << c.why;
        EXPECT_EQ(door_info.baud, c.baud) << c.why;
        EXPECT_EQ(u.line_chosen, c.line_chosen) << c.why;
        EXPECT_EQ(u.line, c.line) << c.why;
        EXPECT_EQ(u.handle, c.handle) << c.why;
    }
}

TEST_F(DropVariant, Door32EmulationAboveAsciiTakesAnsi) {
    struct Case {
        const char* emulation;
        int16_t graphics;
    } cases[] = {{"0", 0}, {"-1", 0}, {"4", 1}};
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("DOOR32", "DOOR32.SYS");
        lines[9] = c.emulation;
        write_file("DOOR32.SYS", dos_text(lines));
        door_info = DoorInfo{};
        read_door32_sys();
        EXPECT_EQ(door_info.graphics, c.graphics) << "emulation " << c.emulation;
    }
}

TEST_F(DropVariant, Door32Failures) {
    struct Case {
        const char* why;
        const char* comm_type;
        const char* handle;
        bool refused;   // the host finds no descriptor of that kind
        size_t lines;
        std::string message;
    } cases[] = {
        {"ten lines", "2", "7", false, 10,
         "\xfe Error reading file: DOOR32.SYS!\n\a\a\xfe Expected a DOOR32.SYS of at least 11 lines!\n"},
        {"ten lines of a local call", "0", "0", false, 10,
         "\xfe Error reading file: DOOR32.SYS!\n\a\a\xfe Expected a DOOR32.SYS of at least 11 lines!\n"},
        {"a comm type in words", "telnet", "7", false, 11,
         "\xfe Error reading file: DOOR32.SYS!\n\a\a\xfe Expected a DOOR32.SYS: a comm type on line 1 and a "
         "handle on line 2!\n"},
        {"comm type 3", "3", "7", false, 11, "\xfe ERROR: Invalid comm type in DOOR32.SYS!\a\a\n"},
        {"comm type 65538 is not 2", "65538", "7", false, 11,
         "\xfe ERROR: Invalid comm type in DOOR32.SYS!\a\a\n"},
        {"a refused serial device", "1", "5", true, 11,
         "\xfe ERROR: Comm handle 5 is not an open serial device!\a\a\n"},
        // The node on line 11 is 3: the message still shows line 2.
        {"a refused telnet socket", "2", "7", true, 11,
         "\xfe ERROR: Comm handle 7 is not a connected telnet socket!\a\a\n"},
        {"a negative handle", "2", "-3", false, 11,
         "\xfe ERROR: Comm handle -3 is not a connected telnet socket!\a\a\n"},
        {"a handle beyond int is not handle 7", "2", "4294967303", false, 11,
         "\xfe ERROR: Comm handle 4294967303 is not a connected telnet socket!\a\a\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = fixture_lines("DOOR32", "DOOR32.SYS");
        lines[0] = c.comm_type;
        lines[1] = c.handle;
        lines.resize(c.lines);
        write_file("DOOR32.SYS", dos_text(lines));
        fake::uart(COM1).refuse_line = c.refused;
        EXPECT_EQ(fatal_output(read_door32_sys), c.message) << c.why;
    }
}

// ---------------------------------------------------------------- PCBoard

class PcbVariant : public SetUpTest {
protected:
    void SetUp() override {
        SetUpTest::SetUp();
        pcboard_sys_ = read_file(fixtures_dir() + "/PCB/PCBOARD.SYS");
        users_ = read_file(fixtures_dir() + "/PCB/USERS");
        ASSERT_EQ(pcboard_sys_.size(), 128u);
        ASSERT_EQ(users_.size(), 400u);
    }
    void write() {
        write_file("PCBOARD.SYS", pcboard_sys_);
        write_file("USERS", users_);
    }
    std::string pcboard_sys_, users_;
};

TEST_F(PcbVariant, NameAreaIsStripped) {
    struct Case {
        std::string area;   // 25 bytes at offset 84
        const char* name;
    } cases[] = {
        {"KATHLEEN BOOTH           ", "KATHLEEN BOOTH"},
        {std::string(25, ' '), ""},
        {std::string("  ANDREW\0\0 BOOTH", 16) + std::string(9, ' '), "ANDREW BOOTH"},
    };
    for (const Case& c : cases) {
        pcboard_sys_.replace(84, 25, c.area);
        write();
        door_info = DoorInfo{};
        read_pcboard_sys();
        EXPECT_STREQ(door_info.user_name, c.name);
        EXPECT_STREQ(door_info.alias, c.name);
    }
}

TEST_F(PcbVariant, LocalCallAndSignedBytes) {
    pcboard_sys_.replace(18, 5, "Local");
    pcboard_sys_[125] = '0';
    pcboard_sys_[111] = '\xfe';                 // a signed byte: node -2
    pcboard_sys_.replace(109, 2, "\xff\xff");   // -1 minutes
    users_[107] = '\xc8';                       // security 200, unsigned
    pcboard_sys_[11] = 'N';
    write();
    read_pcboard_sys();
    EXPECT_EQ(door_info.baud, 0);
    EXPECT_EQ(door_info.com_port, 0);
    EXPECT_EQ(door_info.node, -2);
    EXPECT_EQ(door_info.time_limit, -1);
    EXPECT_EQ(door_info.security_level, 200);
    EXPECT_EQ(door_info.graphics, 0);
}

TEST_F(PcbVariant, FailuresNameTheFile) {
    write_file("PCBOARD.SYS", pcboard_sys_);
    EXPECT_EQ(fatal_output(read_pcboard_sys), "\xfe ERROR: USERS not found!\a\a\n");
    write_file("USERS", users_.substr(0, 399));
    EXPECT_EQ(fatal_output(read_pcboard_sys), "\xfe Error reading file: USERS!\n\a\a");
    write_file("PCBOARD.SYS", pcboard_sys_.substr(0, 127));
    EXPECT_EQ(fatal_output(read_pcboard_sys), "\xfe Error reading file: PCBOARD.SYS!\n\a\a");
}

TEST(StripBlanks, LeadingAndTrailing) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  two words  ", "two words"}, {"   ", ""}, {"", ""}, {"x", "x"}, {" x", "x"}, {"x ", "x"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        strip_blanks(buf);
        EXPECT_STREQ(buf, c.out) << "'" << c.in << "'";
    }
}

}   // namespace
