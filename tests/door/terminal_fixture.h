// terminal_fixture.h - the door's terminal on the fake host: a local screen
// with its status bar, and on request a caller on COM1.
#pragma once

#include "comm/com.h"
#include "console/console.h"
#include "door/door_internal.h"
#include "platform/multitasker.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace terminal_test {

constexpr uint16_t COM1 = 0x3F8;
constexpr int COM1_IRQ = 4;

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

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override { reset_door_state(); }

    void TearDown() override {
        if (com_is_open) com_close();
    }

    // A caller at 2400 bits per second on COM1.
    void connect_caller() {
        door_info.com_port = 1;
        door_info.baud = 2400;
        com_open(1);
        com_set_port(2400, 8, 0, 1);
        fake::uart(COM1).tx.clear();
    }

    static void caller_types(const std::string& bytes) { fake::caller_sends(COM1, COM1_IRQ, bytes); }
    static const std::string& caller_got() { return fake::uart(COM1).tx; }
};

}   // namespace terminal_test
