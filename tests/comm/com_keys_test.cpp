// The caller's keys as the door reads them: every form of Enter is one CR.
#include "comm/com_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string keys_of(const std::string& line) {
    ComKeys keys;
    std::string out;
    for (char byte : line) {
        com_keys_take(keys, static_cast<uint8_t>(byte));
        for (int key; (key = com_keys_pop(keys)) >= 0;) out += static_cast<char>(key);
    }
    return out;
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
    for (int i = 0; i < COM_KEYS_READY; ++i) com_keys_take(keys, static_cast<uint8_t>('a' + i % 26));
    for (int i = 0; i < COM_KEYS_READY; ++i) EXPECT_EQ(com_keys_pop(keys), 'a' + i % 26);
    EXPECT_EQ(com_keys_pop(keys), -1);
}

}   // namespace
