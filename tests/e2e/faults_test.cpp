// The door under the faults of a real line and a real node: the caller
// hanging up anywhere, signals from the BBS, a caller holding the line with
// XOFF, the door killed in the middle of a save, files it may not write.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

#include "tests/support/door_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const MENU = "Add A OneLiner (y/N) ?";
const std::vector<std::string> OLD_WALL = {"one", "two", "three"};

struct Step {
    const char* keys;   // sent once the text before has shown
    const char* wait;
};

// From the start to each prompt where the door waits for the caller.
const struct {
    const char* name;
    std::vector<Step> steps;
} PROMPTS[] = {
    {"view question", {{"", "View OneLiners (Y/n) ?"}}},
    {"menu", {{"", "View OneLiners (Y/n) ?"}, {"\r", MENU}}},
    {"editor", {{"", "View OneLiners (Y/n) ?"}, {"\r", MENU}, {"y", "->"}, {"half a line", "half a line"}}},
    {"choice question",
     {{"", "View OneLiners (Y/n) ?"}, {"\r", MENU}, {"y", "->"}, {"whole line\r", ">bort ?"}}},
    {"abort question",
     {{"", "View OneLiners (Y/n) ?"},
      {"\r", MENU},
      {"y", "->"},
      {"whole line\r", ">bort ?"},
      {"a", "Are You Sure (Y/n) ?"}}},
};

DoorSetup asking_setup() {
    DoorSetup setup;
    setup.config[6] = "Y";   // the view question
    setup.sysop_terminal = true;
    return setup;
}

bool reach(Door& door, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        door.send(s.keys);
        if (!door.wait_for(s.wait)) return false;
    }
    return true;
}

int ms_since(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The door waits a second on its way out before it closes the port; a door
// that noticed the end at once is gone well before this.
constexpr int PROMPT_EXIT_MS = 2500;

TEST(HangUp, AtEveryPromptTheDoorEndsCleanlyAndSavesNothing) {
    for (const auto& p : PROMPTS) {
        SCOPED_TRACE(p.name);
        Scratch node;
        node.write("skrivel.dat", wall_file(OLD_WALL));
        Door door(node, asking_setup());
        ASSERT_TRUE(reach(door, p.steps)) << door.line_bytes;
        const auto start = Clock::now();
        door.hang_up();
        EXPECT_EQ(door.wait_exit(PROMPT_EXIT_MS + 2000), 0);
        EXPECT_LT(ms_since(start), PROMPT_EXIT_MS);
        EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
        EXPECT_FALSE(node.exists("skrivel.log"));
        EXPECT_TRUE(sysop_terminal_restored(door)) << "the sysop's terminal was not given back";
    }
}

// The BBS ends the door with a signal (a node shut down, the sysop's own
// terminal closed): the same ordinary end, the port left with DTR raised.
TEST(Signals, TermHupAndIntAtAPromptEndTheDoorCleanly) {
    const struct {
        const char* name;
        int sig;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.write("skrivel.dat", wall_file(OLD_WALL));
        Door door(node, asking_setup());
        ASSERT_TRUE(reach(door, PROMPTS[3].steps)) << door.line_bytes;
        ASSERT_TRUE(door.wait_for_sysop(">bort ?"));
        const auto start = Clock::now();
        door.signal(c.sig);
        EXPECT_EQ(door.wait_exit(PROMPT_EXIT_MS + 2000), 0);
        EXPECT_LT(ms_since(start), PROMPT_EXIT_MS);
        EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
        EXPECT_FALSE(door.line_settings().c_cflag & HUPCL) << "closing the port would drop DTR";
        EXPECT_TRUE(sysop_terminal_restored(door)) << "the sysop's terminal was not given back";
    }
}

// A BBS that gives the door the caller on standard input and output tells
// it of the caller's hang-up with SIGHUP: nobody is left to read a last
// screen, so the door is gone at once, as on a line that closed.
TEST(Signals, HupOnStandardInputAndOutputIsAHangUp) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    DoorSetup setup;
    setup.line = DoorLine::stdio;
    setup.args = {"STDIO"};
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.send("y");
    ASSERT_TRUE(door.wait_for("->")) << door.line_bytes;
    door.send("half a li");
    ASSERT_TRUE(door.wait_for("half a li")) << door.line_bytes;
    const auto start = Clock::now();
    door.signal(SIGHUP);
    door.send("ne\r");
    EXPECT_EQ(door.wait_exit(2000), 0);
    EXPECT_LT(ms_since(start), 200);
    EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
    EXPECT_FALSE(node.exists("skrivel.log"));
}

