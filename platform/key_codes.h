// key_codes.h - the PC's keys as the door reads them: the BIOS scan codes
// (INT 16h's AH) of the keys without a character that the door acts on,
// and the two ways the door turns one into a number of its own.  The
// sysop's keys, the editor and the tests all name a key through here.
#pragma once

#include <cstdint>

constexpr uint8_t SCAN_ALT_D = 0x20;
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_F7 = 0x41;
constexpr uint8_t SCAN_F8 = 0x42;
constexpr uint8_t SCAN_F9 = 0x43;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_DELETE = 0x53;

// A key of the local keyboard without a character, as con_get_key gives
// it: above every byte.
constexpr int EXTENDED_KEY = 256;
constexpr int extended_key(uint8_t scan) { return EXTENDED_KEY + scan; }

// The BIOS key word of a key without a character (AL 0).  The editor takes
// the caller's arrows and Delete as these, which no byte from the line can
// be.
constexpr int bios_key_word(uint8_t scan) { return scan << 8; }
