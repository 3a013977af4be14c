// The UART driver against the fake PC: registers, interrupt controllers,
// the receive ring, flow control and the send time-out.
#include "comm/com_internal.h"
#include "door/door_info.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int COM1_LINE = 4;

void dummy_isr() {}

class Uart : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        door_info = DoorInfo{};
        com_state = ComState{};
    }
    void TearDown() override { com_close(); }

    // Port 1 on its standard line, 8N1 at 38400, as the door runs it.
    static void open_com1() {
        com_open(1);
        com_set_port(38400, 8, 0, 1);
    }

    static std::string drain_ring() {
        std::string got;
        for (int b; (b = com_get_byte()) != -1;) got += static_cast<char>(b);
        return got;
    }

    // `n` bytes that are neither XON nor XOFF, starting at `from`.
    static std::string payload(size_t n, int from = 0) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + (from + i) % 26);
        return s;
    }
};

struct LineCase {
    const char* name;
    int port;
    int irq;
    uint16_t base;
    int vector;
    int controller;   // 0: mask at 21h, 1: mask at A1h
    uint8_t bit;
    std::vector<uint16_t> eoi;   // ports acknowledged by the handler, in order
};

TEST_F(Uart, HooksTheLineOfThePortTableOrTheNonstandardOne) {
    const LineCase cases[] = {
        {"com1 standard", 1, 0, COM1, 0x0C, 0, 0x10, {0x20}},
        {"com2 standard", 2, 0, COM2, 0x0B, 0, 0x08, {0x20}},
        {"com3 standard", 3, 0, COM3, 0x0C, 0, 0x10, {0x20}},
        {"com4 standard", 4, 0, COM4, 0x0B, 0, 0x08, {0x20}},
        {"irq 7 first controller", 1, 7, COM1, 0x0F, 0, 0x80, {0x20}},
        {"irq 8 second controller", 3, 8, COM3, 0x70, 1, 0x01, {0xA0, 0x20}},
        {"irq 10 any port", 2, 10, COM2, 0x72, 1, 0x04, {0xA0, 0x20}},
        {"irq 15 last line", 4, 15, COM4, 0x77, 1, 0x80, {0xA0, 0x20}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        door_info.irq = static_cast<int16_t>(c.irq);
        com_open(c.port);
        EXPECT_EQ(com_is_open, 1);
        EXPECT_EQ(com_base, c.base);
        EXPECT_EQ(host_get_vector(c.vector), com_isr);
        // Only the line's own bit changes; the cascade line 2 stays as it was.
        EXPECT_EQ(fake::pic_mask(c.controller), static_cast<uint8_t>(0xFF & ~c.bit));
        EXPECT_EQ(fake::pic_mask(1 - c.controller), 0xFF);
        const fake::Uart& u = fake::uart(c.base);
        EXPECT_EQ(u.mcr & (MCR_DTR | MCR_RTS | MCR_OUT2), MCR_DTR | MCR_RTS | MCR_OUT2);
        EXPECT_EQ(u.ier, IER_RECEIVED);
        EXPECT_EQ(u.fcr, FCR_FIFO_ON | FCR_TRIGGER_14);
        EXPECT_EQ(fake::interrupt_depth(), 0);

        int line = c.irq ? c.irq : c.port % 2 ? 4 : 3;
        fake::port_writes().clear();
        fake::caller_sends(c.base, line, "k");
        EXPECT_EQ(com_get_byte(), 'k');
        std::vector<uint16_t> acked;
        for (const fake::PortWrite& w : fake::port_writes())
            if (w.value == 0x20 && (w.port == 0x20 || w.port == 0xA0)) acked.push_back(w.port);
        EXPECT_EQ(acked, c.eoi);
        com_close();
    }
}

TEST_F(Uart, OpensOnlyPortsOneToFourAndOnlyOnce) {
    for (int port : {0, 5, -1}) {
        com_open(port);
        EXPECT_EQ(com_is_open, 0) << port;
    }
    EXPECT_TRUE(fake::port_writes().empty());

    com_open(1);
    fake::port_writes().clear();
    com_open(2);
    EXPECT_EQ(com_base, COM1);
    EXPECT_TRUE(fake::port_writes().empty());
    EXPECT_EQ(host_get_vector(0x0B), nullptr);
}

TEST_F(Uart, ClosedPortTouchesNothing) {
    EXPECT_EQ(com_put_byte('x'), 0);
    EXPECT_EQ(com_get_byte(), -1);
    EXPECT_EQ(com_byte_waiting(), 0);
    EXPECT_EQ(com_carrier(), 0);
    com_set_port(9600, 8, 0, 1);
    com_set_fifo(14);
    com_close();
    EXPECT_TRUE(fake::port_writes().empty());
    EXPECT_EQ(fake::now_ms(), 0u);
}

struct LineSetting {
    const char* name;
    int32_t baud;
    int data, parity, stop;
    uint8_t dll, dlm, lcr;
};

TEST_F(Uart, SpeedAndFormatProgramDivisorAndLineControl) {
    const LineSetting cases[] = {
        {"38400 8N1", 38400, 8, 0, 1, 3, 0, 0x03},
        {"2400 7E1", 2400, 7, 1, 1, 48, 0, 0x1A},
        {"9600 8O2", 9600, 8, 2, 2, 12, 0, 0x0F},
        {"115200 8N1", 115200, 8, 0, 1, 1, 0, 0x03},
        {"300 5N1 high divisor byte", 300, 5, 0, 1, 0x80, 0x01, 0x00},
    };
    com_open(1);
    for (const LineSetting& c : cases) {
        SCOPED_TRACE(c.name);
        com_set_port(c.baud, c.data, c.parity, c.stop);
        const fake::Uart& u = fake::uart(COM1);
        EXPECT_EQ(u.dll, c.dll);
        EXPECT_EQ(u.dlm, c.dlm);
        EXPECT_EQ(u.lcr, c.lcr);   // divisor access is off again
        EXPECT_EQ(u.ier, 0x01);    // the divisor's high byte went to the latch
        EXPECT_EQ(fake::interrupt_depth(), 0);
    }
}

TEST_F(Uart, OutOfRangeValuesLeaveTheLineAsItWas) {
    struct Bad {
        const char* name;
        int32_t baud;
        int data, parity, stop;
    };
    const Bad cases[] = {
        {"parity 3", 38400, 8, 3, 1},    {"parity -1", 38400, 8, -1, 1},  {"4 data bits", 38400, 4, 0, 1},
        {"9 data bits", 38400, 9, 0, 1}, {"0 stop bits", 38400, 8, 0, 0}, {"3 stop bits", 38400, 8, 0, 3},
        {"speed 0", 0, 7, 1, 1},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        com_close();
        fake::reset();
        com_open(1);
        com_set_port(2400, 7, 1, 1);
        com_set_port(c.baud, c.data, c.parity, c.stop);
        const fake::Uart& u = fake::uart(COM1);
        EXPECT_EQ(u.lcr, 0x1A);
        EXPECT_EQ(u.dll, c.baud ? 3 : 48);
    }
}

TEST_F(Uart, SpeedAboveTheDivisorsGoesToTheHost) {
    open_com1();
    com_set_baud(230400);
    const fake::Uart& u = fake::uart(COM1);
    EXPECT_EQ(u.speed, 230400);
    EXPECT_EQ(u.dll, 3);   // no divisor 0 written
    EXPECT_EQ(u.dlm, 0);
}

TEST_F(Uart, FifoLevels) {
    const std::pair<int, uint8_t> cases[] = {{1, 0x01},  {4, 0x41}, {8, 0x81},
                                             {14, 0xC1}, {0, 0x00}, {2, 0x00}};
    com_open(1);
    for (auto [level, fcr] : cases) {
        com_set_fifo(level);
        EXPECT_EQ(fake::uart(COM1).fcr, fcr) << level;
    }
}

TEST_F(Uart, RingKeepsOrderUpTo1023BytesAcrossTheWrap) {
    open_com1();
    EXPECT_EQ(com_get_byte(), -1);
    fake::caller_sends(COM1, COM1_LINE, "AB");
    EXPECT_EQ(com_byte_waiting(), 1);
    EXPECT_EQ(com_get_byte(), 'A');
    EXPECT_EQ(com_get_byte(), 'B');
    EXPECT_EQ(com_get_byte(), -1);
    EXPECT_EQ(com_byte_waiting(), 0);

    // A full ring of 1023, twice, the second time wrapping past slot 1023.
    for (int round = 0; round < 2; ++round) {
        std::string bytes = payload(1023, round);
        fake::caller_sends(COM1, COM1_LINE, bytes);
        EXPECT_EQ(drain_ring(), bytes) << round;
    }
    EXPECT_EQ(com_rx_head, (2 + 2 * 1023) % 1024);
}

// A caller who types ahead of a busy door loses nothing: what finds the ring
// full stays in the UART, flow control behind it too, until the door has
// read on and the host raises the interrupt again.
TEST_F(Uart, BytesFindingTheRingFullWaitInTheUart) {
    open_com1();
    std::string bytes = payload(1023);
    fake::caller_sends(COM1, COM1_LINE, bytes);
    fake::caller_sends(COM1, COM1_LINE, "XY\x13");
    EXPECT_EQ(fake::uart(COM1).rx.size(), 3u);
    EXPECT_EQ(com_xoff, 0);
    EXPECT_EQ(drain_ring(), bytes);
    host_wait(10);
    EXPECT_EQ(drain_ring(), "XY");
    EXPECT_EQ(com_xoff, 1);
}

TEST_F(Uart, XonXoffAreFlowControlAndAnyByteEndsXoff) {
    struct Case {
        const char* name;
        const char* bytes;
        int xoff;
        const char* ring;
    };
    // clang-format off
    const Case cases[] = {
        {"xoff", "\x13", 1, ""},
        {"xoff then xon", "\x13\x11", 0, ""},
        {"a letter ends xoff and is kept", "\x13" "A", 0, "A"},
        {"xoff after a letter", "A\x13", 1, "A"},
        {"xon alone", "\x11", 0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com_close();
        fake::reset();
        com_state = ComState{};
        open_com1();
        fake::caller_sends(COM1, COM1_LINE, c.bytes);
        EXPECT_EQ(com_xoff, c.xoff);
        EXPECT_EQ(drain_ring(), c.ring);
    }
}

TEST_F(Uart, PutByteSendsTheLowByteAndRaisesTheModemLines) {
    open_com1();
    host_outp(COM1 + UART_MCR, 0x00);
    EXPECT_EQ(com_put_byte(0x141), 0x141);
    EXPECT_EQ(fake::uart(COM1).tx, "A");
    EXPECT_EQ(fake::uart(COM1).mcr & (MCR_DTR | MCR_RTS | MCR_OUT2), MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_EQ(fake::interrupt_depth(), 0);
}

TEST_F(Uart, PutByteGivesUpAfter2160TickChangesAcrossBothWaits) {
    constexpr uint64_t HIGH = 0, NEVER = ~0ull;
    struct Case {
        const char* name;
        uint64_t cts_back_ms;
        bool thr_empty;
        int result;
    };
    const Case cases[] = {
        {"cts held low", NEVER, true, 0},
        {"cts back before the budget is spent", 100000, true, 'x'},
        {"budget shared with the transmitter wait", 60000, false, 0},
        {"transmitter never empties", HIGH, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com_close();
        fake::reset();
        open_com1();
        fake::Uart& u = fake::uart(COM1);
        u.cts = c.cts_back_ms == HIGH;
        if (c.cts_back_ms != HIGH && c.cts_back_ms != NEVER)
            fake::at(c.cts_back_ms, [] { fake::uart(COM1).cts = true; });
        u.thre = c.thr_empty;
        EXPECT_EQ(com_put_byte('x'), c.result);
        EXPECT_LE(fake::waits(), 2) << "asleep until the line changes or the budget is spent";
        if (c.result == 0) {
            EXPECT_EQ(u.tx, "");
            EXPECT_EQ(host_bios_ticks(), 2160);
        } else {
            EXPECT_EQ(u.tx, "x");
        }
    }
}

TEST_F(Uart, XoffHoldsOutputWithoutTimeOutUntilXonOrCarrierLoss) {
    struct Case {
        const char* name;
        uint64_t at_ms;
        const char* caller_sends;   // nullptr: the carrier drops instead
    };
    const Case cases[] = {
        {"xon", 5000, "\x11"},
        {"a letter", 5000, "q"},
        {"longer than the send budget", 200000, "\x11"},
        {"carrier lost: sent anyway", 3000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com_close();
        fake::reset();
        open_com1();
        fake::caller_sends(COM1, COM1_LINE, "\x13");
        const char* bytes = c.caller_sends;
        fake::at(c.at_ms, [bytes] {
            if (bytes) fake::caller_sends(COM1, COM1_LINE, bytes);
            else fake::uart(COM1).dcd = false;
        });
        EXPECT_EQ(com_put_byte('x'), 'x');
        EXPECT_EQ(fake::uart(COM1).tx, "x");
        EXPECT_GE(fake::now_ms(), c.at_ms);
        EXPECT_LT(fake::now_ms(), c.at_ms + 20);
        EXPECT_EQ(fake::waits(), 1) << "asleep until the caller's byte or the hang-up";
        EXPECT_EQ(fake::last_wait_ms(), HOST_NO_DEADLINE);
    }
}

// Once the door is ending, whatever holds the line - XOFF, CTS, a
// transmitter that never empties - gives up at two seconds from the start,
// and every byte after that is dropped at once.
TEST_F(Uart, EndingGivesTheOutputTwoSecondsInAllThenDropsIt) {
    const struct {
        const char* name;
        bool xoff, cts, thre;
    } cases[] = {
        {"held by xoff", true, true, true},
        {"cts held low", false, false, true},
        {"transmitter never empties", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        com_close();
        fake::reset();
        com_state = ComState{};
        open_com1();
        static int watched;
        watched = 0;
        com_set_line_watch([] { return ++watched, HOST_NO_DEADLINE; });
        if (c.xoff) fake::caller_sends(COM1, COM1_LINE, "\x13");
        fake::uart(COM1).cts = c.cts;
        fake::uart(COM1).thre = c.thre;
        fake::at(100'000, [] {});   // nothing frees the line in time
        com_start_ending();
        com_start_ending();
        EXPECT_EQ(fake::uart(COM1).end_within_ms, 2000) << "the host holds the rest as long";
        EXPECT_EQ(com_put_byte('x'), 0);
        EXPECT_GE(fake::now_ms(), 1900u);
        EXPECT_LE(fake::now_ms(), 2000u);
        EXPECT_EQ(com_output_dropped(), 1);
        const uint64_t gave_up = fake::now_ms();
        EXPECT_EQ(com_put_byte('y'), 0);
        EXPECT_EQ(fake::now_ms(), gave_up) << "no more waiting once the time is over";
        EXPECT_EQ(fake::uart(COM1).tx, "");
        EXPECT_EQ(watched, 0) << "the door's watch has nothing left to end";
        com_set_line_watch(nullptr);
    }
}

// The door's watch runs before every pass of a wait on the line, and its
// deadline bounds the sleep even of the XOFF wait, which has none itself.
TEST_F(Uart, LineWatchRunsOnEveryPassAndWakesTheWaitInTime) {
    open_com1();
    static int calls;
    calls = 0;
    com_set_line_watch([] {
        if (++calls == 3) fake::caller_sends(COM1, COM1_LINE, "\x11");
        return 5000;
    });
    fake::caller_sends(COM1, COM1_LINE, "\x13");
    EXPECT_EQ(com_put_byte('x'), 'x');
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(fake::now_ms(), 15'000u);
    EXPECT_EQ(com_output_dropped(), 0);
    com_set_line_watch(nullptr);
}

TEST_F(Uart, CarrierFollowsDcd) {
    open_com1();
    EXPECT_EQ(com_carrier(), 1);
    fake::uart(COM1).dcd = false;
    EXPECT_EQ(com_carrier(), 0);
}

TEST_F(Uart, CloseRestoresTheInterruptSystemAndKeepsDtr) {
    host_set_vector(0x0C, dummy_isr);
    fake::set_pic_mask(0, 0xEF);   // line 4 was open before the door
    open_com1();
    com_close();
    EXPECT_EQ(com_is_open, 0);
    EXPECT_EQ(host_get_vector(0x0C), dummy_isr);
    EXPECT_EQ(fake::pic_mask(0), 0xFF);
    const fake::Uart& u = fake::uart(COM1);
    EXPECT_EQ(u.ier, 0x00);
    EXPECT_EQ(u.fcr, 0x00);
    EXPECT_EQ(u.mcr & (MCR_DTR | MCR_RTS | MCR_OUT2), MCR_DTR);   // RTS and OUT2 low
    EXPECT_EQ(fake::interrupt_depth(), 0);

    fake::caller_sends(COM1, COM1_LINE, "A");
    EXPECT_EQ(com_get_byte(), -1);
    size_t writes = fake::port_writes().size();
    com_close();
    EXPECT_EQ(fake::port_writes().size(), writes);
}

}   // namespace
