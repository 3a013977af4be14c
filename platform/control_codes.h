// control_codes.h - the ASCII control codes the door reads from its caller
// and keyboards and writes to its screens and line, by name, for every layer.
// The keys without a character are named in platform/key_codes.h.
#pragma once

constexpr int ASCII_NUL = 0;
constexpr int ASCII_BS = 8;        // backspace
constexpr int ASCII_LF = 10;       // line feed
constexpr int ASCII_FF = 12;       // form feed: clear the screen
constexpr int ASCII_CR = 13;       // carriage return; the Enter key
constexpr int ASCII_XON = 0x11;    // DC1: the caller's terminal takes more
constexpr int ASCII_XOFF = 0x13;   // DC3: the caller's terminal holds the line
constexpr int ASCII_ESC = 27;
constexpr int ASCII_BLANK = 32;
constexpr int ASCII_DEL = 127;
