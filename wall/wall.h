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
//                saving at once all land on the wall.  When it cannot be
//                stored the caller is told so after "OneLiner Saved." and
//                the sysop why, and nothing is logged.
//   skrivel.log  three lines per saved OneLiner when line 6 says Y, each
//                record appended whole or not at all.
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
// Reads configuration lines 1-9 again (door_argv[1]); sets the log switch,
// the view question and the rule character, and returns line 8's character.
char wall_read_settings();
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

// ---------------------------------------------------------------- ban list

void wall_read_ban_list();     // sets wall_banned when skrivel.bad names the caller
