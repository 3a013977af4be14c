// Keys typed on the sysop's terminal (a pseudo-terminal) reach the door as
// the keyboard BIOS words of a PC: AH the scan code, AL the character.
#include "platform/host.h"
#include "tests/platform/posix/terminal_child.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyCase {
    const char* name;
    const char* typed;   // what xterm sends
    std::vector<uint16_t> words;
};

// clang-format off
const KeyCase KEYS[] = {
    {"letter", "a", {0x1E61}},
    {"capital letter", "Z", {0x2C5A}},
    {"digit", "7", {0x0037}},
    {"F1", "\x1bOP", {0x3B00}},
    {"F10", "\x1b[21~", {0x4400}},
    {"cursor up", "\x1bOA", {0x4800}},
    {"cursor down", "\x1bOB", {0x5000}},
    {"cursor left", "\x1bOD", {0x4B00}},
    {"cursor right", "\x1bOC", {0x4D00}},
    {"Home", "\x1bOH", {0x4700}},
    {"End", "\x1bOF", {0x4F00}},
    {"Page Up", "\x1b[5~", {0x4900}},
    {"Page Down", "\x1b[6~", {0x5100}},
    {"Insert", "\x1b[2~", {0x5200}},
    {"Delete", "\x1b[3~", {0x5300}},
    // Sequences of other terminals than the one TERM names.
    {"Home as a VT220 sends it", "\x1b[1~", {0x4700}},
    {"cursor up outside keypad mode", "\x1b[A", {0x4800}},
    {"F1 as rxvt sends it", "\x1b[11~", {0x3B00}},
    {"F5 as the Linux console sends it", "\x1b[[E", {0x3F00}},
    {"Alt-D", "\x1b" "d", {0x2000}},
    {"Alt with a capital letter", "\x1bX", {0x2D00}},
    {"lone ESC", "\x1b", {0x011B}},
    {"ESC then a digit is two keys", "\x1b" "1", {0x011B, 0x0031}},
    {"Enter", "\r", {0x1C0D}},
    {"Backspace sends DEL", "\x7f", {0x0E08}},
    {"UTF-8 with a code page 437 form", "\xc3\xa9", {0x0082}},
    {"UTF-8 box drawing", "\xe2\x95\x94", {0x00C9}},
    {"UTF-8 without a code page 437 form is dropped", "\xe2\x82\xac" "b", {0x3062}},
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
    EXPECT_EQ(key, 0x3B00);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(child.wait_exit(), 0);
}

}   // namespace
