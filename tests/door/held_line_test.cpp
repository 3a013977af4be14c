// A caller who holds the line - XOFF, CTS low, a transmitter that never
// empties - holds neither the node nor the sysop: F9 and the time limit end
// the door in those waits too, and the door's end gives what is still to go
// two seconds.
#include "tests/door/terminal_fixture.h"

#include <string>

namespace {

using terminal_test::exit_report;
using terminal_test::report_at_exit;
using terminal_test::TerminalTest;

struct Hold {
    const char* name;
    bool xoff, cts, thre;
};

const Hold HOLDS[] = {
    {"held by xoff", true, true, true},
    {"cts held low", false, false, true},
    {"transmitter never empties", false, true, false},
};

class HeldLine : public TerminalTest {
protected:
    void hold(const Hold& h) {
        connect_caller();
        com_set_line_watch(door_watch_line);
        if (h.xoff) caller_types("\x13");
        fake::uart(COM1).cts = h.cts;
        fake::uart(COM1).thre = h.thre;
    }
};

TEST_F(HeldLine, SysopF9EndsTheDoorInEveryWaitOnTheLine) {
    for (const Hold& h : HOLDS) {
        SCOPED_TRACE(h.name);
        reset_door_state();
        hold(h);
        fake::at(5'000, [] { fake::push_scan(SCAN_F9); });
        EXPECT_EXIT((report_at_exit(), door_putc('x')), testing::ExitedWithCode(0), "");
        EXPECT_EQ(exit_report().ms, 5'000u);
        com_close();
    }
}

TEST_F(HeldLine, CallerHeldPastHisTimeLimitIsEndedByIt) {
    for (const Hold& h : HOLDS) {
        SCOPED_TRACE(h.name);
        reset_door_state();
        hold(h);
        door_info.time_limit = 1;
        EXPECT_EXIT((report_at_exit(), door_putc('x')), testing::ExitedWithCode(0), "");
        // The message has the two seconds of an ending, and no pause after it.
        EXPECT_GE(exit_report().ms, 60'000u);
        EXPECT_LE(exit_report().ms, 62'000u);
        EXPECT_EQ(exit_report().caller, "");
        com_close();
    }
}

// Only F9 is taken there: any other key waits for door_get_key.
TEST_F(HeldLine, OtherSysopKeysWaitUntilTheLineIsFree) {
    hold(HOLDS[0]);
    fake::at(3'000, [] { fake::push_scan(SCAN_F6); });
    fake::at(5'000, [] { caller_types("\x11"); });
    EXPECT_EQ(door_putc('x'), 'x');
    EXPECT_EQ(fake::now_ms(), 5'000u);
    EXPECT_EQ(caller_got(), "x");
    EXPECT_EQ(door_info.time_limit, 60) << "F6 is not taken in the wait";
    EXPECT_EQ(fake::keys_left(), 1u);
}

// The exit handler's colour cannot go out: the door is gone two seconds
// after its end began, without the pause.
TEST_F(HeldLine, ExitOfAHeldDoorTakesTwoSecondsAtMost) {
    for (const Hold& h : HOLDS) {
        SCOPED_TRACE(h.name);
        reset_door_state();
        hold(h);
        door_info.graphics = 1;
        fake::at(100'000, [] {});
        door_exit();
        EXPECT_LE(fake::now_ms(), 2'000u);
        EXPECT_EQ(caller_got(), "");
    }
}

}   // namespace
