// Chat between sysop and caller: scripts of keys from both sides against the
// cells of the local screen and the bytes the caller receives.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"
#include "platform/multitasker.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int COM1_LINE = 4;
constexpr char ESC = '\x1b';
constexpr char BAR = '\xCD';
// After the 3 s an unanswered probe takes.
constexpr uint64_t AFTER_PROBE_MS = 3500;

// The local screen as it was at one moment of the chat.
struct Screen {
    std::array<uint8_t, HOST_VIDEO_BYTES> cells{};
    int cursor_row = 0, cursor_col = 0;

    uint8_t ch(int row, int col) const { return cells[(row - 1) * 160 + (col - 1) * 2]; }
    uint8_t attr(int row, int col) const { return cells[(row - 1) * 160 + (col - 1) * 2 + 1]; }
    std::string row(int r) const {
        std::string s;
        for (int col = 1; col <= 80; ++col) s += static_cast<char>(ch(r, col));
        return s;
    }
};

Screen screen_now() {
    Screen s;
    std::memcpy(s.cells.data(), fake::video(), HOST_VIDEO_BYTES);
    s.cursor_row = fake::cursor_row();
    s.cursor_col = fake::cursor_col();
    return s;
}

// A row's text followed by blanks up to column 80.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

void caller_types(const std::string& bytes) { fake::caller_sends(COM1, COM1_LINE, bytes); }

std::string& tx() { return fake::uart(COM1).tx; }

size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

std::string sgr(int attr) {
    char buffer[82];
    return attr_to_ansi(static_cast<TextAttr>(attr), buffer);
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        // A chat that does not end when the script says so is a fault; this
        // ends it long before the idle limit would end the program.
        fake::at(60000, [] {
            ADD_FAILURE() << "chat was still running after 60 s";
            fake::push_chars("\x1b\x1b\x1b");
        });
    }
    void TearDown() override { com_close(); }

    void caller_on_line(int graphics) {
        door_info.graphics = static_cast<int16_t>(graphics);
        door_info.baud = 2400;
        door_info.com_port = 1;
        com_open(1);
    }

    // Runs chat; at end_ms the local screen is taken and the sysop's ESC ends
    // chat.
    Screen chat_until(uint64_t end_ms) {
        Screen seen;
        fake::at(end_ms, [&] {
            seen = screen_now();
            active_at_end = chat_active;
            fake::push_chars("\x1b");
        });
        door_chat();
        return seen;
    }

    int active_at_end = -1;
};

// ---------------------------------------------------------------- split screen

TEST_F(ChatTest, SplitScreenDrawsBarWithTitleAndStartsInSysopWindow) {
    caller_on_line(1);
    Screen s = chat_until(100);

    std::string bar(80, BAR);
    bar.replace(32, 13, "[ Chat Mode ]");
    EXPECT_EQ(s.row(11), bar);
    for (int col = 1; col <= 80; ++col) {
        uint8_t want = col >= 34 && col <= 44 ? 0x0A : 0x0E;
        EXPECT_EQ(s.attr(11, col), want) << "column " << col;
    }
    for (int row : {1, 10, 12, 21}) EXPECT_EQ(s.row(row), padded("")) << "row " << row;
    EXPECT_EQ(s.cursor_row, 1);
    EXPECT_EQ(s.cursor_col, 1);
    EXPECT_EQ(tx().substr(0, 7), "\x1b[2J\x1b[H");
    EXPECT_NE(tx().find("\x1b[11;33H"), std::string::npos);
}

TEST_F(ChatTest, BlankAtEndOfRowStartsNewRowWithoutBeingWritten) {
    struct Case {
        const char* name;
        int letters;   // the blank follows them in column letters + 1
    };
    for (Case c : {Case{"blank in column 79", 78}, Case{"blank in column 80", 79}}) {
        SetUp();
        caller_on_line(1);
        fake::push_chars(std::string(c.letters, 'a') + " z");
        Screen s = chat_until(100);
        EXPECT_EQ(s.row(1), padded(std::string(c.letters, 'a'))) << c.name;
        EXPECT_EQ(s.row(2), padded("z")) << c.name;
        EXPECT_EQ(tx().find("a "), std::string::npos) << c.name << ": the blank was sent";
        com_close();
    }
}

