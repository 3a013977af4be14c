// wall_fixture.h - the wall on the fake host: a fresh current directory for
// its files, the door's terminal with a local screen, and on request a
// caller on COM1.
#pragma once

#include "comm/com.h"
#include "console/console.h"
#include "door/door.h"
#include "platform/multitasker.h"
#include "tests/support/caller_fixture.h"
#include "tests/support/current_scratch.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"
#include "tests/support/file_bytes.h"
#include "wall/wall_internal.h"
#include "wall/wall_net.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace wall_test {

using caller_test::COM1_IRQ;

inline bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

// skrivel.net written and read: the reason it is refused, "" when it is not.
inline std::string net_file_error(const std::string& file) {
    write_file("skrivel.net", file);
    char error[300] = "";
    return wall_net_read(error, sizeof error) ? "" : error;
}

// The 80 characters of every text row, joined by line feeds.
inline std::string screen_text() {
    std::string s;
    for (int row = 1; row <= 23; ++row) s += fake::row_text(row) + "\n";
    return s;
}

// The door ends with exit(0), which would end a test binary as if every
// test had passed: outside a death test an exit is turned into a failure.
inline bool& inside_test() {
    static bool inside = false;
    return inside;
}

inline void fail_on_exit_inside_test() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit([] {
        if (!inside_test()) return;
        std::fputs("the door ended the program in the middle of a test\n", stderr);
        std::_Exit(1);
    });
}

// Inside a death test's statement: the exit is expected; at the exit, keep
// what the caller got and what the local screen shows in files of the
// current directory, which the parent reads back after the child has ended.
inline void report_at_exit() {
    inside_test() = false;
    std::atexit([] {
        write_file("exit.caller", fake::uart(COM1).tx);
        write_file("exit.screen", screen_text());
    });
}

class WallTest : public caller_test::CallerTest {
protected:
    void SetUp() override {
        fail_on_exit_inside_test();
        inside_test() = true;
        scratch_.emplace("wall_test");

        CallerTest::SetUp();
        wall_record = WallRecord{};
        wall_rule_char = '-';   // as the configuration of the tests has it
    }

    void TearDown() override {
        inside_test() = false;
        CallerTest::TearDown();
        scratch_.reset();
    }

    std::optional<CurrentScratch> scratch_;
};

}   // namespace wall_test
