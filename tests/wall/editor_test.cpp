#include "wall_fixture.h"

namespace wall_test {
namespace {

const std::string UP = "\x1b[A";
const std::string DOWN = "\x1b[B";
const std::string RIGHT = "\x1b[C";
const std::string LEFT = "\x1b[D";
const std::string END = "\n\r\r";   // Enter: the line feed goes out as LF CR, then the editor's CR

std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One row: what the caller types, the text the editor returns and what the
// caller's terminal is sent.
struct EditCase {
    const char* name;
    std::string keys;
    std::string text;
    std::string echo;
};

class EditorTest : public WallTest {
protected:
    void SetUp() override {
        WallTest::SetUp();
        connect_caller();
    }

    // Each row on an empty recall ring, after `before` was entered.
    template <size_t N>
    void expect_edits(const EditCase (&cases)[N], const char* before = nullptr) {
        for (const EditCase& c : cases) {
            SCOPED_TRACE(c.name);
            std::memset(wall_history, 0, sizeof wall_history);
            wall_history_last = 0;
            while (com_get_byte() >= 0) {}
            if (before) edit(before);
            EXPECT_EQ(edit(c.keys), c.text);
            EXPECT_EQ(caller_got(), c.echo);
        }
    }

    // One call of the editor over keys from the caller; returns the text.
    std::string edit(const std::string& keys) {
        fake::uart(COM1).tx.clear();
        caller_types(keys);
        char buffer[WALL_NEW_LIMIT];
        std::memset(buffer, 'z', sizeof buffer);
        wall_edit_line(buffer, WALL_NEW_LIMIT);
        return buffer;
    }
};

TEST_F(EditorTest, KeysGiveTextAndEcho) {
    // clang-format off
    const EditCase cases[] = {
        {"plain text", "abc\r", "abc", "abc" + END},
        {"the 77th character is refused", std::string(77, 'a') + "\r", std::string(76, 'a'),
         std::string(76, 'a') + END},
        {"Ctrl-B then X inserts at the start", "abc\x02X\r", "Xabc", "abc\b\b\bXabc\b\b\b" + END},
        {"Ctrl-A makes X overwrite", "abc\x01\x02X\r", "Xbc", "abc\b\b\bX" + END},
        {"the cursor stands after the inserted X", "abc\x02XY\r", "XYabc",
         "abc\b\b\bXabc\b\b\bYabc\b\b\b" + END},
        {"left twice and Backspace", "abc" + LEFT + LEFT + "\b\r", "bc", "abc\b\b\bbc \b\b\b" + END},
        {"Backspace at the start does nothing", "\babc\x02\b\r", "abc", "abc\b\b\b" + END},
        {"DEL deletes like Backspace", "ab\x7f\r", "a", "ab\b \b" + END},
        {"right after left", "ab" + LEFT + LEFT + RIGHT + "X\r", "aXb", "ab\b\baXb\b" + END},
        {"Ctrl-E goes to the end", "abc\x02\x05" "d\r", "abcd", "abc\b\b\babcd" + END},
        {"Ctrl-X erases the line", "abc\x02\x18" "d\r", "d", "abc\b\b\babc" + times(3, "\b \b") + "d" + END},
        {"overwrite at the end lengthens the line", "ab\x01" "c\r", "abc", "abc" + END},
        {"a full line cannot be overwritten", std::string(76, 'a') + "\x01\x02" "b\r", std::string(76, 'a'),
         std::string(76, 'a') + times(76, "\b") + END},
        {"ESC [ x is a sequence, dropped whole", "a\x1b[x\r", "a", "a" + END},
        {"ESC q inserts the q", "a\x1bq\r", "aq", "aq" + END},
        {"Tab is ignored", "a\tbc\r", "abc", "abc" + END},
        {"the upper half of code page 437 is text", "h\x82llo \xdb\xff\r", "h\x82llo \xdb\xff",
         "h\x82llo \xdb\xff" + END},
        {"cursor up without history erases the line", "ab" + UP + "c\r", "c", "ab" + times(2, "\b \b") + "c" + END},
        {"Ctrl-R without history erases and goes on", "ab\x12" "c\r", "c", "ab" + times(2, "\b \b") + "c" + END},
    };
    // clang-format on
    expect_edits(cases);
}

// Delete, Home, End and Insert in each form terminals send them; every
// other sequence is dropped whole, and a key that breaks one off counts.
TEST_F(EditorTest, EditingSequences) {
    const std::string start_x = "abc\b\b\bXabc\b\b\b" + END;   // X inserted at the start
    const std::string end_d = "abc\b\bbcd" + END;              // d put at the end
    // clang-format off
    const EditCase cases[] = {
        {"Delete takes the character under the cursor", "abc" + LEFT + LEFT + "\x1b[3~\r", "ac",
         "abc\b\bc \b\b" + END},
        {"Delete at the end does nothing", "abc\x1b[3~\r", "abc", "abc" + END},
        {"Home as ESC [ 1 ~", "abc\x1b[1~X\r", "Xabc", start_x},
        {"Home as ESC [ 7 ~", "abc\x1b[7~X\r", "Xabc", start_x},
        {"Home as ESC [ H", "abc\x1b[HX\r", "Xabc", start_x},
        {"Home as ESC O H", "abc\x1bOHX\r", "Xabc", start_x},
        {"End as ESC [ 4 ~", "abc" + LEFT + LEFT + "\x1b[4~d\r", "abcd", end_d},
        {"End as ESC [ 8 ~", "abc" + LEFT + LEFT + "\x1b[8~d\r", "abcd", end_d},
        {"End as ESC [ F", "abc" + LEFT + LEFT + "\x1b[Fd\r", "abcd", end_d},
        {"End as ESC O F", "abc" + LEFT + LEFT + "\x1bOFd\r", "abcd", end_d},
        {"Insert switches to overwrite", "abc\x02\x1b[2~X\r", "Xbc", "abc\b\b\bX" + END},
        {"Page Up is dropped", "a\x1b[5~b\r", "ab", "ab" + END},
        {"Ctrl-Right with parameters is dropped", "a\x1b[1;5Cb\r", "ab", "ab" + END},
        {"F5 is dropped", "a\x1b[15~b\r", "ab", "ab" + END},
        {"Shift-Tab is dropped", "a\x1b[Zb\r", "ab", "ab" + END},
        {"F1 as ESC O P is dropped", "a\x1bOPb\r", "ab", "ab" + END},
        {"a long sequence is dropped", "a\x1b[1;2;3;4;5;6~b\r", "ab", "ab" + END},
        {"Enter breaks a sequence off and ends the line", "a\x1b[3\r", "a", "a" + END},
    };
    // clang-format on
    expect_edits(cases);
}

// After hello was accepted, the next call walks the ring.
TEST_F(EditorTest, RecallRingWalk) {
    const std::string erase5 = times(5, "\b \b");
    const EditCase cases[] = {
        {"up shows hello", UP + "\r", "hello", "hello" + END},
        {"up again shows the empty oldest end", UP + UP + "\r", "", "hello" + erase5 + END},
        {"up past the end stays empty", UP + UP + UP + "\r", "", "hello" + erase5 + END},
        {"down comes back to hello", UP + UP + DOWN + "\r", "hello", "hello" + erase5 + "hello" + END},
        {"down again is the fresh line", UP + UP + DOWN + DOWN + "x\r", "x",
         "hello" + erase5 + "hello" + erase5 + "x" + END},
        {"down from the fresh line stays there", DOWN + DOWN + "x\r", "x", "x" + END},
        {"Ctrl-R writes hello and ends at once", "\x12Z\r", "hello", "hello" + END},
    };
    expect_edits(cases, "hello\r");
}

TEST_F(EditorTest, RingStoresOnlyNewNonEmptyLines) {
    edit("hello\r");
    EXPECT_EQ(wall_history_last, 1);
    edit("hello\r");
    EXPECT_EQ(wall_history_last, 1) << "the same line again is not stored twice";
    edit("Hello\r");
    EXPECT_EQ(wall_history_last, 2) << "a change of case is a new line";
    edit("\r");
    EXPECT_EQ(wall_history_last, 2) << "an empty line is never stored";
    EXPECT_EQ(edit(UP + UP + "\r"), "hello");
}

// The sysop's cursor keys come as extended keys, which the editor ignores;
// the control keys work from the local keyboard as well.
TEST_F(EditorTest, LocalKeys) {
    fake::push_chars("ab");
    fake::push_scan(SCAN_LEFT);   // 0x14B, whose low byte is K
    fake::push_scan(SCAN_UP);     // 0x148, H
    fake::push_chars("X\r");
    EXPECT_EQ(edit(""), "abX");

    fake::push_chars("ab\x02X\r");
    EXPECT_EQ(edit(""), "Xab");
}

}   // namespace
}   // namespace wall_test
