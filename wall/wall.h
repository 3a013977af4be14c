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
//   skrivel.dat  (its format: wall_file.h) a header of two characters and
//                up to nine OneLiners: "00" empty; N and "0" while filling
//                (no line end after the last line); "9" and k once full, k
//                the ring slot replaced next.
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

#include "door/door_state.h"
#include "wall/wall_file.h"
#include "wall/wall_net.h"

// ---------------------------------------------------------------- sizes

constexpr int WALL_WORK = 80;        // a OneLiner being drawn, and a NUL
constexpr int WALL_NEW_LIMIT = 77;   // editor limit: a OneLiner of 76 characters
constexpr int WALL_HISTORY = 22;
constexpr int WALL_HISTORY_TEXT = 100;

// ---------------------------------------------------------------- state

// Everything the wall changes while the door runs, as the program starts
// with it.  The names the wall's code uses are references into it (below, in
// wall_internal.h, and in the files that alone use a field), so a test
// starts the wall afresh with `wall_record = WallRecord{};`.
struct WallRecord {
    WallFile file;                        // skrivel.dat, as read last
    bool log_enabled = false;             // configuration line 6
    char new_line[WALL_NEW_LIMIT] = {};   // the OneLiner being written
    char work_line[WALL_WORK] = {};       // the OneLiner being drawn
    int history_last = 0;                 // ring entry stored last
    bool banned = false;                  // the caller may not post
    bool ask_view = false;                // configuration line 7
    int rule_color = 13;                  // configuration line 8, 1-15
    char rule_char = 0;                   // configuration line 9
    bool unreadable = false;              // skrivel.dat is there but could not be read

    // The line the editor is editing.
    char* edit_line = nullptr;
    int edit_limit = 0;
    int edit_len = 0;
    int edit_cur = 0;
    bool edit_insert_mode = true;
    int edit_browse = 0;   // the ring entry shown by the up and down keys

    // What most calls never write, after what every call does, so that the
    // pages a waiting door has written hold little else.
    char failure[128] = {};                               // why the wall could not be read or stored
    WallNet net;                                          // skrivel.net, as read
    char history[WALL_HISTORY][WALL_HISTORY_TEXT] = {};   // the editor's recall ring
};
inline WallRecord wall_record;

inline constinit char (&wall_header)[WALL_LINE] = wall_record.file.header;
inline constinit char (&wall_slots)[WALL_SLOTS][WALL_LINE] = wall_record.file.slots;
inline constinit bool& wall_log_enabled = wall_record.log_enabled;
inline constinit WallNet& wall_net = wall_record.net;

// ---------------------------------------------------------------- the program

int wall_main(int argc, char** argv);   // door_init, wall_start, then the loop
// Lines 6-9 of the configuration file, from its lines as the door read
// them: sets the log switch, the view question and the rule character, and
// returns line 8's character.
char wall_take_settings(const DoorConfigLines& lines);
// The same from a configuration file just opened.
char wall_read_settings(HostFile* config);

// ---------------------------------------------------------------- files

// The wall as the sysop's tool reads it.  Counting and order follow the
// save: a header that is no valid state stands for every line the file holds.
bool wall_read();              // like wall_load, but false and nothing created when missing
const char* wall_error();      // why wall_read or wall_remove failed last
int wall_count();              // the OneLiners read, 0-9
int wall_newest_slot(int n);   // the slot of the n-th newest, n from 1 to wall_count()

enum WallRemoval {
    WALL_REMOVED,
    WALL_REMOVED_NOT_LOGGED,   // removed, but skrivel.log could not take the record (wall_error)
    WALL_REMOVE_NO_FILE,       // skrivel.dat is not there
    WALL_REMOVE_NO_SUCH,       // n is outside 1 to wall_count(); the file is untouched
    WALL_REMOVE_FAILED,        // no lock, the file could not be read or replaced (wall_error); untouched
};
// Takes the n-th newest OneLiner off the wall under the save's lock, after
// reading the file again, and logs it when line 6 says Y.  The others keep
// their order; the wall is then filling, oldest first.  wall_header and
// wall_slots keep the wall as read under the lock, the removed one in it.
WallRemoval wall_remove(int n);

// ---------------------------------------------------------------- colour codes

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
