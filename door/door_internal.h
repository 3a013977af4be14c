// door_internal.h - the door environment's own parts, for door/ and its
// tests.  What the application calls is in door/door.h, which this includes.
//
//   set_up.cpp       the command line, the set-up file and its line reader,
//                    and door_fatal, the one form of a failed set-up
//   options.cpp      the options in front of the configuration file
//   config.cpp       the configuration file, the local logon, STDIO
//   drop_files.cpp   the drop files of the BBS families, one table each
//   caller_line.cpp  the kinds of the caller's line besides COMn's device
//   door_info.h, door_info.cpp   DoorInfo, the caller's record
//   door_state.h     DoorState, what the door changes while it runs
//   door_init.cpp    the order of set-up, and the exit handler
//   output.cpp, input.cpp          door_putc and door_get_key, and the watch
//                                  over the caller's line
//   hear_ends.cpp    what ends the door, looked at in a wait for no person
//   status_line.cpp, sysop_keys.cpp, chat.cpp   the sysop's side
//   system_log.cpp, report.cpp     what the sysop is told
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/door.h"

// ---------------------------------------------------------------- set-up

// Reads the options in front of the configuration file and returns the
// index of the first argument after them; argv itself is left as it is.
// -C DIR (--directory=DIR) enters DIR there and then.  -h/--help and
// -V/--version print on standard output and end with exit code 0; an
// unknown option or a missing or unexpected value is a usage error: one line
// on standard error, exit code 2.  "--" ends the options.
int door_take_options(int argc, char** argv);
// The program's name and the arguments from `first` on, for door_argc and
// door_argv: arguments 1 and 2 in copies of the door's own, which it
// upper-cases where it reads them, so that the process's own arguments stay
// as the BBS gave them (ps, pgrep -f).  Arguments after 2 mean nothing.
void door_keep_arguments(int argc, char** argv, int first);
// What the options chose: the drop file's directory in place of
// configuration line 2 (--drop-dir), or the drop file itself whatever its
// name (--drop-file); nullptr when not given.  As the sysop wrote them.
// --no-sysop-screen keeps the sysop's screen dark (host_video_headless).
inline constinit const char*& door_drop_dir = door_state.drop_dir;
inline constinit const char*& door_drop_file = door_state.drop_file;
// What --charset said (DoorCharset, door/door_state.h).
inline constinit DoorCharset& door_charset = door_state.charset;
// What --caller-name said (DoorCallerName, door/door_state.h).
inline constinit DoorCallerName& door_caller_name = door_state.caller_name;
// Whether --sysop-shell lets Alt-D start a shell: the door's terminal may
// be the caller's line (a BBS's pseudo-terminal, DOOR32.SYS comm type 0 for
// a remote caller), and no caller may reach a shell.
inline constinit bool& door_sysop_shell = door_state.sysop_shell;
// A directory -C could not enter and an invalid --charset or --caller-name
// are set-up errors, reported by door_read_config once it knows whether
// set-up messages go to standard output or to the caller's standard error;
// a forced UTF-8 takes effect here, before any message.
void door_apply_options();

void door_exit();   // the exit handler; never called directly
// The second's pause before the door ends, in which the caller reads its
// last words; none when the caller has hung up, or when they could not be
// sent in the time the end gives them.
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
inline constinit bool& door_caller_on_stdio = door_state.caller_on_stdio;
// The descriptors 0-2 the door was started without, bit n for descriptor n.
// door_init finds them first of all and fills them, so that no file of the
// door's own takes their numbers; with STDIO a closed 0 or 1 leaves no
// caller to talk to.
inline constinit unsigned& door_closed_std_descriptors = door_state.closed_std_descriptors;

// The set-up file: its name (for every error message), its stream, and its
// line reader.  One set-up file is open at a time.
inline constinit char (&set_up_file_name)[DOOR_TEXT + 13] = door_state.set_up_file_name;
inline constinit HostFile*& set_up_file = door_state.set_up_file;
// The same file as the sysop wrote its name (argument 1, configuration line
// 2, --drop-dir or --drop-file): what the door opens and the system log names.
inline constinit char (&set_up_file_path)[DOOR_PATH_BYTES] = door_state.set_up_file_path;
// The drop file's directory as the sysop wrote it; drop_path is the door's
// upper-cased form, ending in a backslash.  drop_set_directory sets both
// from the first len characters of dir.
inline constinit char (&drop_path_as_written)[DOOR_PATH_BYTES] = door_state.drop_path_as_written;
void drop_set_directory(const char* dir, size_t len);
// Upper-cases the ASCII letters a-z in place, as the door does its names.
void drop_upper_case(char* text);
// One text line of `file` into `line` (size bytes), its line end taken off,
// read whole: the rest of a longer line is read and dropped, so the next
// read starts on the next line, and *longer says so.  false past the end.
bool door_read_text_line(HostFile* file, char* line, size_t size, bool* longer);
// The next line of the set-up file without its line end, in a 256-byte
// buffer that the next call overwrites; a longer line is cut to 255
// characters, the rest skipped.  Ends the program with the read error past
// the end, and `expected` after it when given.
char* drop_read_line(const char* expected = nullptr);
// Ends the program with the set-up file's read error, followed by a second
// line (`expected`, framed as DOOR_LINE_FRAME) that says which kind of
// file the door looked for, when the file read is of another kind.
[[noreturn]] void drop_read_failed(const char* expected = nullptr);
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

