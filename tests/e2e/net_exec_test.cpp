// skrivel.net's exec, run by the built door: after a save, once the door
// has ended, detached, with nothing of the caller; one at a time; never from
// a file or directory that others may write, and never by skrivel-wall.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/door_run.h"
#include "tests/support/net_settings.h"
#include "tests/support/syslog_listener.h"

namespace {

const std::string WALL_TOOL = SKRIVEL_WALL_BINARY;

// The command: notes what it was started with in ran.txt, one line a fact,
// says a word on its output and takes `seconds` to end.
std::string recorder(int seconds) {
    return "#!/bin/sh\n"
           "{\n"
           "  echo \"start $(date +%s.%N)\"\n"
           "  echo \"args $*\"\n"
           "  echo \"session $(cut -d' ' -f6 /proc/$$/stat) parent $(cut -d' ' -f4 /proc/$$/stat)\"\n"
           "  echo \"stdin $(readlink /proc/$$/fd/0)\"\n"
           "  for fd in /proc/$$/fd/*; do echo \"fd $(readlink $fd)\"; done\n"
           "  tr '\\0' '\\n' < /proc/$$/environ | sed 's/^/env /'\n"
           "} >> ran.txt\n"
           "echo said by the command\n"
           "sleep " +
           std::to_string(seconds) +
           "\n"
           "echo \"end $(date +%s.%N)\" >> ran.txt\n";
}

void set_up(const Scratch& dir, int seconds) {
    dir.make_dir("out");
    dir.make_dir("msgs");
    dir.write("bin/record", recorder(seconds));
    chmod(dir.at("bin/record").c_str(), 0755);
    dir.write("skrivel.net", NET_SETTINGS + "exec " + dir.at("bin/record") + " one  'two three' $HOME\n");
    chmod(dir.at("skrivel.net").c_str(), 0600);
}

std::vector<std::string> facts(const Scratch& dir, const std::string& kind) {
    std::istringstream in(dir.read("ran.txt"));
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(kind + " ")) found.push_back(line.substr(kind.size() + 1));
    return found;
}

bool ran_ends(const Scratch& dir, size_t runs, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (facts(dir, "end").size() >= runs) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(NetExec, RunsOnceTheDoorHasEndedDetachedWithNothingOfTheCaller) {
    Scratch dir;
    set_up(dir, 0);
    DoorSetup setup;
    setup.env = {"SECRET_OF_THE_BBS=caller data"};
    setup.caller.name = "EVE $(touch pwned)";
    {
        Door door(dir, setup);
        ASSERT_EQ(post_oneliner(door, "a OneLiner"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(dir.exists("ran.txt")) << "the command started while the door still ran";
        ASSERT_EQ(door.wait_exit(), 0);
    }
    ASSERT_TRUE(ran_ends(dir, 1, 5000));
    EXPECT_EQ(facts(dir, "args"), std::vector<std::string>{"one 'two three' $HOME"});
    EXPECT_EQ(facts(dir, "stdin"), std::vector<std::string>{"/dev/null"});
    EXPECT_EQ(facts(dir, "env"),
              std::vector<std::string>{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"});
    // In a session of its own, led by the one that started it: not the door's.
    std::istringstream session(facts(dir, "session").at(0));
    std::string word;
    pid_t sid = 0, parent = 0;
    session >> sid >> word >> parent;
    EXPECT_EQ(sid, parent);
    EXPECT_NE(sid, getsid(0));
    for (const std::string& fd : facts(dir, "fd")) {
        EXPECT_EQ(fd.find("/dev/pts"), std::string::npos) << "the caller's line: " << fd;
        EXPECT_EQ(fd.find("socket:"), std::string::npos) << fd;
    }
    EXPECT_FALSE(dir.exists("pwned"));

    // No save, no run; and skrivel-wall never runs it.
    unlink(dir.at("ran.txt").c_str());
    {
        Door door(dir);
        ASSERT_TRUE(door.wait_for("Add A OneLiner (y/N) ?"));
        door.send("n");
        ASSERT_EQ(door.wait_exit(), 0);
    }
    Ran imported = run_program(dir, {WALL_TOOL, "skrivel.cfg", "import"});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(dir.exists("ran.txt"));
}

// Three saves while the first run lasts: the second runs after it, and
// the third, which found the second waiting, is carried by it.
TEST(NetExec, OneRunsAtATimeAndASaveMeanwhileLeadsToOneRunAfter) {
    Scratch dir;
    set_up(dir, 2);
    Doors doors;
    ASSERT_EQ(start_callers(dir, {"ANNE", "BJORN", "CARL"}, doors), "");
    ASSERT_EQ(post_all(doors, {"one", "two", "three"}), "");
    for (auto& door : doors) ASSERT_EQ(door->wait_exit(), 0);
    ASSERT_TRUE(ran_ends(dir, 2, 10000)) << dir.read("ran.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::vector<std::string> starts = facts(dir, "start"), ends = facts(dir, "end");
    ASSERT_EQ(starts.size(), 2u) << dir.read("ran.txt");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_GE(std::stod(starts[1]), std::stod(ends[0])) << "two ran at once";
    EXPECT_EQ(wall_oneliners(dir.read("skrivel.dat")).size(), 3u);
}

TEST(NetExec, AFileOrDirectoryOthersMayWriteIsRefusedAndTheSysopToldWhy) {
    const std::string why = SyslogListener::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* name;
        mode_t file, dir;
        const char* told;
    } cases[] = {
        {"the group may write the file", 0620, 0755,
         "/skrivel.net may be written by its group or others (mode 0620)"},
        {"others may write the file", 0602, 0755,
         "/skrivel.net may be written by its group or others (mode 0602)"},
        {"the group may write the directory", 0600, 0775,
         " may be written by its group or others (mode 0775)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        set_up(dir, 0);
        chmod(dir.at("skrivel.net").c_str(), c.file);
        chmod(dir.path().c_str(), c.dir);
        SyslogListener log;
        DoorSetup setup;
        setup.dev_dir = log.dev_dir();
        Door door(dir, setup);
        ASSERT_EQ(post_oneliner(door, "a OneLiner"), "");
        EXPECT_TRUE(log.wait_for(std::string("The exec command of skrivel.net is not run: ")));
        EXPECT_TRUE(log.wait_for(c.told)) << testing::PrintToString(log.messages());
        ASSERT_EQ(door.wait_exit(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(dir.exists("ran.txt"));
        chmod(dir.path().c_str(), 0755);
    }
}

TEST(NetExec, WhatTheCommandSaysAndHowItEndsGoToTheSystemLog) {
    const std::string why = SyslogListener::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    Scratch dir;
    set_up(dir, 0);
    dir.write("bin/record", recorder(0) + "exit 3\n");
    chmod(dir.at("bin/record").c_str(), 0755);
    SyslogListener log;
    DoorSetup setup;
    setup.dev_dir = log.dev_dir();
    Door door(dir, setup);
    ASSERT_EQ(post_oneliner(door, "a OneLiner"), "");
    ASSERT_EQ(door.wait_exit(), 0);
    EXPECT_TRUE(log.wait_for("record: said by the command"));
    EXPECT_TRUE(log.wait_for(dir.at("bin/record") + " ended with exit code 3"))
        << testing::PrintToString(log.messages());
}

}   // namespace
