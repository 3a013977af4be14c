// The telnet rules of a socket line: what the caller's client sends, and
// what reaches it.
#include "platform/posix/telnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0";
const std::string BINARY = std::string(1, '\x00'), ECHO_ = std::string(1, '\x01'), SGA = "\x03",
                  NAWS = "\x1f", TTYPE = "\x18";

std::string wire(const TelnetLine& t) {
    return std::string(reinterpret_cast<const char*>(t.wire + t.wire_start), t.wire_len);
}

class Telnet : public ::testing::Test {
protected:
    std::unique_ptr<TelnetLine> line = std::make_unique<TelnetLine>();

    // The door has made its offers and they have gone out.
    void SetUp() override {
        telnet_start(*line);
        telnet_sent(*line, line->wire_len);
    }

    // Feeds each chunk in turn, as separate reads of the socket; returns
    // the caller's bytes.
    std::string receive(const std::vector<std::string>& chunks) {
        std::string keys;
        for (const std::string& chunk : chunks) {
            std::vector<uint8_t> out(chunk.size() + 1);
            size_t n = telnet_receive(*line, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                      out.data());
            keys.append(reinterpret_cast<const char*>(out.data()), n);
        }
        return keys;
    }
};

TEST(TelnetStart, OffersEchoSuppressGoAheadAndBinaryBothWays) {
    auto line = std::make_unique<TelnetLine>();
    telnet_start(*line);
    EXPECT_EQ(wire(*line), IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY);
}

struct ReceiveCase {
    const char* what;
    std::vector<std::string> chunks;
    std::string keys;
    std::string answer;
};

TEST_F(Telnet, CommandsLeaveOnlyTheCallersKeys) {
    // clang-format off
    const ReceiveCase cases[] = {
        {"plain text", {"hello"}, "hello", ""},
        {"IAC IAC is one FFh", {"a" + IAC + IAC + "b"}, "a\xff" "b", ""},
        {"IAC IAC split between reads", {"a" + IAC, IAC + "b"}, "a\xff" "b", ""},
        {"the answer to an offer needs none", {IAC + DO + ECHO_ + "x" + IAC + DO + SGA}, "x", ""},
        {"the client's window size is refused and its report skipped",
         {IAC + WILL + NAWS + "h", IAC + SB + NAWS + std::string("\x00\x50\x00\x19", 4) + IAC + SE + "i"},
         "hi", IAC + DONT + NAWS},
        {"a subnegotiation split between reads", {IAC + SB + TTYPE + "\x00" "ANSI" + IAC, SE + "k"}, "k", ""},
        {"an escaped FFh inside a subnegotiation", {IAC + SB + NAWS + IAC + IAC + "\x19" + IAC + SE + "z"}, "z", ""},
        {"an unterminated subnegotiation ends at the next command",
         {IAC + SB + NAWS + "\x01\x02" + IAC + DO + TTYPE + "q"}, "q", IAC + WONT + TTYPE},
        {"an option the door does not do is refused", {IAC + DO + TTYPE}, "", IAC + WONT + TTYPE},
        {"what the peer will not do needs no answer", {IAC + WONT + ECHO_ + IAC + DONT + TTYPE + "w"}, "w", ""},
        {"NOP, are-you-there and go-ahead are dropped", {"a" + IAC + "\xf1" + IAC + "\xf6" + IAC + "\xf9" + "b"}, "ab", ""},
    };
    // clang-format on
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        line = std::make_unique<TelnetLine>();
        SetUp();
        EXPECT_EQ(receive(c.chunks), c.keys);
        EXPECT_EQ(wire(*line), c.answer);
    }
}

TEST_F(Telnet, EnterIsOneCarriageReturn) {
    const struct {
        std::vector<std::string> chunks;
        std::string keys;
    } cases[] = {
        {{"ab\r\n"}, "ab\r"},
        {{std::string("ab\r\0", 4)}, "ab\r"},
        {{"ab\r", "\n"}, "ab\r"},                   // split between reads
        {{"\r" + IAC + DO + ECHO_ + "\n"}, "\r"},   // a command between
        {{"\r\r\n\n"}, "\r\r\n"},                   // only the Enter's own LF goes
        {{"a\rb"}, "a\rb"},
        {{"\n"}, "\n"},
        {{"\r" + IAC + IAC + "\n"}, "\r\xff\n"},
    };
    for (const auto& c : cases) {
        line = std::make_unique<TelnetLine>();
        SetUp();
        EXPECT_EQ(receive(c.chunks), c.keys);
    }
}

