// Strings, the byte with a time-out and the ANSI probe, against the fake PC.
#include "comm/com_internal.h"
#include "door/door_info.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int COM1_LINE = 4;
const std::string ANSI_QUERY("\x1b[6n\b \b\b \b\b \b\b \b", 16);

class ComString : public ::testing::Test {
protected:
    void SetUp() override {
        com_close();
        fake::reset();
        com_state = ComState{};
        door_info = DoorInfo{};
        door_info.baud = 38400;
        door_info.com_port = 1;
        com_open(1);
        com_set_port(38400, 8, 0, 1);
    }
    void TearDown() override { com_close(); }

    static void caller_sends_at(uint64_t ms, const char* bytes) {
        fake::at(ms, [bytes] { fake::caller_sends(COM1, COM1_LINE, bytes); });
    }
};

TEST_F(ComString, PutStringSendsEveryByte) {
    com_put_string("hi \xfe\x1b[0m");
    EXPECT_EQ(fake::uart(COM1).tx, "hi \xfe\x1b[0m");
}

TEST_F(ComString, GetByteTimeoutReturnsTheByteOrMinusOneWhenTimeIsUp) {
    caller_sends_at(2500, "k");
    EXPECT_EQ(com_get_byte_timeout(3), 'k');
    EXPECT_LT(fake::now_ms(), 2520u);

    uint64_t start = fake::now_ms();
    EXPECT_EQ(com_get_byte_timeout(2), -1);
    uint64_t waited = fake::now_ms() - start;
    EXPECT_GE(waited, 2000u);
    EXPECT_LT(waited, 2100u);
}

TEST_F(ComString, GetByteTimeoutWithNoPortReturnsAtOnce) {
    com_close();
    EXPECT_EQ(com_get_byte_timeout(5), -1);
    EXPECT_EQ(fake::now_ms(), 0u);
}

TEST_F(ComString, ProbeOnALocalLogonSendsNothing) {
    com_close();
    fake::reset();
    door_info.baud = 0;
    EXPECT_EQ(com_detect_ansi(), 1);
    EXPECT_TRUE(fake::port_writes().empty());
}

TEST_F(ComString, ProbeTakesTheWholeAnswerOfAnAnsiTerminal) {
    caller_sends_at(300, "\x1b[10");
    caller_sends_at(1100, ";1R");
    EXPECT_EQ(com_detect_ansi(), 1);
    EXPECT_EQ(fake::uart(COM1).tx, ANSI_QUERY);
    EXPECT_EQ(com_key_waiting(), 0);
    EXPECT_LT(fake::now_ms(), 1200u) << "decided by the answer's last byte";
}

// Keys typed before and during the probe are the caller's; an answer that
// comes after the wait is not.
TEST_F(ComString, KeysAroundTheProbeStayAndALateAnswerIsNoKey) {
    fake::caller_sends(COM1, COM1_LINE, "ab");
    caller_sends_at(300, "X12");
    caller_sends_at(3500, "\x1b[10;1Rc");
    EXPECT_EQ(com_detect_ansi(), 0);
    fake::advance_ms(1000);
    std::string keys;
    for (int key; (key = com_get_key()) >= 0;) keys += static_cast<char>(key);
    EXPECT_EQ(keys, "abX12c");
}

TEST_F(ComString, SilentTerminalIsGivenThreeSecondsOrSixBelow2400) {
    struct Case {
        int32_t baud;
        uint64_t wait_ms;
    };
    const Case cases[] = {{300, 6000}, {2399, 6000}, {2400, 3000}, {38400, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SetUp();
        door_info.baud = c.baud;
        EXPECT_EQ(com_detect_ansi(), 0);
        EXPECT_GE(fake::now_ms(), c.wait_ms);
        EXPECT_LT(fake::now_ms(), c.wait_ms + 100);
    }
}

TEST_F(ComString, CarrierLostDuringTheProbeEndsTheDoor) {
    fake::after(1000, [] { fake::uart(COM1).dcd = false; });
    EXPECT_EXIT(com_detect_ansi(), ::testing::ExitedWithCode(0), "");
}

}   // namespace
