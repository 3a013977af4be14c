// The caller's keys as the door reads them: every form of Enter is one CR,
// and a terminal's cursor-position report is no key.
#include "comm/com_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pop_all(ComKeys& keys) {
    std::string out;
    for (int key; (key = com_keys_pop(keys)) >= 0;) out += static_cast<char>(key);
    return out;
}

std::string keys_of(const std::string& line, ComKeys& keys) {
    std::string out;
    for (char byte : line) {
        com_keys_take(keys, static_cast<uint8_t>(byte), 0);
        out += pop_all(keys);
    }
    return out;
}

std::string keys_of(const std::string& line) {
    ComKeys keys;
    return keys_of(line, keys);
}

// A report that comes in pieces, one every `gap` ticks from `start` on, each
// after the driver's look at what is due.
void take_paced(ComKeys& keys, const std::string& report, uint16_t start, int gap) {
    for (char byte : report) {
        const auto now = static_cast<uint16_t>(start + gap * keys.held_count);
        com_keys_release_if_due(keys, now);
        com_keys_take(keys, static_cast<uint8_t>(byte), now);
    }
}

TEST(ComKeys, EveryFormOfEnterIsOneCarriageReturn) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string line, keys;
    } cases[] = {
        {"CR", "y\r", "y\r"},
        {"CR LF", "y\r\n", "y\r"},
        {"CR NUL", "y\r\0"s, "y\r"},
        {"lone LF", "y\n", "y\r"},
        {"two Enters as CR LF", "\r\n\r\n", "\r\r"},
        {"two Enters as LF", "\n\n", "\r\r"},
        {"two Enters as CR", "\r\r", "\r\r"},
        {"LF CR is two", "\n\r", "\r\r"},
        {"only the byte right after CR", "\rx\n", "\rx\r"},
        {"a NUL of its own stays", "a\0b"s, "a\0b"s},
        {"CR NUL NUL keeps the second", "\r\0\0"s, "\r\0"s},
        {"other controls keep their meaning", "\x1b[A\b\t\x7f", "\x1b[A\b\t\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_of(c.line), c.keys) << c.name;
}

TEST(ComKeys, WhatWasReadyComesOutInOrderOnceFull) {
    ComKeys keys;
    for (int i = 0; i < COM_KEYS_READY; ++i) com_keys_take(keys, static_cast<uint8_t>('a' + i % 26), 0);
    for (int i = 0; i < COM_KEYS_READY; ++i) EXPECT_EQ(com_keys_pop(keys), 'a' + i % 26);
    EXPECT_EQ(com_keys_pop(keys), -1);
}

TEST(ComKeys, ReportsAreTakenOutAndEverythingElseStaysInOrder) {
    struct Case {
        const char* name;
        std::string line, keys;
        int reports, column;
    } cases[] = {
        {"a report alone", "\x1b[12;2R", "", 1, 2},
        {"twice", "\x1b[5;2R\x1b[5;4R", "", 2, 4},
        {"among keys", "ab\x1b[1;80Rcd", "abcd", 1, 80},
        {"after an Enter", "y\r\x1b[3;2R\n", "y\r\r", 1, 2},
        {"five digits each", "\x1b[65535;65535R", "", 1, 65535},
        {"a row alone is no key either", "\x1b[7R", "", 0, -1},
        {"an arrow key", "\x1b[A", "\x1b[A", 0, -1},
        {"a function key", "\x1b[1;5C\x1b[15~", "\x1b[1;5C\x1b[15~", 0, -1},
        {"six digits are no report", "\x1b[123456;1R", "\x1b[123456;1R", 0, -1},
        {"no row", "\x1b[;2R", "\x1b[;2R", 0, -1},
        {"two semicolons", "\x1b[1;2;3R", "\x1b[1;2;3R", 0, -1},
        {"ESC ESC then a report", "\x1b\x1b[2;2R", "\x1b", 1, 2},
        {"a report cut by an Enter", "\x1b[2\r;2R", "\x1b[2\r;2R", 0, -1},
    };
    for (const Case& c : cases) {
        ComKeys keys;
        std::string got = keys_of(c.line, keys);
        com_keys_release(keys);
        got += pop_all(keys);
        EXPECT_EQ(got, c.keys) << c.name;
        EXPECT_EQ(keys.reports, c.reports) << c.name;
        EXPECT_EQ(keys.report_column, c.column) << c.name;
    }
}

TEST(ComKeys, WhatMayBeAReportWaitsTwoSecondsForTheRestWhileAProbeAsks) {
    ComKeys keys;
    keys.asking = true;
    com_keys_take(keys, 0x1b, 100);
    com_keys_take(keys, '[', 130);
    com_keys_release_if_due(keys, 165);
    EXPECT_EQ(pop_all(keys), "") << "35 ticks after the last piece";
    com_keys_release_if_due(keys, 166);
    EXPECT_EQ(pop_all(keys), "\x1b[");

    // Each piece starts the wait anew, across the wrap of the tick count.
    take_paced(keys, "\x1b[10;2R", 65530, 30);
    EXPECT_EQ(pop_all(keys), "");
    EXPECT_EQ(keys.reports, 1);
}

// With no probe waiting only a late report can follow an ESC, and it comes
// in one piece or nearly: the caller's lone ESC is his within 4 ticks.
TEST(ComKeys, ALoneEscIsAKeyAtOnceWhenNoProbeAsks) {
    ComKeys keys;
    com_keys_take(keys, 0x1b, 100);
    com_keys_release_if_due(keys, 103);
    EXPECT_EQ(pop_all(keys), "") << "3 ticks after it";
    com_keys_release_if_due(keys, 104);
    EXPECT_EQ(pop_all(keys), "\x1b");

    take_paced(keys, "\x1b[10;2R", 200, 2);
    EXPECT_EQ(pop_all(keys), "") << "a late report split on the line";
    EXPECT_EQ(keys.reports, 1);
}

}   // namespace
