#include "comm/com.h"
#include "door/door_internal.h"
#include "platform/multitasker.h"
#include "tests/door/set_up_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace set_up_test;

constexpr int COM2_IRQ = 3;   // the GAP fixture's port is COM2
// A carriage return, a character of one column in UTF-8, the cursor-position
// request; then blanks over what an 8-bit terminal showed of the character.
const std::string UTF8_PROBE = "\x1b[6n\r\xe2\xa0\xa0\x1b[6n\r   \r";

bool is_port_hardware(uint16_t port) {
    for (uint16_t base : UART_BASES) {
        if (port >= base && port < base + UART_REGISTERS) return true;
    }
    return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}

int port_hardware_writes() {
    int n = 0;
    for (const fake::PortWrite& w : fake::port_writes()) n += is_port_hardware(w.port);
    return n;
}

bool screen_blank(int first_row, int last_row, uint8_t attr) {
    for (int row = first_row; row <= last_row; ++row) {
        for (int col = 1; col <= 80; ++col) {
            if (fake::cell_char(row, col) != ' ' || fake::cell_attr(row, col) != attr) return false;
        }
    }
    return true;
}

// Written at the exit by a handler registered before door_init, so that it
// runs after door_exit: how the door left the sysop's screen and the port.
void report_after_door_exit() {
    std::printf("[screen blank %d, cursor %d,%d, port open %d, DTR %d]", screen_blank(1, 25, 7),
                fake::cursor_row(), fake::cursor_col(), com_is_open, fake::uart(COM2).mcr & MCR_DTR);
}

class DoorInit : public SetUpTest {
protected:
    void SetUp() override {
        SetUpTest::SetUp();
        com_close();   // a port a failed test left open
        fake::reset();
        status_help_view = 0;   // the bar as a door starts it, whatever Home did before
        copy_all_fixtures("node1");
    }
    void config(const std::string& type, const std::string& locked_baud = "0") {
        write_file("skrivel.cfg",
                   type + "\r\nnode1\r\nThe Rusty Modem\r\n\r\n" + locked_baud + "\r\nY\r\nN\r\n7\r\n-\r\n");
    }
    void start(std::vector<std::string> args) {
        command_line(std::move(args));
        door_init(door_argc, door_argv);
    }
};

TEST_F(DoorInit, LocalLogonOpensNoPortAndDrawsTheFirstScreen) {
    config("GAP");
    fake::dos().stdin_lines = {"Sysop Sam"};
    fake::set_time_of_day(14, 2, 5);
    start({"skrivel", "skrivel.cfg", "LOCAL"});

    EXPECT_EQ(mt_kind, MT_HOST);
    EXPECT_EQ(com_is_open, 0);
    EXPECT_EQ(port_hardware_writes(), 0);
    EXPECT_EQ(door_info.baud, 0);
    EXPECT_EQ(door_info.irq, 0) << "LOCAL converts to 0";
    EXPECT_STREQ(door_info.first_name, "Sysop");
    EXPECT_EQ(door_info.entry_hour, 14);
    EXPECT_EQ(door_info.entry_minute, 2);
    EXPECT_EQ(door_info.entry_second, 5);

    EXPECT_TRUE(screen_blank(1, 23, 7));
    EXPECT_EQ(fake::cell_attr(24, 1), 0x70) << "the status bar";
    EXPECT_NE(fake::row_text(24).find("Sysop Sam"), std::string::npos);
    EXPECT_NE(fake::row_text(25).find("(LOCAL)"), std::string::npos);
    EXPECT_EQ(fake::cursor_row(), 1);
    EXPECT_EQ(fake::cursor_col(), 1);

    uint64_t before = fake::now_ms();
    door_exit();
    EXPECT_EQ(fake::now_ms() - before, 1000u);
    EXPECT_TRUE(screen_blank(1, 25, 7));
    EXPECT_EQ(fake::cursor_row(), 1);
    EXPECT_EQ(fake::cursor_col(), 1);
    EXPECT_EQ(port_hardware_writes(), 0);
}

