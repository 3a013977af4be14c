// console.h - the sysop's local screen and keyboard.
//
// The door mirrors everything it sends the caller on the PC's own text
// screen, so that the sysop sees what the caller sees.  This layer writes
// straight into text video memory (host_video_memory): rectangle fills,
// saves, restores and moves, strings and single cells, a character writer
// with the door's line discipline (con_putc) in the 80 x 23 text window, the
// cursor through the video BIOS, and the local keys through the keyboard
// BIOS.  On a CGA every access is timed to the display's retrace.
//
// Above that stands the local ANSI interpreter (ansi_local_putc): the byte
// stream the door sends the caller, interpreted on the local screen, and the
// conversion between PC attributes and ANSI SGR sequences.
//
// Rows 24-25 belong to the sysop's status bar, which lives in door/; the
// interpreter redraws it through a hook that door start-up installs.
//
// All coordinates are 1-based: rows 1-25, columns 1-80.  No operation checks
// its coordinates; callers keep them on the screen.
#pragma once

#include <cstddef>
#include <cstdint>

// An 8-bit PC text attribute: bits 0-3 foreground (bit 3 bright), bits 4-6
// background, bit 7 blink.
using TextAttr = uint8_t;

constexpr int CON_ROWS = 25;
constexpr int CON_COLS = 80;
constexpr int CON_TEXT_ROWS = 23;           // the text window; 24-25 the status bar
constexpr TextAttr CON_BLANK_ATTR = 0x07;   // what scrolling and clearing leave

// ---------------------------------------------------------------- state

// Where a colour adapter's text is, and a monochrome one's.
constexpr uint16_t CON_COLOUR_SEGMENT = 0xB800;
constexpr uint16_t CON_MONO_SEGMENT = 0xB000;

// The interpreter's one call into the status bar, installed by door start-up.
using ConStatusHook = void (*)();

// Everything the console changes while the door runs, as the program starts
// with it: a VGA in mode 3, no sequence begun.  The names the console's code
// uses are references into it (below, and in console_internal.h), so a test
// starts the console afresh with `con_state = ConState{};`.
struct ConState {
    uint16_t video_segment = CON_COLOUR_SEGMENT;   // or CON_MONO_SEGMENT
    bool cga = false;                              // accesses timed to the retrace
    int16_t fg = 7;                                // colour con_putc writes with, 0-15
    int16_t bg = 0;                                // 0-15; 8-15 the blinking forms of 0-7
    int16_t cursor_start = -1;                     // captured cursor shape, -1 until captured
    int16_t cursor_end = -1;
    int16_t ansi_state = 0;       // characters of the sequence collected; 0 none
    char ansi_buf[257] = {};      // ESC, "[", parameters, final character
    int16_t ansi_saved_row = 1;   // the cell saved by ESC[s, 1-based
    int16_t ansi_saved_col = 1;
    ConStatusHook status_hook = nullptr;
};
inline ConState con_state;

inline constinit int16_t& con_fg = con_state.fg;
inline constinit int16_t& con_bg = con_state.bg;

// ---------------------------------------------------------------- screen

// Detects the adapter, once at start-up: a mode other than 2, 3 or 7 is set
// to 3; mode 7 draws at B000h; a colour adapter without an EGA/VGA BIOS (a
// CGA) has every access timed to the retrace.
void con_init();
// Nothing once the host shows no screen (host_video_shown).
void con_fill(int top, int left, int bottom, int right, int ch, int attr);
void con_save(int top, int left, int bottom, int right, uint8_t* buffer);
void con_restore(int top, int left, int bottom, int right, const uint8_t* buffer);
// Characters only, attributes kept; runs on into the next row past column 80.
void con_write_at(int row, int col, const char* text);

// ---------------------------------------------------------------- cursor

void con_cursor_move(int row, int col);
int con_cursor_row();
int con_cursor_col();
void con_cursor_off();
void con_cursor_on();

// ---------------------------------------------------------------- keyboard

int con_key_waiting();   // 1 when a key is there; takes nothing
int con_peek_key();      // the key con_get_key would give, left there; 0 for none
// Waits for a key: its character 1-255, or 256 + scan code when the
// character is 0 (F1 is 315, cursor up 328).
int con_get_key();

// Appends one character in place; the caller provides the room.
char* string_append_char(char* s, int ch);

// ---------------------------------------------------------------- ANSI

// The interpreter's one call into the status bar, installed by door start-up.
void con_set_status_hook(ConStatusHook hook);

// Interprets one byte (a sign-extended char is taken by its low byte) in the
// text window: text, BEL, BS, HT, LF (which also returns), CR, FF, and the
// sequences ESC[...H/F/A/B/C/D/J/K/m/n/s/u.  Unknown and malformed sequences
// are dropped; a lone ESC shows as its glyph with the byte after it.
// Nothing at all once the host shows no screen (host_video_shown).
void ansi_local_putc(int ch);
// ansi_local_putc of each byte, with a run of text drawn a row at a time.
void ansi_local_write(const char* text, size_t n);
void ansi_local_puts(const char* text);
// The full SGR sequence for attr ("\x1b[0;37;40m" for 07h), NUL-terminated,
// in a buffer of at least ATTR_ANSI_BYTES.  Always the whole colour (reset,
// blink, bright, foreground, background), never only what changed.
constexpr int ATTR_ANSI_BYTES = 15;
char* attr_to_ansi(TextAttr attr, char* buffer);
size_t attr_ansi_sequence(TextAttr attr, char* out);   // the same; its length
