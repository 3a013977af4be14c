// utf8_line.h - the caller's line when the caller's terminal reads UTF-8.
//
// The door's texts are code page 437 and its colours those of an ANSI-BBS
// terminal, where bold is the bright half of the palette.  Most terminals of
// today read UTF-8 and many show bold as a heavier font, not a brighter
// colour.  For such a caller the UART model passes every byte the door sends
// through utf8_send: a byte 80h-FFh becomes the UTF-8 of the glyph the PC
// shows for it, and a bright foreground (bold with 30-37) goes out as bold
// with 90-97; escape sequences and control bytes pass as they are, except
// in the wall's own text (utf8_send_glyph), where 01h is a smiling face.  What the
// caller types passes through utf8_receive: each UTF-8 character becomes the
// code page 437 byte of the same glyph, so everything above the line keeps
// working on code page 437.  A character the code page lacks is dropped; a
// character split across reads is joined.  A byte that neither begins nor
// continues a well-formed UTF-8 character is taken as the code page 437
// character of that byte: a caller on a code page 437 terminal, behind a BBS
// that translates only what the door sends, still gets his é (82h) and
// █ (DBh).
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

// The bytes of a character being joined before its last one comes; if it
// breaks off, they come out as code page 437 characters of their own.
constexpr size_t UTF8_JOINED_BYTES = 3;

enum class Utf8Output : uint8_t { text, escape, sequence, passing };

struct Utf8Line {
    // What the door sends.
    Utf8Output output = Utf8Output::text;
    uint8_t held[UTF8_HELD_BYTES] = {};   // a sequence's bytes after ESC [
    size_t held_len = 0;
    bool bold = false;   // the intensity the caller's terminal has
    int8_t fg = -1;      // its foreground 0-7, -1 the default
    // What the caller types.
    uint32_t code = 0;                       // the character being joined
    uint8_t need = 0;                        // its bytes still to come
    uint8_t next_first = 0, next_last = 0;   // what the next of them may be
    uint8_t taken[UTF8_JOINED_BYTES] = {};   // its bytes so far, as they came
    uint8_t taken_len = 0;
};

// One byte of the door's: what goes on the line is put in out, which has
// room for UTF8_MOST_OUT.  Returns the count, 0 while a sequence is held.
size_t utf8_send(Utf8Line& u, uint8_t byte, uint8_t* out);
// One byte of text that the door says is a glyph whatever its value: a
// control byte too goes as the UTF-8 of the PC's glyph for it.
size_t utf8_send_glyph(Utf8Line& u, uint8_t byte, uint8_t* out);
// utf8_send (utf8_send_glyph when `glyphs`) of each of n bytes in turn, into
// out, for as long as UTF8_MOST_OUT of its room are left before the next
// byte.  Puts in *made what went into out; returns how many bytes it took.
size_t utf8_send_run(Utf8Line& u, bool glyphs, const uint8_t* in, size_t n, uint8_t* out, size_t room,
                     size_t* made);
// n bytes from the caller; the code page 437 bytes go to out, which is not
// in and has room for n + utf8_held(u) of them.  Returns the count.
size_t utf8_receive(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out);
// The caller's bytes held for a character not yet finished.
inline size_t utf8_held(const Utf8Line& u) { return u.taken_len; }