// A descriptor the door was started without is filled before anything else
// is opened; with STDIO the caller's two are needed, standard error is not.
TEST_F(DoorInit, StdioStartedWithoutStandardInputOrOutputIsASetUpError) {
    const struct {
        const char* why;
        unsigned closed;   // bit n: descriptor n
        const char* line;
        bool fatal;
    } cases[] = {
        {"STDIO without standard input", 0b001, "STDIO", true},
        {"STDIO without standard output", 0b010, "STDIO", true},
        {"STDIO without standard error", 0b100, "STDIO", false},
        {"a serial call without all three", 0b111, "7", false},
    };
    config("GAP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::dos().closed_std_descriptors = c.closed;
        // Ends with the set-up error's exit code either way.
        std::string out = fatal_output([&] {
            start({"skrivel", "skrivel.cfg", c.line});
            std::printf("[started]");
            std::fflush(stdout);
            std::_Exit(1);
        });
        EXPECT_EQ(out, c.fatal ? "\xfe ERROR: Standard input and output are not open for the caller!\a\a\n"
                               : "[started]");
    }
}

TEST_F(DoorInit, FirstNameIsTheFirstWord) {
    struct Case {
        const char* name;
        const char* first;
    } cases[] = {{"Cher", "Cher"}, {"Mary Ann Evans", "Mary"}, {" Leading", ""}};
    for (const Case& c : cases) {
        door_info = DoorInfo{};
        config("GAP");
        fake::dos().stdin_lines = {c.name};
        start({"skrivel", "skrivel.cfg", "LOCAL"});
        EXPECT_STREQ(door_info.first_name, c.first) << c.name;
        door_exit();
    }
}

TEST_F(DoorInit, PortProgrammedAtTheLockedSpeed) {
    struct Case {
        const char* why;
        const char* locked;
        const char* irq_arg;
        uint8_t divisor;   // of 115200
        int vector;
    } cases[] = {
        {"locked at 38400", "38400", "", 3, 0x0B},
        {"the caller's 14400", "0", "", 8, 0x0B},
        {"nonstandard IRQ 7", "0", "7", 8, 0x0F},
    };
    for (const Case& c : cases) {
        fake::reset();
        door_info = DoorInfo{};
        config("GAP", c.locked);
        std::vector<std::string> args = {"skrivel", "skrivel.cfg"};
        if (c.irq_arg[0] != '\0') args.push_back(c.irq_arg);
        start(args);

        EXPECT_EQ(door_info.baud, 14400) << c.why << ": the status bar's speed";
        EXPECT_EQ(fake::uart(COM2).dll, c.divisor) << c.why;
        EXPECT_EQ(fake::uart(COM2).dlm, 0) << c.why;
        EXPECT_EQ(fake::uart(COM2).lcr, 0x03) << c.why << ": 8 data bits, no parity, 1 stop bit";
        EXPECT_EQ(host_get_vector(c.vector), com_isr) << c.why;
        EXPECT_EQ(fake::uart(COM2).tx, UTF8_PROBE) << c.why << ": nothing else sent during start-up";

        door_exit();
        EXPECT_EQ(com_is_open, 0) << c.why;
        EXPECT_EQ(fake::uart(COM2).mcr & MCR_DTR, MCR_DTR) << c.why << ": DTR stays raised";
        EXPECT_EQ(host_get_vector(c.vector), nullptr) << c.why;
    }
}

TEST_F(DoorInit, EveryExitPutsScreenAndPortBack) {
    struct Case {
        const char* why;
        void (*end)();
    } cases[] = {
        {"the program exits", [] { std::exit(0); }},
        {"the sysop's F9",
         [] {
             fake::push_scan(0x43);
             door_get_key();
         }},
        {"the time is used up",
         [] {
             door_info.time_limit = 0;
             door_get_key();
         }},
        {"the carrier is lost",
         [] {
             fake::uart(COM2).dcd = false;
             door_get_key();
         }},
    };
    config("GAP");
    for (const Case& c : cases) {
        std::string out = exit_output(
            [&] {
                std::atexit(report_after_door_exit);
                start({"skrivel", "skrivel.cfg"});
                c.end();
            },
            0);
        EXPECT_TRUE(out.ends_with("[screen blank 1, cursor 1,1, port open 0, DTR 1]"))
            << c.why << ": " << out;
    }
}

