// cp437.h - code page 437, the PC's character set, as Unicode.
//
// Every text of the door is code page 437 bytes: the wall, its data file, the
// log, the screens.  Where those bytes meet something that reads Unicode (the
// sysop's terminal, a keyboard that types UTF-8, a web page), each byte
// stands for the glyph the PC's screen draws for it, control codes included:
// 01h is a smiling face there, not a control character.
#pragma once

#include <cstdint>

constexpr int CP437_UTF8_MAX = 3;   // every glyph lies below U+10000

char32_t cp437_glyph(uint8_t byte);   // 00h a blank; 01h-1Fh and 7Fh the PC's glyphs
int cp437_byte(char32_t glyph);       // the byte 80h-FFh the PC draws as glyph; -1 for none
// The glyph of byte as UTF-8 in out; returns the number of bytes, 1-3.
int cp437_utf8(uint8_t byte, char* out);
