// utf8_line.h - the caller's line when the caller's terminal reads UTF-8.
//
// The door's texts are code page 437 and its colours those of an ANSI-BBS
// terminal, where bold is the bright half of the palette.  Most terminals of
// today read UTF-8 and many show bold as a heavier font, not a brighter
// colour.  For such a caller the UART model passes every byte the door sends
// through utf8_send: a byte 80h-FFh becomes the UTF-8 of the glyph the PC
// shows for it, and a bright foreground (bold with 30-37) goes out as bold
// with 90-97; escape sequences and control bytes pass as they are.  What the
// caller types passes through utf8_receive: each UTF-8 character becomes the
// code page 437 byte of the same glyph, so everything above the line keeps
// working on code page 437.  A character the code page lacks and bytes that
// are no UTF-8 are dropped; a character split across reads is joined.
//
// No system calls here: the UART model reads and writes the line.
#pragma once

#include <cstddef>
#include <cstdint>

// A control sequence is held until its final byte, to see whether it sets
// colours; a longer one passes as it is.
constexpr size_t UTF8_HELD_BYTES = 32;
// The most that one byte of the door's can put on the line: a held
// sequence, a colour added to it, its final byte, or a glyph after it.
constexpr size_t UTF8_MOST_OUT = UTF8_HELD_BYTES + 8;

enum class Utf8Output : uint8_t { text, escape, sequence, passing };

struct Utf8Line {
    // What the door sends.
    Utf8Output output = Utf8Output::text;
    uint8_t held[UTF8_HELD_BYTES] = {};   // a sequence's bytes after ESC [
    size_t held_len = 0;
    bool bold = false;   // the intensity the caller's terminal has
    int8_t fg = -1;      // its foreground 0-7, -1 the default
    // What the caller types.
    uint32_t code = 0;    // the character being joined
    uint32_t least = 0;   // the lowest code of its length
    uint8_t need = 0;     // its bytes still to come
};

// One byte of the door's: what goes on the line is put in out, which has
// room for UTF8_MOST_OUT.  Returns the count, 0 while a sequence is held.
size_t utf8_send(Utf8Line& u, uint8_t byte, uint8_t* out);
// n bytes from the caller; the code page 437 bytes go to out, at most n of
// them.  out may be in.  Returns the count.
size_t utf8_receive(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out);
