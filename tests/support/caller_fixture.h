// caller_fixture.h - the door's terminal on the fake host for a test: the
// layers as door start-up leaves them, and on request a caller on COM1.
#pragma once

#include "comm/com.h"
#include "door/door_info.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace caller_test {

constexpr int COM1_IRQ = 4;

class CallerTest : public ::testing::Test {
protected:
    void SetUp() override { reset_door_state(); }

    void TearDown() override {
        if (com_is_open) com_close();
    }

    // A caller at 2400 bits per second on COM1.
    static void connect_caller() {
        door_info.com_port = 1;
        door_info.baud = 2400;
        com_open(1);
        com_set_port(2400, 8, 0, 1);
        fake::uart(COM1).tx.clear();
    }

    static void caller_types(const std::string& bytes) { fake::caller_sends(COM1, COM1_IRQ, bytes); }
    static const std::string& caller_got() { return fake::uart(COM1).tx; }
};

}   // namespace caller_test
