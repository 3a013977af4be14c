// A caller who holds the line - with XOFF, or by no longer reading what the
// door sends - holds neither the node nor the sysop: the BBS's signals and
// the sysop's F9 end the door all the same, within the two seconds its end
// gives what is still to go, and the line and the sysop's terminal are put
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "tests/support/door_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const CHOICE = ">bort ?";
const char* const F9 = "\x1b[20~";   // as xterm sends it
constexpr int END_WITHIN_MS = 3000;
// A door that is not held sends its last colour at once and pauses a second.
constexpr int HELD_AT_LEAST_MS = 1500;

enum class Hold { xoff, not_reading_pty, not_reading_telnet };
enum class End { sigterm, sighup, f9 };

DoorSetup setup_for(Hold hold) {
    DoorSetup setup;
    setup.sysop_terminal = true;
    if (hold == Hold::not_reading_telnet) {
        setup.config[0] = "DOOR32";
        setup.line = DoorLine::telnet;
        setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
    }
    return setup;
}

// At the menu: a key that makes the door write, and XOFF right behind it
// (a key after XOFF would end it).  Or at the posting choice, the caller stops reading and asks for the colour list
// again and again, far more than the line holds.
bool hold_the_line(Door& door, Hold hold) {
    if (!door.wait_for(MENU) || !door.wait_for_sysop(MENU)) return false;
    if (hold == Hold::xoff) {
        door.send("y\x13");
        door.pump(300);
        return !door.caller.contains("->");
    }
    door.send("y");
    if (!door.wait_for("->")) return false;
    door.send("a line\r");
    if (!door.wait_for(CHOICE)) return false;
    door.caller_stops_reading();
    door.send(std::string(2000, 'L'));
    door.pump(500);
    return door.running();
}

void end_the_door(Door& door, End end) {
    switch (end) {
    case End::sigterm: door.signal(SIGTERM); break;
    case End::sighup: door.signal(SIGHUP); break;
    case End::f9: door.send_sysop(F9); break;
    }
}

TEST(HeldLine, SignalsAndF9EndTheDoorWithinThreeSecondsAndPutEverythingBack) {
    const struct {
        const char* hold_name;
        Hold hold;
    } holds[] = {
        {"XOFF held", Hold::xoff},
        {"not reading on a pseudo-terminal", Hold::not_reading_pty},
        {"not reading on a telnet socket", Hold::not_reading_telnet},
    };
    const struct {
        const char* end_name;
        End end;
    } ends[] = {{"SIGTERM", End::sigterm}, {"SIGHUP", End::sighup}, {"F9", End::f9}};
    for (const auto& h : holds) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(h.hold_name) + ", " + e.end_name);
            Scratch node;
            Door door(node, setup_for(h.hold));
            ASSERT_TRUE(hold_the_line(door, h.hold)) << testing::PrintToString(
                door.line_bytes.substr(door.line_bytes.size() > 300 ? door.line_bytes.size() - 300 : 0));
            const auto start = Clock::now();
            end_the_door(door, e.end);
            EXPECT_EQ(door.wait_exit(END_WITHIN_MS + 2000), 0);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            EXPECT_LT(ms, END_WITHIN_MS);
            EXPECT_GT(ms, HELD_AT_LEAST_MS) << "the door was not held";
            EXPECT_TRUE(sysop_terminal_restored(door)) << "the sysop's terminal was not given back";
            if (h.hold != Hold::not_reading_telnet) {
                EXPECT_FALSE(door.line_settings().c_cflag & HUPCL) << "closing the port would drop DTR";
            }
        }
    }
}

}   // namespace