// The caller's line other than COMn's device (caller_line.cpp).  The kind
// that DOOR32.SYS's comm type names: false for none.
bool door_door32_line(long comm_type, HostLine* line);
// A call on such a line is a remote one: on `port`, or port 1 for a port
// other than 1-4, at the drop file's speed or 38400 when it gives none.
void door_make_remote(int port);
// Whether argument 2 is STDIO, in door_caller_on_stdio; if it is, the host
// keeps every message off standard output from now on.
void door_choose_stdio_line();
// With argument 2 STDIO: the caller is on standard input and output, as a
// remote call on the drop file's port; ends set-up when either is closed.
void door_use_stdio_line();
// The caller is on `line` from now on, on door_info.com_port; handle is the
// descriptor the drop file names (-1 for none), as_written its text for the
// message that refuses a handle of another kind, which ends set-up.
void door_use_line(HostLine line, int handle, const char* as_written);
[[noreturn]] void door_refuse_line(HostLine line, const char* as_written);

// ---------------------------------------------------------------- output

// Paints a picture that con_save took of the whole screen again, through
// door_putc so the caller gets it too, over rows 1-23 but for the last two
// cells of row 23 (column 80 there would scroll both screens); colour
// sequences with `colours`, and only where the colour changes.  A stop cell
// (column first) ends the paint there, blanked again so the cursor rests on it.
void door_repaint_saved(const uint8_t* cells, bool colours, int stop_col = 0, int stop_row = 0);

// ---------------------------------------------------------------- input

// The watch over the waits on the caller's line (door_init installs it with
// com_set_line_watch): the sysop's F9 and the time limit end the door there
// too.  Returns the milliseconds until the time runs out.
int door_watch_line();
// Ends the door, as a lost carrier does, when a caller was connected and the
// carrier is gone; in a local logon nobody is on the port, so it is never asked.
void door_end_if_carrier_lost();

// ---------------------------------------------------------------- sysop

// 0 caller view, else help view; Home switches
inline constinit int16_t& status_help_view = door_state.status_help_view;
// 1 while door_chat runs; F10 then does nothing
inline constinit int16_t& chat_active = door_state.chat_active;
// the screen saved over the drop to the shell
inline constinit uint8_t (&door_shell_screen)[4000] = door_state.shell_screen;
// Alt-D without --sysop-shell: the bar's top row says the shell is off
// until door_get_key returns the next key.
inline constinit bool& door_shell_refused = door_state.shell_refused;

// Redraws rows 24-25 of the local screen only; texts are cut at column 80.
void door_status_line();
// Reads one local key (call it only when con_key_waiting): 0 when it was a
// sysop key and has been acted on, otherwise the key.  F9 ends the door.
KeyCode door_sysop_key();
// Ends the door when the sysop's next key is F9; any other key is left for
// door_get_key.  For the waits where no other sysop key is taken.
void door_sysop_quit_check();

// ---------------------------------------------------------------- messages

// The frame around the words of every message the door writes for the
// sysop: FEh and a blank before them, an exclamation mark after, and the
// line end; a failed set-up rings twice before it, the read error (which a
// second line may follow) after it.
constexpr char DOOR_FATAL_FRAME[] = "\xfe %s!\a\a\n";
constexpr char DOOR_READ_ERROR_FRAME[] = "\xfe %s!\n\a\a";
constexpr char DOOR_LINE_FRAME[] = "\xfe %s!\n";
// Room for the words of one message, framed, before its %s is filled.
constexpr size_t DOOR_WORDS_BYTES = 256;

// ---------------------------------------------------------------- system log

// An error to the system log, in the shape of door_fatal's messages (the
// leading FEh and blank are left out, and the host drops bells and line
// ends): a set-up error, or a failure the caller is not told of.
void door_log_error(const char* format, const char* arg = nullptr);
// A warning the sysop must read, its words framed as DOOR_LINE_FRAME: on
// standard error (kept for after the sysop's screen, host_keep_message) and
// in the system log, which names `logged` in place of arg; the door runs on.
void door_warn(const char* words, const char* arg, const char* logged);
// format with its one %s (if any, and arg given) replaced by arg, into out
// (size bytes, cut to fit, NUL-terminated).
void door_fill_hole(char* out, size_t size, const char* format, const char* arg);
// The end of the call: who, on which node and line, how long, how it ended,
// whether a OneLiner was saved.  door_exit writes it.
void door_log_call_end();

// ---------------------------------------------------------------- chat

void door_chat();
void chat_scroll_window(int color);
void chat_wrap_word(char* row_text, char* carried, int key);
void chat_putc_wrap(int key);
