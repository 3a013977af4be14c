// console_internal.h - the console's own parts: video memory as the screen
// and cursor code keep it, and the local ANSI interpreter's state and
// parsing.  For console/ and its tests; what other folders call is in
// console/console.h, which this includes.
//
//   screen.cpp, cursor.cpp, keyboard.cpp   video memory, the cursor and the
//                                          local keys through the BIOS
//   ansi.cpp, attr.cpp   the interpreter, and PC attributes as SGR
//   string_append.cpp    one character appended in place
#pragma once

#include <cstdint>

#include "console/console.h"

// ---------------------------------------------------------------- state

// Fields of con_state (console/console.h).
inline constinit uint16_t& con_video_segment = con_state.video_segment;
inline constinit bool& con_cga = con_state.cga;
inline constinit int16_t& con_cursor_start = con_state.cursor_start;
inline constinit int16_t& con_cursor_end = con_state.cursor_end;

// ---------------------------------------------------------------- screen

void con_put_cell(int row, int col, int ch, int attr);
// Copies a rectangle so its top-left cell lands at (dest_row, dest_col);
// overlapping moves in either direction are safe.
void con_move(int top, int left, int bottom, int right, int dest_row, int dest_col);
// At the cursor, with the door's line discipline: backspace moves left
// without erasing, line feed keeps the column and scrolls on row 23, carriage
// return goes to column 1, anything else is drawn in con_bg * 16 + con_fg and
// wraps past column 80.  Returns ch.
int con_putc(int ch);
// con_putc of each of n characters that are no control code, a row's worth
// at a time.
void con_put_text(const char* text, size_t n);
// Scrolls the text window (rows 1-23) up one line; the new row 23 is blank in
// 07h, whatever the current colour.  The status bar stays.
void con_scroll_up();

// ---------------------------------------------------------------- ANSI

inline constinit int16_t& ansi_state = con_state.ansi_state;
inline constinit char (&ansi_buf)[257] = con_state.ansi_buf;
inline constinit int16_t& ansi_saved_row = con_state.ansi_saved_row;
inline constinit int16_t& ansi_saved_col = con_state.ansi_saved_col;

// The local colour changes only by way of the interpreter: this feeds it the
// sequence of bg * 16 + fg.
void ansi_local_set_color(int fg, int bg);
TextAttr attr_apply_sgr(TextAttr attr, int n);   // one SGR parameter
// Reads decimal digits in 16-bit arithmetic (0 when there are none); returns
// the position of the first non-digit.
const char* ansi_parse_number(const char* p, int16_t* out);
int ansi_is_digit(int ch);   // "0"-"9", compared as an unsigned 16-bit value
