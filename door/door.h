// door.h - the door environment: the caller, the connection, the terminal.
//
// A BBS starts the door for one caller with the name of a configuration
// file.  door_init reads that file and the BBS's drop file into the one
// DoorInfo record (or runs a local logon at the console), opens the serial
// port, registers door_exit, asks an ANSI caller's terminal whether it reads
// UTF-8 (unless --charset says) and draws the sysop's status bar.  The serial
// port's UART stands on a serial device, on the door's own standard input
// and output (argument 2 STDIO, for a BBS that starts doors on a
// pseudo-terminal), or on a descriptor that a DOOR32.SYS drop file names.
// From then on the application talks to the caller only through this layer:
//
//   output   door_putc and the functions built on it send every character to
//            the local ANSI interpreter and, with a caller on the line
//            (baud != 0), to the serial port; colour and cursor sequences
//            only when the caller's terminal takes ANSI (graphics != 0).
//   input    door_get_key waits for a key from the local keyboard or the
//            caller, ends the door when the caller is idle three minutes,
//            has used his time or lost the carrier, and hands the sysop's
//            function keys to door_sysop_key instead of returning them.
//   sysop    the status bar on rows 24-25 and the keys Alt-D (drop to a
//            shell), F6/F7 (take/give five minutes), F9 (end), F10 (chat),
//            Home (switch the bar).
//
// Set-up failures print one message on standard output (0xFE, a blank, the
// text, two bells) and end the program with exit code 1; with STDIO the host
// sends it to standard error, off the caller's stream.  The system log gets
// the same message, naming paths as the sysop wrote them.  After set-up
// every end goes through exit(0), and door_exit logs the end of the call and
// puts the port and screen back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/door_info.h"
#include "door/door_state.h"

// 16-bit key value of door_get_key: 0-255 a byte from the caller or an
// ordinary local key, 256 + BIOS scan code an extended local key.
using KeyCode = uint16_t;

// ---------------------------------------------------------------- set-up

// Brings the door up: the options, multitasker, local screen, configuration
// and drop file (or the local logon), serial port, exit handler, entry time,
// the cleared screen with the status bar.  Returns only when the door is ready.
void door_init(int argc, char** argv);
// The argument vector door_init saved.
inline constinit int& door_argc = door_state.argc;
inline constinit char**& door_argv = door_state.argv;
// The configuration file's lines as the door read them, for the wall's own
// lines 6-9: the file is opened once, so both read the same one even where
// a directory holds its name in two cases.
inline constinit DoorConfigLines& door_config = door_state.config_lines;
// Reads the nine lines of a configuration file: each line whole, cut at
// what the door keeps of it (80 characters, 79 for line 2's drop path, the
// first character of lines 6-9), so that a long line never runs on into the
// next; a line the file lacks is empty.
void door_config_read_lines(HostFile* file, DoorConfigLines* lines);

// Prints a fatal set-up message (the door's or the wall's) on standard
// output, writes it to the system log, and ends with exit code 1.  `words`
// are framed as the door's set-up messages are ("\xfe <words>!" and two
// bells), and hold at most one %s, replaced by
// arg (nullptr when it has none); the log names `logged` there instead when
// given: the path as the sysop wrote it, where arg is the door's upper-cased
// form.
[[noreturn]] void door_fatal(const char* words, const char* arg, const char* logged = nullptr);

// Tells the sysop of a failure once the door runs, one line on standard
// error: "\xfe ERROR: <what>: <why>!".  The caller never sees it.
void door_report_failure(const char* what, const char* why);
// Something the sysop should know that is no failure, the same two ways.
void door_report_note(const char* text);

// ---------------------------------------------------------------- output

// The low byte of c to the local screen and, with a caller, to the port; a
// line feed goes out as LF CR.  Returns c.
int door_putc(int c);
// Every byte up to the NUL; a text from a file or the caller goes out this
// way, never as a format.
void door_puts(const char* s);
// Text of the wall (OneLiners, rules), as door_write draws it on the local
// screen; a UTF-8 caller gets each byte as the glyph the PC shows for it, a
// control byte too, where door_write would send the control.
void door_write_text(const char* text, size_t n);
// n bytes as door_putc shows and sends each, a run at a time.
void door_write(const char* text, size_t n);
// Formats into a 1024-byte buffer taken from the heap for this call (output
// past 1023 characters is cut; without the buffer nothing is written) and
// writes the result with door_write.  Returns the characters written.
int door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Colour and cursor act on both sides, and only when graphics is set.
void door_set_color(int fg, int bg);
// The sequence door_set_color sends, into `out` (ATTR_ANSI_BYTES at least);
// its length, 0 when graphics is not set.
size_t door_color_sequence(int fg, int bg, char* out);
// Clears the text area (rows 1-23) of both screens and homes the cursor:
// ESC[2J and ESC[H with graphics, a form feed without.
void door_clear_text();
void door_clear_screen();              // door_clear_text, and redraws the bar
void door_goto_xy(int col, int row);   // column first
int door_current_fg();                 // the local interpreter's colour pair
int door_current_bg();

// ---------------------------------------------------------------- input

// Waits for a key that is not a sysop key, the local keyboard first.  While
// nothing is waiting it ends the door (exit 0) on a lost carrier, after three
// idle intervals of 61 seconds or when door_time_left is below 1, and
// gives the time slice away on every pass.  Every start, and every restart
// after a sysop key, begins a fresh idle count and redraws the status bar.
KeyCode door_get_key();
// door_get_key for a one-key answer.  A line end of the caller's that comes
// with the answer or within half a second of it is the answer's own (a
// client in line mode sends one with every key), and is dropped.
KeyCode door_get_answer();
// Between the slices of a wait for something that is not a key: ends the
// door as door_get_key does on a lost carrier, the time limit or the
// sysop's F9, and on a signal as every wait does; returns at once otherwise.
void door_hear_ends();
// The time since entry as it has passed (host_elapsed_ms), across midnight,
// a step of the clock or a change of daylight-saving time alike.
int door_time_on();          // whole minutes since entry
int32_t door_seconds_on();   // whole seconds since entry
int door_time_left();        // time_limit - door_time_on; may be negative

// ---------------------------------------------------------------- system log

// How a call ended (DoorEnd, door/door_state.h), for the system log's last line.
void door_set_end(DoorEnd how);
void door_note_saved();   // a OneLiner of this call went into the wall
// The caller's name as the logs write it: a control byte (below 20h, and
// 7Fh) as "?", so that a name with ESC in it cannot drive the terminal a
// sysop reads a log on; every other byte as it is.
const char* door_logged_name();
