// Keys typed on the sysop's terminal (a pseudo-terminal) reach the door as
// the keyboard BIOS words of a PC: AH the scan code, AL the character.
#include "platform/control_codes.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "tests/platform/posix/terminal_child.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyCase {
    const char* name;
    const char* typed;   // what xterm sends
    std::vector<uint16_t> words;
};

constexpr uint16_t word(uint8_t scan, uint8_t ch = 0) {
    return static_cast<uint16_t>(bios_key_word(scan, ch));
}

// clang-format off
const KeyCase KEYS[] = {
    {"letter", "a", {word(SCAN_LETTERS['a' - 'a'], 'a')}},
    {"capital letter", "Z", {word(SCAN_LETTERS['z' - 'a'], 'Z')}},
    {"digit", "7", {0x0037}},
    {"F1", "\x1bOP", {word(SCAN_F1)}},
    {"F10", "\x1b[21~", {word(SCAN_F10)}},
    {"cursor up", "\x1bOA", {word(SCAN_UP)}},
    {"cursor down", "\x1bOB", {word(SCAN_DOWN)}},
    {"cursor left", "\x1bOD", {word(SCAN_LEFT)}},
    {"cursor right", "\x1bOC", {word(SCAN_RIGHT)}},
    {"Home", "\x1bOH", {word(SCAN_HOME)}},
    {"End", "\x1bOF", {word(SCAN_END)}},
    {"Page Up", "\x1b[5~", {word(SCAN_PAGE_UP)}},
    {"Page Down", "\x1b[6~", {word(SCAN_PAGE_DOWN)}},
    {"Insert", "\x1b[2~", {word(SCAN_INSERT)}},
    {"Delete", "\x1b[3~", {word(SCAN_DELETE)}},
    // Sequences of other terminals than the one TERM names.
    {"Home as a VT220 sends it", "\x1b[1~", {word(SCAN_HOME)}},
    {"cursor up outside keypad mode", "\x1b[A", {word(SCAN_UP)}},
    {"F1 as rxvt sends it", "\x1b[11~", {word(SCAN_F1)}},
    {"F5 as the Linux console sends it", "\x1b[[E", {word(SCAN_F5)}},
    {"Alt-D", "\x1b" "d", {word(SCAN_ALT_D)}},
    {"Alt with a capital letter", "\x1bX", {word(SCAN_LETTERS['x' - 'a'])}},
    {"lone ESC", "\x1b", {word(SCAN_ESC, ASCII_ESC)}},
    {"ESC then a digit is two keys", "\x1b" "1", {word(SCAN_ESC, ASCII_ESC), '1'}},
    {"Enter", "\r", {word(SCAN_ENTER, ASCII_CR)}},
    {"Backspace sends DEL", "\x7f", {word(SCAN_BACKSPACE, ASCII_BS)}},
    {"UTF-8 with a code page 437 form", "\xc3\xa9", {0x0082}},
    {"UTF-8 box drawing", "\xe2\x95\x94", {0x00C9}},
    {"UTF-8 without a code page 437 form is dropped", "\xe2\x82\xac" "b", {word(SCAN_LETTERS['b' - 'a'], 'b')}},
};
// clang-format on

TEST(Keyboard, TerminalKeysBecomeBiosWords) {
    size_t total = 0;
    for (const KeyCase& k : KEYS) total += k.words.size();
    TerminalChild child("xterm-256color", [total] {
        host_kbd_key_waiting();
        child_mark("ready");
        for (size_t i = 0; i < total; ++i) child_report(host_kbd_read_key());
    });
    ASSERT_TRUE(child.wait_mark("ready"));
    for (const KeyCase& k : KEYS) {
        child.send(k.typed);
        for (uint16_t want : k.words) {
            uint16_t got = 0;
            ASSERT_TRUE(child.read_report(&got)) << k.name;
            EXPECT_EQ(got, want) << k.name;
        }
    }
    EXPECT_EQ(child.wait_exit(), 0);
}

// Looking for a key takes nothing out: the key stays until it is read.
TEST(Keyboard, WaitingKeyStaysUntilRead) {
    TerminalChild child("xterm-256color", [] {
        host_kbd_key_waiting();
        child_mark("ready");
        while (!host_kbd_key_waiting()) {}
        child_report(host_kbd_key_waiting());
        child_report(host_kbd_read_key());
        child_report(host_kbd_key_waiting());
    });
    ASSERT_TRUE(child.wait_mark("ready"));
    child.send("\x1bOP");
    uint16_t still = 0, key = 0, after = 9;
    ASSERT_TRUE(child.read_report(&still));
    ASSERT_TRUE(child.read_report(&key));
    ASSERT_TRUE(child.read_report(&after));
    EXPECT_EQ(still, 1);
    EXPECT_EQ(key, word(SCAN_F1));
    EXPECT_EQ(after, 0);
    EXPECT_EQ(child.wait_exit(), 0);
}

}   // namespace