TEST_F(ChatTest, EleventhLineKeepsFourRowsAtTopOfItsWindow) {
    struct Case {
        const char* name;
        bool caller;
        int first;   // the window's first row
        uint8_t attr;
    };
    for (Case c : {Case{"sysop", false, 1, 0x0F}, Case{"caller", true, 12, 0x0B}}) {
        SetUp();
        caller_on_line(1);
        std::string lines;
        for (int n = 1; n <= 10; ++n) lines += "L" + std::to_string(n) + "\r";
        lines += "L11";
        if (c.caller) caller_types(lines);
        else fake::push_chars(lines);
        Screen s = chat_until(100);

        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.row(c.first + k), padded("L" + std::to_string(7 + k))) << c.name;
            EXPECT_EQ(s.attr(c.first + k, 1), c.attr) << c.name;
            EXPECT_EQ(s.attr(c.first + k, 80), c.attr) << c.name;
        }
        EXPECT_EQ(s.row(c.first + 4), padded("L11")) << c.name;
        for (int row = c.first + 5; row <= c.first + 9; ++row)
            EXPECT_EQ(s.row(row), padded("")) << c.name << " row " << row;
        EXPECT_EQ(s.cursor_row, c.first + 4) << c.name;
        EXPECT_EQ(s.cursor_col, 4) << c.name;
        EXPECT_EQ(s.ch(11, 1), static_cast<uint8_t>(BAR)) << c.name;
        com_close();
    }
}

TEST_F(ChatTest, LetterAtColumn80WrapsLastWord) {
    struct Case {
        const char* name;
        std::string full_row;   // 79 characters
        std::string row1, row2;
    };
    const std::string a40(40, 'a'), b38(38, 'b'), a79(79, 'a');
    for (const Case& c :
         {Case{"two words", a40 + " " + b38, a40, b38 + "c"}, Case{"one word breaks", a79, a79, "c"}}) {
        SetUp();
        caller_on_line(1);
        fake::push_chars(c.full_row + "c");
        Screen s = chat_until(100);
        EXPECT_EQ(s.row(1), padded(c.row1)) << c.name;
        EXPECT_EQ(s.row(2), padded(c.row2)) << c.name;
        EXPECT_EQ(s.cursor_row, 2) << c.name;
        EXPECT_EQ(s.cursor_col, static_cast<int>(c.row2.size()) + 1) << c.name;
        com_close();
    }
}

TEST_F(ChatTest, BackspaceStopsAtColumnOne) {
    caller_on_line(1);
    fake::push_chars("x\r\bab\b\b\bq");
    Screen s = chat_until(100);
    EXPECT_EQ(s.row(1), padded("x"));
    EXPECT_EQ(s.row(2), padded("q"));
    EXPECT_EQ(count_of(tx(), "\b \b"), 2u);
}

TEST_F(ChatTest, CallerEscapeIsWrittenOnlySysopEscapeEndsChat) {
    caller_on_line(1);
    caller_types("\x1bq");
    Screen s = chat_until(100);
    EXPECT_EQ(active_at_end, 1);
    EXPECT_EQ(s.ch(12, 1), ESC);
    EXPECT_EQ(s.ch(12, 2), 'q');
    EXPECT_NE(tx().find(sgr(0x0B) + "\x1b[12;1H\x1bq"), std::string::npos);
    EXPECT_EQ(chat_active, 0);
    EXPECT_EQ(fake::keys_left(), 0u);
}

TEST_F(ChatTest, F6TakesFiveMinutesAndNextKeyGoesToSysopWindow) {
    caller_on_line(1);
    fake::push_scan(SCAN_F6);
    fake::at(500, [] { caller_types("x"); });
    Screen s = chat_until(1000);
    EXPECT_EQ(door_info.time_limit, 55);
    EXPECT_EQ(s.ch(1, 1), 'x');
    EXPECT_EQ(s.attr(1, 1), 0x0F);
    EXPECT_EQ(s.row(12), padded(""));
}

TEST_F(ChatTest, F10InsideChatDoesNothing) {
    caller_on_line(1);
    fake::push_scan(SCAN_F10);
    fake::push_chars("a");
    Screen s = chat_until(500);
    EXPECT_EQ(s.ch(1, 1), 'a');
    EXPECT_EQ(count_of(tx(), " Chat Mode "), 1u);
    EXPECT_EQ(chat_active, 0);
}

TEST_F(ChatTest, EndingBringsBackScreenColoursAndCursorOnBothSides) {
    caller_on_line(1);
    door_set_color(14, 1);
    door_goto_xy(5, 3);
    door_puts("OneLiners");
    door_set_color(7, 0);
    door_goto_xy(70, 22);
    door_puts("last row");
    door_set_color(12, 0);
    door_goto_xy(20, 8);
    Screen before = screen_now();
    fake::push_chars("hello");
    caller_types("hi");
    chat_until(100);

    Screen after = screen_now();
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
            ASSERT_EQ(after.ch(row, col), before.ch(row, col)) << row << "," << col;
            ASSERT_EQ(after.attr(row, col), before.attr(row, col)) << row << "," << col;
        }
    }
    EXPECT_EQ(after.cursor_row, 8);
    EXPECT_EQ(after.cursor_col, 20);
    EXPECT_EQ(door_current_fg(), 12);
    EXPECT_EQ(door_current_bg(), 0);

    // The caller gets the same picture after the clear, colour by colour.
    std::string repaint;
    int last = 0;
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
            if (before.attr(row, col) != last) {
                last = before.attr(row, col);
                repaint += sgr(last);
            }
            repaint += static_cast<char>(before.ch(row, col));
        }
    }
    repaint += sgr(0x0C) + " \b\x1b[8;20H";
    size_t clear = tx().rfind("\x1b[2J\x1b[H");
    ASSERT_NE(clear, std::string::npos);
    EXPECT_EQ(tx().substr(clear + 7), repaint);
}

