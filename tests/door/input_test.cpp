#include "tests/door/terminal_fixture.h"

#include <string>
#include <vector>

namespace {

using terminal_test::exit_report;
using terminal_test::report_at_exit;
using terminal_test::TerminalTest;

constexpr uint64_t MINUTE_MS = 60'000;

const std::string YELLOW = "\x1b[0;1;33;40m";
const std::string IDLE_MESSAGE = YELLOW + "\n\rKeyboard input time has expired!\n\r";
const std::string TIME_MESSAGE = YELLOW + "\n\rSorry, your time has expired!\n\r";

class Input : public TerminalTest {};

struct KeyCase {
    const char* name;
    std::string local;    // ordinary local keys
    uint8_t local_scan;   // an extended local key, 0 none
    std::string caller;
    std::vector<KeyCode> keys;
};

const KeyCase KEY_CASES[] = {
    {"caller's byte 0 is a key", "", 0, std::string(1, '\0'), {0}},
    {"caller's byte FFh is not sign-extended", "", 0, "\xFF", {255}},
    {"caller's cursor up comes byte by byte", "", 0, "\x1b[A", {27, 91, 65}},
    {"sysop's cursor up is an extended key", "", SCAN_UP, "", {extended_key(SCAN_UP)}},
    {"a local letter is passed on", "y", 0, "", {'y'}},
    {"the local keyboard goes first", "L", 0, "c", {'L', 'c'}},
};

TEST_F(Input, KeyCodes) {
    for (const KeyCase& c : KEY_CASES) {
        fake::reset();
        connect_caller();
        fake::push_chars(c.local);
        if (c.local_scan != 0) fake::push_scan(c.local_scan);
        caller_types(c.caller);
        std::vector<KeyCode> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(door_get_key());
        EXPECT_EQ(got, c.keys) << c.name;
        com_close();
    }
}

// A caller can send any byte, the PC's extended-key prefix 0 included; none
// of it may reach the sysop's keys: no shell, no time taken or given, no
// chat, no switch of the status bar.  XON and XOFF are flow control; CR and
// LF are Enter, whose forms the caller's keys make one.
TEST_F(Input, CallerBytesAreNeverSysopKeys) {
    connect_caller();
    int shells = 0;
    fake::dos().shell = [&shells] {
        ++shells;
        return true;
    };
    std::string sent;
    for (int b = 0; b < 256; ++b) {
        if (b == 0x11 || b == 0x13 || b == '\r' || b == '\n') continue;
        sent += std::string{'\0', static_cast<char>(b), static_cast<char>(b)};
    }
    caller_types(sent);
    std::string got;
    for (size_t i = 0; i < sent.size(); ++i) {
        KeyCode key = door_get_key();
        ASSERT_LT(key, 256) << "byte " << i;
        got += static_cast<char>(key);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(shells, 0);
    EXPECT_EQ(door_info.time_limit, 60);
    EXPECT_EQ(status_help_view, 0);
    EXPECT_EQ(chat_active, 0);
}

TEST_F(Input, WaitingKeyIsTakenEvenWhenTimeIsUp) {
    connect_caller();
    door_info.time_limit = 0;
    caller_types("k");
    EXPECT_EQ(door_get_key(), 'k');
    EXPECT_EQ(fake::waits(), 0);
    EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(exit_report().caller, TIME_MESSAGE);
}

TEST_F(Input, ThreeIdleIntervalsEndTheDoor) {
    connect_caller();
    EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "");
    // Three intervals of 61 clock seconds, then the one-second pause.
    EXPECT_EQ(exit_report().ms, 3 * 61'000 + 1'000);
    EXPECT_EQ(exit_report().caller, IDLE_MESSAGE);
}

TEST_F(Input, SysopKeyRestartsTheIdleCount) {
    connect_caller();
    fake::at(150'000, [] { fake::push_scan(SCAN_HOME); });
    EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(exit_report().ms, 150'000 + 3 * 61'000 + 1'000);
    EXPECT_EQ(exit_report().caller, IDLE_MESSAGE);
}

TEST_F(Input, StatusBarFollowsAnIdleCaller) {
    fake::at(62'000, [] { fake::push_chars("x"); });
    EXPECT_EQ(door_get_key(), 'x');
    EXPECT_EQ(fake::waits(), 2) << "one wait to the end of the interval, one until the key";
    EXPECT_EQ(fake::row_text(24).substr(65, 14), "Time On  :   1");
    EXPECT_EQ(fake::row_text(25).substr(65, 14), "Time Left:  59");
}

// The minutes follow the time that has passed: midnight, a step of the
// clock and a change of daylight-saving time change nothing.
TEST_F(Input, MinutesFollowThePassingTimeWhateverTheClockSays) {
    struct Step {
        const char* name;
        uint64_t at_ms;             // since entry at 23:50:00
        int hour, minute, second;   // what the clock says then
        int time_on, time_left;
    };
    const Step STEPS[] = {
        {"entry", 0, 23, 50, 0, 0, 60},
        {"past midnight", 10 * MINUTE_MS + 59'000, 0, 0, 59, 10, 50},
        {"the clock stepped back an hour", 20 * MINUTE_MS, 23, 10, 0, 20, 40},
        {"the clock stepped on two hours", 30 * MINUTE_MS, 1, 20, 0, 30, 30},
        {"daylight-saving time falls back", 40 * MINUTE_MS, 0, 30, 0, 40, 20},
        {"the last second", 59 * MINUTE_MS + 59'999, 0, 49, 59, 59, 1},
        {"the limit", 60 * MINUTE_MS, 0, 50, 0, 60, 0},
    };
    fake::set_time_of_day(23, 50, 0);
    door_note_entry_time();
    for (const Step& step : STEPS) {
        fake::advance_ms(step.at_ms - fake::now_ms());
        fake::set_time_of_day(step.hour, step.minute, step.second);
        EXPECT_EQ(door_time_on(), step.time_on) << step.name;
        EXPECT_EQ(door_time_left(), step.time_left) << step.name;
    }
}

// A 60-minute caller whose clock steps while he idles: the call goes on,
// and the status bar shows the minutes he has been on.
TEST_F(Input, AClockStepEndsNoCall) {
    struct Case {
        const char* name;
        int hour, minute;   // what the clock says 90 s into the call, entered 01:59:00
    };
    const Case CASES[] = {
        {"back an hour", 1, 0},
        {"on two hours", 4, 0},
        {"daylight-saving time falls back at 02:00", 1, 0},
        {"the other way round midnight", 23, 0},
    };
    for (const Case& c : CASES) {
        fake::reset();
        connect_caller();
        fake::set_time_of_day(1, 59, 0);
        door_note_entry_time();
        fake::at(90'000, [c] { fake::set_time_of_day(c.hour, c.minute, 0); });
        fake::at(130'000, [] { fake::push_chars("x"); });
        EXPECT_EQ(door_get_key(), 'x') << c.name;
        EXPECT_EQ(fake::row_text(24).substr(65, 14), "Time On  :   2") << c.name;
        EXPECT_EQ(fake::row_text(25).substr(65, 14), "Time Left:  58") << c.name;
        com_close();
    }
}

TEST_F(Input, TimeLimitEndsTheDoorOnTheMinute) {
    connect_caller();
    fake::set_time_of_day(23, 50, 0);
    door_note_entry_time();
    fake::advance_ms(59 * MINUTE_MS + 59'000);   // 00:49:59
    EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "");
    // Ends at 00:50:00, not a pass earlier; then the one-second pause.
    EXPECT_EQ(exit_report().ms, 60 * MINUTE_MS + 1'000);
    EXPECT_EQ(exit_report().caller, TIME_MESSAGE);
}

TEST_F(Input, TakingTimeEndsTheDoorAtTheNextPass) {
    connect_caller();
    door_info.time_limit = 3;
    fake::push_scan(SCAN_F6);
    EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(exit_report().ms, 1'000);
    EXPECT_EQ(exit_report().caller, TIME_MESSAGE);
}

TEST_F(Input, LostCarrierEndsTheDoorSilently) {
    struct Case {
        const char* name;
        uint64_t drop_at;
    };
    for (const Case& c : {Case{"gone before the call", 0}, Case{"drops during the wait", 5'000}}) {
        fake::reset();
        connect_caller();
        fake::at(c.drop_at, [] { fake::uart(COM1).dcd = false; });
        fake::advance_ms(0);
        EXPECT_EXIT((report_at_exit(), door_get_key()), testing::ExitedWithCode(0), "") << c.name;
        EXPECT_EQ(exit_report().ms, c.drop_at) << c.name;
        EXPECT_EQ(exit_report().caller, "") << c.name;
        com_close();
    }
}

TEST_F(Input, LocalLogonNeverLooksAtThePort) {
    connect_caller();
    caller_types("z");
    fake::uart(COM1).dcd = false;
    door_info.baud = 0;
    fake::at(3'000, [] { fake::push_chars("q"); });
    EXPECT_EQ(door_get_key(), 'q');
    EXPECT_EQ(fake::now_ms(), 3'000u);
    EXPECT_TRUE(com_byte_waiting());
}

// A one-key answer takes the line end that a line-mode client sends with
// it, or that follows within half a second; an Enter that answers keeps the
// next Enter, and one that comes later is the next prompt's.
TEST_F(Input, AnswerTakesItsOwnLineEnd) {
    const struct {
        const char* name;
        std::string with;            // sent with the answer
        int later_ms;                // then a CR this long after it; -1 none
        std::vector<KeyCode> keys;   // the answer, then the next keys
    } cases[] = {
        {"CR with it", "y\r", -1, {'y', 'x'}},
        {"LF with it", "y\n", -1, {'y', 'x'}},
        {"CR LF with it", "y\r\n", -1, {'y', 'x'}},
        {"CR right after it", "y", 100, {'y', 'x'}},
        {"CR a second later is the next prompt's", "y", 1000, {'y', '\r', 'x'}},
        {"Enter as the answer keeps the next Enter", "\r\r", -1, {'\r', '\r', 'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        reset_door_state();
        connect_caller();
        caller_types(c.with);
        if (c.later_ms >= 0) fake::after(static_cast<uint64_t>(c.later_ms), [] { caller_types("\rx"); });
        else caller_types("x");
        std::vector<KeyCode> got = {door_get_answer()};
        while (got.size() < c.keys.size()) got.push_back(door_get_key());
        EXPECT_EQ(got, c.keys);
        com_close();
    }
}

}   // namespace
