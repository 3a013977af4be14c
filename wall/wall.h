// wall.h - the OneLiner wall: the door's own purpose.
//
// wall_main is the program's entry.  After door_init has brought the door
// environment up, the wall reads its options (lines 6-9 of the configuration
// file), loads the wall data file skrivel.dat and the ban list skrivel.bad,
// and runs its screens as one loop of states: the view question, the wall of
// the nine latest OneLiners, the menu, the posting dialogue (line editor,
// preview, save / re-enter / colour list / abort) and the goodbye screen,
// which ends the program.  Every character goes through door_putc and every
// key comes from door_get_key.
//
// Each screen is one step of that loop: it draws, asks, and returns the state
// that follows, so a caller may go round the dialogue any number of times
// without the stack growing.  Only wall_goodbye leaves the loop, through
// exit(0) and the door's exit handler.
//
// Files, all in the current directory and read with the door's fixed-width
// rule (at most 78 characters a line, the rest taken by the next read):
//   skrivel.dat  a header of two characters and up to nine OneLiners: "00"
//                empty; N and "0" while filling (no line end after the last
//                line); "9" and k once full, k the ring slot replaced next.
//                A save rewrites it as a whole beside the old one and renames
//                it over, under a lock, after re-reading it, so several nodes
//                saving at once all land on the wall.  The sysop's tool
//                (tool/) removes a OneLiner the same way.  When the wall
//                cannot be stored the caller is told so after "OneLiner
//                Saved." and the sysop why, and nothing is logged.
//   skrivel.log  three lines per saved or removed OneLiner when line 6 says
//                Y, each record appended whole or not at all.
//   skrivel.bad  up to ten caller names that may read but not post.
#pragma once

#include <cstddef>

#include "platform/host.h"

// ---------------------------------------------------------------- sizes

constexpr int WALL_LINE = 79;          // 78 characters of a file line and a NUL
constexpr int WALL_SLOTS = 9;
constexpr int WALL_NEW_LIMIT = 77;     // editor limit: a OneLiner of 76 characters
constexpr int WALL_WORK = 80;
constexpr int WALL_HISTORY = 22;
constexpr int WALL_HISTORY_TEXT = 100;
constexpr int WALL_RULE_WIDTH = 78;

// ---------------------------------------------------------------- state

extern char wall_header[WALL_LINE];             // line 1 of skrivel.dat
extern char wall_slots[WALL_SLOTS][WALL_LINE];  // lines 2-10; empty past the end
extern char wall_new_line[WALL_NEW_LIMIT];      // the OneLiner being written
extern char wall_work_line[WALL_WORK];          // the OneLiner being drawn
extern char wall_history[WALL_HISTORY][WALL_HISTORY_TEXT];  // the editor's recall ring
extern int wall_history_last;                   // ring entry stored last
extern bool wall_banned;                        // the caller may not post
extern bool wall_log_enabled;                   // configuration line 6
extern bool wall_ask_view;                      // configuration line 7
extern int wall_rule_color;                     // configuration line 8, 1-15
extern char wall_rule_char;                     // configuration line 9

// ---------------------------------------------------------------- the loop of screens

enum WallState {
    WALL_VIEW_PROMPT,
    WALL_SHOW,
    WALL_MENU,
    WALL_ENTER,
    WALL_CHOICE,
    WALL_COLOR_LIST,
    WALL_CONFIRM_ABORT,
    WALL_GOODBYE,
};

int wall_main(int argc, char** argv);   // door_init, wall_start, then the loop
// Names the door, reads the options, loads the wall and the ban list;
// returns the first screen: the wall itself when the data file was new.
WallState wall_start();
// Reads lines 1-9 of the configuration file again; sets the log switch, the
// view question and the rule character, and returns line 8's character.
char wall_read_settings(const char* config_file);
int wall_select_rule_color(char line8);          // 1-15; "R" draws at random