TEST_F(Telnet, EchoTurnedOffAndOnIsAnsweredOnceEach) {
    EXPECT_EQ(receive({IAC + DO + ECHO_}), "");
    EXPECT_EQ(wire(*line), "");
    receive({IAC + DONT + ECHO_ + IAC + DONT + ECHO_});
    EXPECT_EQ(wire(*line), IAC + WONT + ECHO_);
    telnet_sent(*line, line->wire_len);
    receive({IAC + DO + ECHO_ + IAC + DO + ECHO_});
    EXPECT_EQ(wire(*line), IAC + WILL + ECHO_);
}

// Binary goes both ways: the door's offer (WILL) and its request (DO) each
// end after the peer's one reply, whatever the peer says and however often.
TEST_F(Telnet, BinaryIsSettledWithoutALoop) {
    const struct {
        const char* what;
        std::string peer;
        std::string answer;
        TelnetOffer binary, peer_binary;
    } cases[] = {
        {"the client agrees both ways", IAC + DO + BINARY + IAC + WILL + BINARY, "", TelnetOffer::on,
         TelnetOffer::on},
        {"the client refuses both ways", IAC + DONT + BINARY + IAC + WONT + BINARY, "", TelnetOffer::off,
         TelnetOffer::off},
        {"agreement said twice is answered by nothing", IAC + WILL + BINARY + IAC + WILL + BINARY, "",
         TelnetOffer::offered, TelnetOffer::on},
        {"a client that stops sending binary is answered once",
         IAC + WILL + BINARY + IAC + WONT + BINARY + IAC + WONT + BINARY, IAC + DONT + BINARY,
         TelnetOffer::offered, TelnetOffer::off},
        {"a client that asks again after refusing is agreed to",
         IAC + DONT + BINARY + IAC + DO + BINARY + IAC + DO + BINARY, IAC + WILL + BINARY, TelnetOffer::on,
         TelnetOffer::offered},
        {"other options of the client's are still refused", IAC + WILL + ECHO_, IAC + DONT + ECHO_,
         TelnetOffer::offered, TelnetOffer::offered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line = std::make_unique<TelnetLine>();
        SetUp();
        EXPECT_EQ(receive({c.peer + "k"}), "k");
        EXPECT_EQ(wire(*line), c.answer);
        EXPECT_EQ(line->binary, c.binary);
        EXPECT_EQ(line->peer_binary, c.peer_binary);
    }
}

TEST_F(Telnet, RefusedOfferIsNotOfferedAgain) {
    receive({IAC + DONT + SGA + IAC + DONT + SGA});
    EXPECT_EQ(wire(*line), "");
    EXPECT_EQ(line->suppress_go_ahead, TelnetOffer::off);
}

TEST_F(Telnet, SentFfIsDoubled) {
    const std::string data =
        "a\xff"
        "b";
    EXPECT_EQ(telnet_send(*line, reinterpret_cast<const uint8_t*>(data.data()), data.size()), 3u);
    EXPECT_EQ(wire(*line), "a" + IAC + IAC + "b");
}

// A full wire takes no half of an escaped pair, and answers never split one.
TEST_F(Telnet, FullWireTakesOnlyWholeBytes) {
    const std::vector<uint8_t> fill(TELNET_WIRE_BYTES - 1, 'x');
    ASSERT_EQ(telnet_send(*line, fill.data(), fill.size()), fill.size());
    const uint8_t ff = 0xFF, a = 'a';
    EXPECT_EQ(telnet_send(*line, &ff, 1), 0u);
    EXPECT_EQ(receive({IAC + DO + TTYPE}), "");
    EXPECT_EQ(line->wire_len, TELNET_WIRE_BYTES - 1);   // the answer is dropped
    EXPECT_EQ(telnet_send(*line, &a, 1), 1u);

    telnet_sent(*line, 10);   // room again: what waits moves to the front
    ASSERT_EQ(telnet_send(*line, &ff, 1), 1u);
    EXPECT_EQ(line->wire_len, TELNET_WIRE_BYTES - 8);
    EXPECT_EQ(wire(*line).substr(line->wire_len - 3), "a" + IAC + IAC);
}

}   // namespace