TEST_F(ChatTest, WithoutGraphicsButAnsiTerminalSplitChatRunsUnplaced) {
    struct Case {
        const char* name;
        bool port;   // a caller whose terminal answers the probe; else local
    };
    for (Case c : {Case{"local logon", false}, Case{"answering terminal", true}}) {
        SetUp();
        door_info.graphics = 0;
        if (c.port) {
            caller_on_line(0);
            fake::at(100, [] { caller_types("\x1b[10;1R"); });
        }
        fake::push_chars("hi");
        Screen s = chat_until(AFTER_PROBE_MS);

        EXPECT_EQ(s.row(1), std::string(80, BAR)) << c.name;
        EXPECT_EQ(s.row(2), padded("[ Chat Mode ]hi")) << c.name;
        EXPECT_EQ(s.row(11), padded("")) << c.name;
        if (c.port) {
            EXPECT_EQ(std::count(tx().begin(), tx().end(), ESC), 1) << "only the probe's";
            EXPECT_NE(tx().find("\x0c" + std::string(80, BAR) + "[ Chat Mode ]hi"), std::string::npos);
        }
        com_close();
    }
}

// ---------------------------------------------------------------- line chat

TEST_F(ChatTest, LineChatReturnGivesEmptyLine) {
    struct Case {
        const char* name;
        bool caller;
    };
    for (Case c : {Case{"caller", true}, Case{"sysop", false}}) {
        SetUp();
        caller_on_line(0);
        fake::at(AFTER_PROBE_MS, [c] {
            if (c.caller) caller_types("ab\rcd");
            else fake::push_chars("ab\rcd");
        });
        Screen s = chat_until(AFTER_PROBE_MS + 500);
        EXPECT_EQ(s.row(2), padded("Chat mode entered..........")) << c.name;
        EXPECT_EQ(s.row(3), padded("ab")) << c.name;
        EXPECT_EQ(s.row(4), padded("")) << c.name;
        EXPECT_EQ(s.row(5), padded("cd")) << c.name;
        EXPECT_NE(tx().find("ab\n\r\n\rcd"), std::string::npos) << c.name;
        com_close();
    }
}

TEST_F(ChatTest, LineChatWrapMovesLastWord) {
    struct Case {
        const char* name;
        std::string typed;   // from column 1 of row 3, 79 characters and a key
        std::string row3, row4;
    };
    const std::string b74(74, 'b');
    const std::string a78(78, 'a');
    for (const Case& c : {Case{"last word moves", "aaaa " + b74 + "c", "aaaa", b74 + "c"},
                          Case{"blank in column 1 does not count", " " + a78 + "c", " " + a78 + "c", ""}}) {
        SetUp();
        caller_on_line(0);
        fake::push_chars(c.typed);
        Screen s = chat_until(AFTER_PROBE_MS);
        EXPECT_EQ(s.row(3), padded(c.row3)) << c.name;
        EXPECT_EQ(s.row(4), padded(c.row4)) << c.name;
        com_close();
    }
}

TEST_F(ChatTest, LineChatEndsWithScreenUpToCursor) {
    caller_on_line(0);
    door_puts("Wall\nab");
    Screen before = screen_now();
    ASSERT_EQ(before.cursor_row, 2);
    ASSERT_EQ(before.cursor_col, 3);
    size_t sent_before = tx().size();
    chat_until(AFTER_PROBE_MS);

    Screen after = screen_now();
    EXPECT_EQ(after.row(1), padded("Wall"));
    EXPECT_EQ(after.row(2), padded("ab"));
    EXPECT_EQ(after.cursor_row, 2);
    EXPECT_EQ(after.cursor_col, 3);
    std::string sent = tx().substr(sent_before);
    EXPECT_NE(sent.find("\n\rChat mode ended..........\n\r"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.rfind('\x0c') + 1), padded("Wall") + "ab \b \b");
}

TEST_F(ChatTest, SplitChatEndsDoorWhenCarrierDropsWhileNobodyTypes) {
    EXPECT_EXIT(
        {
            caller_on_line(1);
            fake::at(500, [] { fake::uart(COM1).dcd = false; });
            door_chat();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ChatTest, LineChatEndsDoorWhenCarrierDrops) {
    EXPECT_EXIT(
        {
            caller_on_line(0);
            fake::at(AFTER_PROBE_MS, [] { fake::uart(COM1).dcd = false; });
            door_chat();
        },
        ::testing::ExitedWithCode(0), "");
}

}   // namespace
