// console_fixture.h - a fresh console on the fake host, and whole-screen
// comparison, for the console's tests.
#pragma once

#include "console/console_internal.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Screen = std::vector<uint8_t>;

// Cells from (row, col) on in one attribute, running on into the next rows
// past column 80 as video memory does.
struct CellRun {
    int row, col;
    std::string text;
    int attr;
};

inline int cell_offset(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }

inline Screen screen_now(uint16_t segment = 0xB800) {
    const uint8_t* v = fake::video(segment);
    return Screen(v, v + HOST_VIDEO_BYTES);
}

// Every cell different: the character names the row ("A" row 1), the
// attribute the column, so that any cell moved, lost or overwritten shows.
inline Screen screen_pattern() {
    uint8_t* v = fake::video();
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            v[cell_offset(row, col)] = static_cast<uint8_t>('A' + row - 1);
            v[cell_offset(row, col) + 1] = static_cast<uint8_t>(col);
        }
    }
    return screen_now();
}

inline void screen_apply(Screen& s, const CellRun& run) {
    int at = cell_offset(run.row, run.col);
    for (char ch : run.text) {
        s[at] = static_cast<uint8_t>(ch);
        s[at + 1] = static_cast<uint8_t>(run.attr);
        at += 2;
    }
}

// The text window scrolled up one line, as a line feed on row 23 leaves it.
inline Screen screen_scrolled(const Screen& before) {
    Screen s = before;
    for (int i = 0; i < 22 * 160; ++i) s[i] = before[i + 160];
    screen_apply(s, {23, 1, std::string(80, ' '), 0x07});
    return s;
}

// Names the first cell that differs, so a failure reads as a place.
inline ::testing::AssertionResult screen_is(const Screen& want, uint16_t segment = 0xB800) {
    Screen got = screen_now(segment);
    for (int i = 0; i < HOST_VIDEO_BYTES; i += 2) {
        if (got[i] != want[i] || got[i + 1] != want[i + 1]) {
            char text[120];
            std::snprintf(text, sizeof text, "cell (%d, %d) is %02Xh in %02Xh, expected %02Xh in %02Xh",
                          i / 160 + 1, i % 160 / 2 + 1, got[i], got[i + 1], want[i], want[i + 1]);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline void cursor_at(int row, int col) {
    fake::bios().row = static_cast<uint8_t>(row - 1);
    fake::bios().col = static_cast<uint8_t>(col - 1);
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { reset_console_state(); }
};
