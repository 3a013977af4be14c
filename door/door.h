// door.h - the door environment: the caller, the connection, the terminal.
//
// A BBS starts the door for one caller with the name of a configuration
// file.  door_init reads that file and the BBS's drop file into the one
// DoorInfo record (or runs a local logon at the console), opens the serial
// port, registers door_exit and draws the sysop's status bar.  The serial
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
// sends it to standard error, off the caller's stream.  After set-up every
// end goes through exit(0), and door_exit puts the port and screen back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/door_info.h"

// 16-bit key value of door_get_key: 0-255 a byte from the caller or an
// ordinary local key, 256 + BIOS scan code an extended local key.
using KeyCode = uint16_t;

// ---------------------------------------------------------------- set-up

// Brings the door up: multitasker, local screen, configuration and drop file
// (or the local logon), serial port, exit handler, entry time, the cleared
// screen with the status bar.  Returns only when the door is ready.
void door_init(int argc, char** argv);
void door_exit();                      // the exit handler; never called directly
// The second's pause before the door ends, in which the caller reads its
// last words; none when they could not be sent in the time the end gives
// them.
void door_end_pause();
// Notes the time of day as the caller's entry time, from which the minutes
// on and left are counted.
void door_note_entry_time();
// Lines 1-5 of the configuration file named by argument 1, then the drop
// file of the BBS type on line 1, or the local logon when argument 2 is
// LOCAL.  A drop file that gives a speed but no port 1-4 is a local call.
// Argument 2 STDIO (any case) hands standard output to the caller before
// anything is written, then reads the drop file as usual and makes the call
// a remote one on standard input and output: port 1 unless the file names
// one of 1-4, at the file's speed or 38400 when it gives none.
void door_read_config();
// Whether argument 2 was STDIO; door_read_config sets it first of all, so
// the DOOR32.SYS reader knows that the caller is not on the handle it names.
extern bool door_caller_on_stdio;
// Prints a fatal set-up message on standard output and ends with exit code 1.
// `format` holds at most one %s, replaced by arg (nullptr when it has none).
[[noreturn]] void door_fatal(const char* format, const char* arg);

// The set-up file: its name (for every error message), its stream, and its
// line reader.  One set-up file is open at a time.
struct HostFile;
extern char set_up_file_name[DOOR_TEXT + 13];
extern HostFile* set_up_file;
// The next line of the set-up file without its line end, in a 256-byte
// buffer that the next call overwrites; a line of 255 characters or more
// arrives in pieces.  Ends the program with the read error past the end.
char* drop_read_line();
bool drop_file_exists(const char* path);
// Copies at most max_chars characters and a NUL: a value longer than its
// field is cut, never overrun.
void drop_copy_text(char* field, const char* text, size_t max_chars);
// Removes leading blanks, then trailing ones; blanks only become empty.
void strip_blanks(char* text);

void read_door_sys();      // GAP
void read_pcboard_sys();   // PCB
void read_sfdoors();       // SF
void read_dorinfo();       // RBBS
void read_callinfo();      // WC
void read_tribbs_sys();    // TRIBBS
void read_chain_txt();     // WWIV
// DOOR32: a local call, or one on the inherited serial device or telnet
// socket that line 2 names, opened on port 1.  A handle that is not an open
// descriptor of that kind ends the program.
void read_door32_sys();

// The argument vector door_init saved, for the wall's second reading of the
// configuration file.
extern int door_argc;
extern char** door_argv;

// ---------------------------------------------------------------- output

// The low byte of c to the local screen and, with a caller, to the port; a
// line feed goes out as LF CR.  Returns c.
int door_putc(int c);
// Every byte up to the NUL; a text from a file or the caller goes out this
// way, never as a format.
void door_puts(const char* s);
// Formats into a 1024-byte buffer taken from the heap for this call (output
// past 1023 characters is cut; without the buffer nothing is written) and
// writes the result with door_putc.  Returns the characters written.
int door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Colour and cursor act on both sides, and only when graphics is set.
void door_set_color(int fg, int bg);
void door_clear_screen();               // form feed without graphics; redraws the bar
void door_goto_xy(int col, int row);    // column first
int door_current_fg();                  // the local interpreter's colour pair
int door_current_bg();

// ---------------------------------------------------------------- input

// Waits for a key that is not a sysop key, the local keyboard first.  While
// nothing is waiting it ends the door (exit 0) on a lost carrier, after three
// idle intervals of 61 clock seconds or when door_time_left is below 1, and
// gives the time slice away on every pass.  Every start, and every restart
// after a sysop key, begins a fresh idle count and redraws the status bar.
KeyCode door_get_key();
int door_time_on();        // whole minutes since entry, across midnight
int door_time_left();      // time_limit - door_time_on; may be negative
// The watch over the waits on the caller's line (door_init installs it with
// com_set_line_watch): the sysop's F9 and the time limit end the door there
// too.  Returns the milliseconds until the time runs out.
int door_watch_line();

// ---------------------------------------------------------------- sysop

extern int16_t status_help_view;         // 0 caller view, else help view; Home switches
extern int16_t chat_active;              // 1 while door_chat runs; F10 then does nothing
extern uint8_t door_shell_screen[4000];  // the screen saved over the drop to the shell

// Redraws rows 24-25 of the local screen only; texts are cut at column 80.
void door_status_line();
// Reads one local key (call it only when con_key_waiting): 0 when it was a
// sysop key and has been acted on, otherwise the key.  F9 ends the door.
KeyCode door_sysop_key();
// Ends the door when the sysop's next key is F9; any other key is left for
// door_get_key.  For the waits where no other sysop key is taken.
void door_sysop_quit_check();

// ---------------------------------------------------------------- chat

void door_chat();
void chat_scroll_window(int color);
void chat_wrap_word(char* row_text, char* carried, int key);
void chat_putc_wrap(int key);
