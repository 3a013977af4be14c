// key_codes.h - the PC's keys as the door reads them: the BIOS scan codes
// (INT 16h's AH) of the keys without a character that the door acts on,
// and the two ways the door turns one into a number of its own.  The
// sysop's keys, the editor and the tests all name a key through here.
#pragma once

#include <cstdint>

constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;   // Shift-Tab too, with no character
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_SPACE = 0x39;
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F2 = 0x3C;
constexpr uint8_t SCAN_F3 = 0x3D;
constexpr uint8_t SCAN_F4 = 0x3E;
constexpr uint8_t SCAN_F5 = 0x3F;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_F7 = 0x41;
constexpr uint8_t SCAN_F8 = 0x42;
constexpr uint8_t SCAN_F9 = 0x43;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_INSERT = 0x52;
constexpr uint8_t SCAN_DELETE = 0x53;

// The letter keys a to z, in the alphabet's order.  Alt with a letter gives
// the letter's scan code and no character.
constexpr uint8_t SCAN_LETTERS[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
constexpr uint8_t SCAN_ALT_D = SCAN_LETTERS['d' - 'a'];

// A key of the local keyboard without a character, as con_get_key gives
// it: above every byte.
constexpr int EXTENDED_KEY = 256;
constexpr int extended_key(uint8_t scan) { return EXTENDED_KEY + scan; }

// The BIOS key word of a key without a character (AL 0).  The editor takes
// the caller's arrows and Delete as these, which no byte from the line can
// be.
constexpr int bios_key_word(uint8_t scan) { return scan << 8; }
// The BIOS key word of a key that gives a character as well.
constexpr int bios_key_word(uint8_t scan, uint8_t ch) { return scan << 8 | ch; }