// The last screen gets its second only while someone is there to read it.
TEST_F(DoorInit, TheExitPausesOnlyForACallerStillOnTheLine) {
    const struct {
        const char* why;
        bool carrier;
        uint64_t pause_ms;
    } cases[] = {{"the caller is on the line", true, 1000}, {"the caller has hung up", false, 0}};
    config("GAP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        start({"skrivel", "skrivel.cfg"});
        fake::uart(COM2).dcd = c.carrier;
        const uint64_t before = fake::now_ms();
        door_exit();
        EXPECT_EQ(fake::now_ms() - before, c.pause_ms);
        EXPECT_TRUE(screen_blank(1, 25, 7));
        fake::uart(COM2).dcd = true;
    }
}

TEST_F(DoorInit, InvalidIrqStopsBeforeThePort) {
    struct Case {
        const char* arg;
        bool drop_file;
        const char* message;
    } cases[] = {
        {"16", true, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n"},
        {"-1", true, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n"},
        // The drop file is read first: its error comes before the IRQ's.
        {"16", false, "\xfe ERROR: NODE1\\DOOR.SYS not found!\a\a\n"},
    };
    config("GAP");
    for (const Case& c : cases) {
        if (!c.drop_file) std::remove("node1/DOOR.SYS");
        fake::video()[0] = 'X';   // what the BBS left on the screen
        std::string out = fatal_output([&] {
            std::atexit([] {
                std::printf("[screen kept %d, port writes %d]", fake::cell_char(1, 1) == 'X',
                            port_hardware_writes());
            });
            start({"skrivel", "skrivel.cfg", c.arg});
        });
        EXPECT_EQ(out, std::string(c.message) + "[screen kept 1, port writes 0]") << c.arg;
    }
}

// The host opens the line at the port's first access and says why it could
// not; the door ends its start-up with that, before anything is hooked.
TEST_F(DoorInit, APortThatCannotBeOpenedStopsWithTheHostsReason) {
    config("GAP");
    fake::uart(COM2).line_failure = "COM2 (/dev/ttyS1): Permission denied";
    std::string out = fatal_output([&] {
        std::atexit([] { std::printf("[port writes %d]", port_hardware_writes()); });
        start({"skrivel", "skrivel.cfg"});
    });
    EXPECT_EQ(out,
              "\xfe ERROR: Unable to open COM2 (/dev/ttyS1): Permission denied!\a\a\n"
              "[port writes 0]");
}

// The GAP fixture is an ANSI caller at 14400 on COM2.
// The terminal is asked the ANSI question and the UTF-8 one at once; the
// UTF-8 answer is awaited twice as long as the ANSI answer took, a second
// at least.
TEST_F(DoorInit, AnAnsiCallersTerminalIsAskedWhetherItReadsUtf8) {
    struct Answer {
        uint64_t at_ms;
        std::string bytes;
    };
    struct Case {
        const char* why;
        std::vector<std::string> options;
        const char* locked;
        std::vector<Answer> answers;   // what the terminal sends, and when
        std::string sent;
        HostCharset charset;
        uint64_t waited_at_most;   // ms of start-up
        std::string keys = "";     // what the door reads after it
    } cases[] = {
        {"a UTF-8 terminal", {}, "0", {{50, "\x1b[5;1R\x1b[5;2R"}}, UTF8_PROBE, HostCharset::utf8, 200},
        {"an 8-bit terminal", {}, "0", {{50, "\x1b[5;1R\x1b[5;4R"}}, UTF8_PROBE, HostCharset::cp437, 200},
        {"a report after a stray key",
         {},
         "0",
         {{50, "x\x1b[12;1R\x1b[12;2R"}},
         UTF8_PROBE,
         HostCharset::utf8,
         200,
         "x"},
        {"keys typed on both sides",
         {},
         "0",
         {{50, "ab\x1b[12;1R\x1b[12;2Rcd"}},
         UTF8_PROBE,
         HostCharset::utf8,
         200,
         "abcd"},
        {"both answers 1.2 s late",
         {},
         "0",
         {{1200, "\x1b[5;1R\x1b[5;2R"}},
         UTF8_PROBE,
         HostCharset::utf8,
         1300},
        {"the second answer within twice the first's time",
         {},
         "0",
         {{800, "\x1b[5;1R"}, {1500, "\x1b[5;2R"}},
         UTF8_PROBE,
         HostCharset::utf8,
         1600},
        {"the second answer a second after a quick first",
         {},
         "0",
         {{50, "\x1b[5;1R"}, {900, "\x1b[5;2R"}},
         UTF8_PROBE,
         HostCharset::utf8,
         1000},
        // Woken by the first answer, the wait counts the rest in whole ticks.
        {"only the ANSI question answered waits a second",
         {},
         "0",
         {{50, "\x1b[5;1R"}},
         UTF8_PROBE,
         HostCharset::cp437,
         1055},
        // Woken by what is no answer, the wait counts the rest in whole ticks.
        {"a report with no column is no answer",
         {},
         "0",
         {{50, "\x1b[2R"}},
         UTF8_PROBE,
         HostCharset::cp437,
         3100},
        {"no answer waits as the ANSI question does", {}, "0", {}, UTF8_PROBE, HostCharset::cp437, 3100},
        {"below 2400 bit/s twice that", {}, "1200", {}, UTF8_PROBE, HostCharset::cp437, 6100},
        {"forced code page 437", {"--charset=cp437"}, "0", {{50, "\x1b[5;2R"}}, "", HostCharset::cp437, 200},
        {"forced UTF-8", {"--charset=UTF-8"}, "0", {{50, "\x1b[5;4R"}}, "", HostCharset::utf8, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake::reset();
        door_info = DoorInfo{};
        config("GAP", c.locked);
        std::vector<std::string> args = {"skrivel"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("skrivel.cfg");
        for (const Answer& a : c.answers) {
            const std::string bytes = a.bytes;
            fake::after(a.at_ms, [bytes] { fake::caller_sends(COM2, COM2_IRQ, bytes); });
        }
        start(args);

        EXPECT_EQ(fake::uart(COM2).tx, c.sent);
        EXPECT_EQ(fake::dos().caller_charset, c.charset);
        EXPECT_LE(fake::now_ms(), c.waited_at_most);
        std::string keys;
        for (int key; (key = com_get_key()) >= 0;) keys += static_cast<char>(key);
        EXPECT_EQ(keys, c.keys) << "nothing of the report reaches the door, every key does";
        door_exit();
    }
}

TEST_F(DoorInit, NobodyIsAskedOnALocalLogon) {
    config("GAP");
    fake::dos().stdin_lines = {"Sysop Sam"};
    start({"skrivel", "skrivel.cfg", "LOCAL"});
    EXPECT_EQ(fake::dos().charset_calls, 0);
    EXPECT_EQ(fake::now_ms(), 0u);
    door_exit();
}

TEST_F(DoorInit, StdioStartIsRemoteOnPortOne) {
    // A DOOR.SYS of a local call; STDIO converts to IRQ 0, not an invalid one.
    std::vector<std::string> lines = fixture_lines("GAP", "DOOR.SYS");
    lines[0] = "COM0:";
    write_file("node1/DOOR.SYS", dos_text(lines));
    config("GAP");
    start({"skrivel", "skrivel.cfg", "STDIO"});

    EXPECT_TRUE(fake::dos().stdio_is_caller);
    EXPECT_EQ(door_info.irq, 0);
    EXPECT_EQ(com_is_open, 1);
    EXPECT_EQ(com_base, COM1);
    EXPECT_TRUE(fake::uart(COM1).line_chosen);
    EXPECT_EQ(fake::uart(COM1).line, HostLine::stdio);
    EXPECT_EQ(fake::uart(COM1).dll, 3) << "programmed at 38400";
    EXPECT_NE(fake::row_text(25).find("(38400)"), std::string::npos) << "the status bar's speed";
    door_exit();
}

}   // namespace
