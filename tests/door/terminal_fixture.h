// terminal_fixture.h - the door's terminal on the fake host: a local screen
// with its status bar, and on request a caller on COM1.
#pragma once

#include "comm/com.h"
#include "console/console.h"
#include "door/door_internal.h"
#include "platform/multitasker.h"
#include "tests/support/caller_fixture.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace terminal_test {

using caller_test::COM1_IRQ;

// Named for the test, which the death test's child shares with its parent,
// so tests running side by side never read each other's report.
inline std::string exit_report_path() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "door_exit_report." + test->test_suite_name() + "." + test->name();
}

// Inside a death test's statement: at the exit, write the clock and every
// byte the caller got to a file the parent reads back with exit_report().
inline void report_at_exit() {
    std::remove(exit_report_path().c_str());
    std::atexit([] {
        std::ofstream out(exit_report_path(), std::ios::binary);
        out << fake::now_ms() << '\n' << fake::uart(COM1).tx;
    });
}

struct ExitReport {
    uint64_t ms = 0;
    std::string caller;   // bytes sent to COM1
};

inline ExitReport exit_report() {
    ExitReport r;
    std::ifstream in(exit_report_path(), std::ios::binary);
    in >> r.ms;
    in.get();
    std::stringstream rest;
    rest << in.rdbuf();
    r.caller = rest.str();
    return r;
}

// The exit report goes with its test: a run of the tests leaves nothing behind.
class TerminalTest : public caller_test::CallerTest {
protected:
    void TearDown() override {
        std::remove(exit_report_path().c_str());
        CallerTest::TearDown();
    }
};

}   // namespace terminal_test