TEST(FlowControl, CallerWhoSendsXoffAndHangsUpDoesNotHoldTheDoor) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    DoorSetup setup = asking_setup();
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for("View OneLiners (Y/n) ?")) << door.line_bytes;
    // Enter asks for the wall; XOFF right behind it stops the line.
    door.send("\r\x13");
    door.pump(300);
    EXPECT_FALSE(door.caller.contains(MENU)) << "XOFF did not stop the output";
    const auto start = Clock::now();
    door.hang_up();
    EXPECT_EQ(door.wait_exit(PROMPT_EXIT_MS + 2000), 0);
    EXPECT_LT(ms_since(start), PROMPT_EXIT_MS);
    EXPECT_TRUE(sysop_terminal_restored(door));
}

// The node is shut down in the middle of a save: what is left is the old
// wall or the new one, never a mix or a cut file.
TEST(KilledDuringSave, DataFileIsEitherTheOldWallOrTheNew) {
    Scratch node;
    const std::string old_wall = wall_file(OLD_WALL);
    const std::string new_wall = wall_file({"one", "two", "three", "the new one"});
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_us(0, 1500);
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 40; ++round) {
        node.write("skrivel.dat", old_wall);
        Door door(node);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        door.send("y");
        ASSERT_TRUE(door.wait_for("->"));
        door.send("the new one\r");
        ASSERT_TRUE(door.wait_for(">bort ?"));
        const int delay = delay_us(random);
        door.send("s");
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        door.signal(SIGKILL);
        EXPECT_EQ(door.wait_exit(), 128 + SIGKILL);
        const std::string left = node.read("skrivel.dat");
        ASSERT_TRUE(left == old_wall || left == new_wall)
            << "killed " << delay << " us after S, left: " << testing::PrintToString(left);
        (left == old_wall ? old_seen : new_seen)++;
    }
    RecordProperty("old_walls", old_seen);
    RecordProperty("new_walls", new_seen);
    // Nothing a killed door held (a lock, a half-written file) stops the
    // next one from saving, and that save takes away what they left.
    node.write("skrivel.dat", old_wall);
    Door door(node);
    ASSERT_EQ(post_oneliner(door, "the new one"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(node.read("skrivel.dat"), new_wall);
    for (const auto& e : std::filesystem::directory_iterator(node.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("skrivel.dat.")) << e.path() << " was left";
}

// The sysop has made the wall read-only: the caller, who has read
// "OneLiner Saved." as the door always says, is told on the next line that
// it was not stored, and the wall stays as it was.
TEST(ReadOnly, SaveOntoAReadOnlyFileOrDirectoryLeavesTheWallWhole) {
    const struct {
        const char* name;
        const char* file;
        mode_t mode;
    } cases[] = {
        {"data file 0444", "skrivel.dat", 0444},
        {"directory 0555", ".", 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.write("skrivel.dat", wall_file(OLD_WALL));
        Door door(node);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        ASSERT_EQ(chmod(node.at(c.file).c_str(), c.mode), 0);
        ASSERT_EQ(post_oneliner(door, "not to be kept"), "") << door.line_bytes;
        EXPECT_TRUE(door.caller.contains("OneLiner Saved."));
        EXPECT_TRUE(door.caller.contains("Sorry, Your OneLiner Could Not Be Stored!"));
        EXPECT_EQ(door.wait_exit(), 0);
        chmod(node.path().c_str(), 0755);
        EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
    }
}

}   // namespace
