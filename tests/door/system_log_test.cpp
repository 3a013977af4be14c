#include "door/door_internal.h"
#include "tests/door/set_up_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace set_up_test;

using SystemLog = SetUpTest;

TEST_F(SystemLog, ErrorsLoseTheConsolesMarkerAndTakeTheirName) {
    const struct {
        const char* format;
        const char* arg;
        const char* logged;
    } cases[] = {
        {"\xfe ERROR: %s not found!\a\a\n", "drop/Node1/DOOR.SYS",
         "ERROR: drop/Node1/DOOR.SYS not found!\a\a\n"},
        {"\xfe Error reading file: %s!\n\a\a", "a.cfg", "Error reading file: a.cfg!\n\a\a"},
        {"\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n", nullptr, "ERROR: Invalid Nonstandard IRQ!\a\a\n"},
        {"%s", "unknown option: --x", "unknown option: --x"},
        {"no %s here", nullptr, "no %s here"},
        // A message of two lines is one line of the log, without either marker.
        {"\xfe Error reading file: %s!\n\a\a\xfe Expected a DOOR.SYS of at least 36 lines!\n", "d/door.sys",
         "Error reading file: d/door.sys!\n\a\a Expected a DOOR.SYS of at least 36 lines!\n"},
        {"\xfe %s", "a \xfe in the name", "a \xfe in the name"},
    };
    for (const auto& c : cases) {
        fake::dos().syslog.clear();
        door_log_error(c.format, c.arg);
        ASSERT_EQ(fake::dos().syslog.size(), 1u) << c.format;
        EXPECT_EQ(fake::dos().syslog[0], std::string("error: ") + c.logged);
    }
}

// Each case in a process of its own: what a call noted stays for its end.
TEST_F(SystemLog, TheEndOfACallSaysWhoHowLongHowItEndedAndWhetherItSaved) {
    const struct {
        DoorEnd how;
        int32_t baud;
        bool saved;
        int seconds;
        const char* line;
    } cases[] = {
        {DoorEnd::goodbye, 19200, true, 125,
         "notice: End of call: Ada Lovelace, node 3, 19200 bps, 2 min 05 s, the caller left, OneLiner saved"},
        {DoorEnd::sysop, 0, false, 59,
         "notice: End of call: Ada Lovelace, node 3, local, 0 min 59 s, the sysop ended it (F9), no OneLiner "
         "saved"},
        {DoorEnd::idle, 2400, false, 183, "idle too long, no OneLiner saved"},
        {DoorEnd::time_limit, 2400, true, 3600, "60 min 00 s, time used up, OneLiner saved"},
        {DoorEnd::carrier, 2400, false, 1, "carrier lost"},
        // Nobody named the end: with a caller on the line whose carrier is
        // gone (no port open here) it was the carrier, at the console a signal.
        {DoorEnd::stopped, 2400, false, 1, "carrier lost"},
        {DoorEnd::stopped, 0, false, 1, "stopped by a signal"},
    };
    for (const auto& c : cases) {
        const std::string logged = exit_output(
            [&] {
                std::strcpy(door_info.user_name, "Ada Lovelace");
                door_info.node = 3;
                door_info.baud = c.baud;
                fake::set_time_of_day(23, 59, 0);   // across midnight
                door_note_entry_time();
                fake::advance_ms(static_cast<uint64_t>(c.seconds) * 1000);
                door_set_end(c.how);
                if (c.saved) door_note_saved();
                door_log_call_end();
                std::fputs(fake::dos().syslog.back().c_str(), stdout);
                std::exit(0);
            },
            0);
        EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
    }
}

}   // namespace
