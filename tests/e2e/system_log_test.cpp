// What the door writes to the system log, read from a listener that stands
// in for /dev/log in the door's own mount namespace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/door_run.h"
#include "tests/support/syslog_listener.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const F9 = "\x1b[20~";   // as xterm sends it

#define SKIP_WITHOUT_LISTENER()                                \
    do {                                                       \
        const std::string why = SyslogListener::unavailable(); \
        if (!why.empty()) GTEST_SKIP() << why;                 \
    } while (0)

// <11> is user.err: the console's message, without its marker and bells,
// naming each path as the sysop wrote it where the console upper-cases it.
TEST(SystemLog, SetUpErrorsNameThePathAsWritten) {
    SKIP_WITHOUT_LISTENER();
    // clang-format off
    const struct {
        std::vector<std::string> options;
        std::string config_name;
        std::string line2;
        const char* console;
        const char* logged;
        int port = 0;   // a DOOR.SYS naming COMn, a port with no device behind it here
    } cases[] = {
        {{}, "Node1.cfg", "drop", "\xfe ERROR: Unable to open file: NODE1.CFG!\a\a\n",
         "ERROR: Unable to open file: Node1.cfg!"},
        {{}, "skrivel.cfg", "nodes/Node7", "\xfe ERROR: NODES/NODE7\\DOOR.SYS not found!\a\a\n",
         "ERROR: nodes/Node7/DOOR.SYS not found!"},
        {{"--drop-dir=C:\\Sbbs\\Node2"}, "skrivel.cfg", "drop",
         "\xfe ERROR: C:\\SBBS\\NODE2\\DOOR.SYS not found!\a\a\n", "ERROR: C:\\Sbbs\\Node2\\DOOR.SYS not found!"},
        {{"--drop-file=nodes/node1/Door.Sys"}, "skrivel.cfg", "drop",
         "\xfe ERROR: NODES/NODE1/DOOR.SYS not found!\a\a\n", "ERROR: nodes/node1/Door.Sys not found!"},
        {{"--frobnicate"}, "skrivel.cfg", "drop", "", "unknown option: --frobnicate"},
        {{}, "skrivel.cfg", "drop",
         "\xfe ERROR: Unable to open COM2 (/dev/ttyS1): No such file or directory!\a\a\n",
         "ERROR: Unable to open COM2 (/dev/ttyS1): No such file or directory!", 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        Scratch node;
        SyslogListener log;
        DoorSetup setup;
        setup.options = c.options;
        if (c.config_name != "skrivel.cfg") setup.config = {};   // the file is not there
        setup.config_name = c.config_name;
        if (!setup.config.empty()) setup.config[1] = c.line2;
        setup.write_drop = c.port != 0;
        Caller on_port = setup.caller;
        on_port.port = c.port;
        setup.drops = {door_sys(on_port)};
        setup.capture_stdout = true;
        setup.dev_dir = log.dev_dir();
        Door door(node, setup);
        EXPECT_NE(door.wait_exit(), 0);
        EXPECT_EQ(door.stdout_bytes, c.console);
        ASSERT_TRUE(log.wait_for(c.logged))
            << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
        const std::string& line = log.messages().back();
        EXPECT_EQ(line.rfind("<11>", 0), 0u) << line;
        EXPECT_NE(line.find("skrivel["), std::string::npos) << line;
        EXPECT_EQ(line.find_first_of("\a\n\xfe"), std::string::npos) << line;
    }
}

// <13> is user.notice.
TEST(SystemLog, EachCallEndsWithALineSayingWhoHowLongHowAndWhetherItSaved) {
    SKIP_WITHOUT_LISTENER();
    enum class End { post, hang_up, sysop_f9 };
    const struct {
        End end;
        const char* logged;
    } cases[] = {
        {End::post, ", the caller left, OneLiner saved"},
        {End::hang_up, ", carrier lost, no OneLiner saved"},
        {End::sysop_f9, ", the sysop ended it (F9), no OneLiner saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        Scratch node;
        SyslogListener log;
        DoorSetup setup;
        setup.sysop_terminal = true;
        setup.dev_dir = log.dev_dir();
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        if (c.end == End::post) {
            ASSERT_EQ(post_oneliner(door, "Logged"), "") << door.line_bytes;
        }
        if (c.end == End::hang_up) door.hang_up();
        if (c.end == End::sysop_f9) door.send_sysop(F9);
        EXPECT_EQ(door.wait_exit(), 0);
        ASSERT_TRUE(log.wait_for("End of call: JOHN DOE, node 1, 19200 bps, 0 min "))
            << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
        const std::string& line = log.messages().back();
        EXPECT_EQ(line.rfind("<13>", 0), 0u) << line;
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    }
}

// A failed save is logged with its reason, and the call's end says that
// nothing was saved.
TEST(SystemLog, AFailedSaveIsLoggedWithItsReason) {
    SKIP_WITHOUT_LISTENER();
    Scratch node;
    SyslogListener log;
    node.write("skrivel.dat", wall_file({"already there"}));
    DoorSetup setup;
    setup.dev_dir = log.dev_dir();
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    ASSERT_EQ(chmod(node.at("skrivel.dat").c_str(), 0444), 0);
    ASSERT_EQ(post_oneliner(door, "not to be kept"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    ASSERT_TRUE(log.wait_for("ERROR: The OneLiner of JOHN DOE could not be stored in skrivel.dat: "))
        << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
    EXPECT_TRUE(log.wait_for("no OneLiner saved"));
    for (const std::string& line : log.messages()) {
        if (line.find("could not be stored") != std::string::npos) {
            EXPECT_EQ(line.rfind("<11>", 0), 0u) << line;
        }
    }
}

// A log daemon that reads nothing (a stalled journal, its queue full) and
// none at all: the call goes on to its end, a set-up error ends the door
// at once, and SIGTERM ends a call as ever.
TEST(SystemLog, AStalledOrMissingLogHoldsNothing) {
    SKIP_WITHOUT_LISTENER();
    for (bool stalled : {true, false}) {
        SCOPED_TRACE(stalled ? "a stalled log" : "no log at all");
        Scratch node;
        SyslogListener log;
        if (stalled) log.stall();
        else ASSERT_EQ(unlink((log.dev_dir() + "/log").c_str()), 0);
        DoorSetup setup;
        setup.dev_dir = log.dev_dir();
        {
            Door door(node, setup);
            ASSERT_EQ(post_oneliner(door, "logged or not"), "") << door.line_bytes;
            EXPECT_EQ(door.wait_exit(), 0);
        }
        {
            DoorSetup broken = setup;
            broken.config = {};   // a configuration file that is not there: a set-up error
            broken.config_name = "missing.cfg";
            Door door(node, broken);
            EXPECT_EQ(door.wait_exit(), 1);
        }
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        door.signal(SIGTERM);
        EXPECT_EQ(door.wait_exit(3000), 0);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), (std::vector<std::string>{"logged or not"}));
    }
}

}   // namespace