WallState wall_view_prompt();     // View OneLiners (Y/n) ?
WallState wall_show();            // the wall screen
WallState wall_menu();            // Add A OneLiner (y/N) ?, or any key when banned
[[noreturn]] void wall_goodbye(); // names the BBS, ends the program with exit(0)
WallState wall_enter();           // the entry screen, the editor and the preview
WallState wall_choice();          // Save / Re-enter / List Colors / Abort
WallState wall_confirm_abort();   // Are You Sure (Y/n) ?
WallState wall_color_list();      // the @X colour list screen

// One-key answers: the low byte of the key, upper-cased, not echoed.
int wall_read_answer();

// A piece of a screen in its colours: fg WALL_KEEP leaves the colour as it is.
constexpr int WALL_KEEP = -1;
struct WallPiece {
    int fg;
    int bg;
    const char* text;
};
void wall_write_pieces(const WallPiece* pieces, size_t count);
// A separator rule: a blank and 78 rule characters in the rule colour, no line end.
void wall_draw_rule();

// ---------------------------------------------------------------- files

// One fixed-width line read: at most size - 1 characters up to the line end,
// which is dropped; false (and an empty text) at the end of the file.
bool wall_read_line(HostFile* f, char* buf, int size);

bool wall_load();    // true when skrivel.dat was missing and has been created as "00"
// "OneLiner Saved.", then skrivel.dat with wall_new_line, then the log; or,
// when the wall could not be stored, the caller told so and no log record.
void wall_save();
void wall_log();     // appends the record to skrivel.log when line 6 says Y

// The wall as the sysop's tool reads it.  Counting and order follow the
// save: a header that is no valid state stands for every line the file holds.
bool wall_read();               // like wall_load, but false and nothing created when missing
int wall_count();               // the OneLiners read, 0-9
int wall_newest_slot(int n);    // the slot of the n-th newest, n from 1 to wall_count()

enum WallRemoval {
    WALL_REMOVED,
    WALL_REMOVE_NO_FILE,        // skrivel.dat is not there
    WALL_REMOVE_NO_SUCH,        // n is outside 1 to wall_count(); the file is untouched
    WALL_REMOVE_FAILED,         // no lock, or the file could not be replaced; untouched
};
// Takes the n-th newest OneLiner off the wall under the save's lock, after
// reading the file again, and logs it when line 6 says Y.  The others keep
// their order; the wall is then filling, oldest first.  wall_header and
// wall_slots keep the wall as read under the lock, the removed one in it.
WallRemoval wall_remove(int n);

// ---------------------------------------------------------------- line editor

constexpr int WALL_KEY_UP = 0x4800;     // the editor's own arrow codes, from
constexpr int WALL_KEY_DOWN = 0x5000;   // the caller's ESC [ A/B/C/D
constexpr int WALL_KEY_RIGHT = 0x4D00;
constexpr int WALL_KEY_LEFT = 0x4B00;

void wall_edit_line(char* buffer, int limit);   // until Enter; at most limit - 1 characters
int wall_read_key();
void wall_echo(char c);                          // a line feed is followed by a CR
void wall_echo_string(const char* text);
bool wall_cursor_left();
bool wall_cursor_right();
void wall_erase_line();

// ---------------------------------------------------------------- colour codes

void wall_clear_work();
void wall_copy_work(const char* text);   // wall_clear_work, then text (cut to fit)
void wall_render_oneliner();   // a rule, then wall_work_line in quotes with its @X codes

// A stretch of a OneLiner in one colour: fg 0-15, bg 0-15 (8-15 blinking).
struct WallRun {
    int fg;
    int bg;
    const char* text;   // into the OneLiner, not NUL-terminated
    int len;
};
// Every code starts a run, so a OneLiner of WALL_WORK - 1 characters has at
// most this many.
constexpr int WALL_RUNS = 2 + (WALL_WORK - 1) / 4;
// Splits the first WALL_WORK - 1 characters of text into runs as the door
// draws it: the first in 11 on 0, then one after every @X code, empty ones
// included.  Returns the number of runs.
int wall_color_runs(const char* text, WallRun* runs);

// ---------------------------------------------------------------- ban list

void wall_read_ban_list();     // sets wall_banned when skrivel.bad names the caller
