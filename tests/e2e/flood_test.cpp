// A caller who floods the line at the editor (a paste far longer than a
// OneLiner, a bot) costs the node little processor time, and the door still
// hears him: Enter after the flood ends the line as the editor kept it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/support/door_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const EDITOR = "Hit [ENTER] When Done.";
const char* const PREVIEW = "Your OneLiner Would Look Like This:";
const char* const CHOICE = ">bort ?";
constexpr int FLOOD_MS = 8000;
// The door's share of the elapsed time at most: a door that kept pace with
// the flood byte by byte took all of a core.
constexpr double MOST_PROCESSOR_SHARE = 0.15;

// The processor time a process has used, user and system, in seconds.
double processor_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold blanks, in brackets.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A caller with five minutes left.
DoorSetup on_line(DoorLine line) {
    DoorSetup setup;
    setup.caller.minutes = 5;
    if (line == DoorLine::telnet) {
        setup.config[0] = "DOOR32";
        setup.line = line;
        setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
    }
    return setup;
}

const struct {
    const char* what;
    DoorLine line;
} LINES[] = {{"a pseudo-terminal", DoorLine::com_port}, {"a telnet socket", DoorLine::telnet}};

std::string pasted_text() {
    std::string paste;
    while (paste.size() < 4096) paste += "All work and no play makes Jack a dull boy. ";
    return paste;
}

bool at_the_editor(Door& door) {
    if (!door.wait_for("Add A OneLiner (y/N) ?")) return false;
    door.send("y");
    return door.wait_for(EDITOR);
}

// The caller pastes as fast as the line takes it, for ms or until the door
// has ended; the bytes the line took.
size_t flood(Door& door, const std::string& paste, int ms) {
    size_t sent = 0;
    for (const auto start = Clock::now();
         Clock::now() - start < std::chrono::milliseconds(ms) && door.running();) {
        sent += door.send_now(paste);
        door.pump(1);
    }
    return sent;
}

std::string tail(const std::string& bytes) {
    return bytes.substr(bytes.size() > 300 ? bytes.size() - 300 : 0);
}

TEST(Flood, AFloodedEditorCostsLittleAndEnterAfterItGivesThePreview) {
    const std::string paste = pasted_text();
    for (const auto& l : LINES) {
        SCOPED_TRACE(l.what);
        Scratch node;
        Door door(node, on_line(l.line));
        ASSERT_TRUE(at_the_editor(door)) << tail(door.line_bytes);

        const double used_before = processor_seconds(door.pid());
        const auto start = Clock::now();
        const size_t sent = flood(door, paste, FLOOD_MS);
        const double used = processor_seconds(door.pid()) - used_before;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LE(used, MOST_PROCESSOR_SHARE * elapsed)
            << used << " s of processor time in " << elapsed << " s, flooded with " << sent << " bytes";
        EXPECT_GT(sent, size_t{1} << 20) << "the flood was held back";

        door.send("\r");
        ASSERT_TRUE(door.wait_for(CHOICE, 10000)) << tail(door.line_bytes);
        EXPECT_TRUE(door.caller.contains(PREVIEW));
        // The line keeps what the editor took first, to its 76 characters.
        EXPECT_TRUE(door.caller.contains("\"" + paste.substr(0, 76) + "\""));
        door.send("a");
        ASSERT_TRUE(door.wait_for("Are You Sure (Y/n) ?"));
        door.send("y");
        EXPECT_EQ(door.wait_exit(10000), 0);
    }
}

// While the flood goes on, the door still hears the time limit (the sysop
// takes the caller's last five minutes with F6), the sysop's F9, the BBS's
// SIGTERM and the caller's hang-up.
TEST(Flood, TheTimeLimitF9ASignalAndAHangUpEndAFloodedDoor) {
    enum class End { time_limit, f9, sigterm, hang_up };
    const struct {
        const char* what;
        End end;
    } ends[] = {{"the time limit", End::time_limit},
                {"F9", End::f9},
                {"SIGTERM", End::sigterm},
                {"a hang-up", End::hang_up}};
    const std::string paste = pasted_text();
    for (const auto& l : LINES) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(l.what) + ", " + e.what);
            Scratch node;
            DoorSetup setup = on_line(l.line);
            setup.sysop_terminal = true;
            Door door(node, setup);
            ASSERT_TRUE(at_the_editor(door)) << tail(door.line_bytes);
            flood(door, paste, 1000);
            switch (e.end) {
            case End::time_limit: door.send_sysop("\x1b[17~"); break;
            case End::f9: door.send_sysop("\x1b[20~"); break;
            case End::sigterm: door.signal(SIGTERM); break;
            case End::hang_up: door.hang_up(); break;
            }
            flood(door, paste, 5000);
            EXPECT_EQ(door.wait_exit(), 0);
            if (e.end == End::time_limit) {
                EXPECT_TRUE(door.caller.contains("Sorry, your time has expired!"));
            }
        }
    }
}

}   // namespace
