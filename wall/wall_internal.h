// wall_internal.h - the wall's own parts: its screens as steps of one loop,
// the line editor, the drawing pieces, the data file as the door reads and
// saves it, and the ban list.  For wall/ and its tests; what the program
// and the sysop's tool call is in wall/wall.h, which this includes.
//
//   flow.cpp         the program's entry, the options, the screens around the wall
//   posting.cpp      the posting dialogue
//   editor.cpp       the line editor
//   drawing.cpp      texts in their colours, the rule, one-key answers
//   color_codes.cpp  @X colour codes, and the colour list screen
//   data_file.cpp    skrivel.dat and skrivel.log
//   ban_list.cpp     skrivel.bad
//   wall_file.h, wall_file.cpp   skrivel.dat's format alone: bytes in, a wall
//                                out, and back
//   wall_net.h       the wall across BBSes, through echomail, with its files
//   ftn.h            the FTN packet and message formats, with their files
//   net_exec.h, net_exec.cpp   the command skrivel.net's exec names, run after
//                              a save
//   main.cpp         main, which hands the program to wall_main
#pragma once

#include <cstddef>

#include "platform/host.h"
#include "platform/key_codes.h"
#include "wall/wall.h"

// ---------------------------------------------------------------- sizes

constexpr int WALL_RULE_WIDTH = 78;

// ---------------------------------------------------------------- state

// Fields of wall_record (wall/wall.h).
inline constinit char (&wall_new_line)[WALL_NEW_LIMIT] = wall_record.new_line;
inline constinit char (&wall_work_line)[WALL_WORK] = wall_record.work_line;
inline constinit char (&wall_history)[WALL_HISTORY][WALL_HISTORY_TEXT] = wall_record.history;
inline constinit int& wall_history_last = wall_record.history_last;
inline constinit bool& wall_banned = wall_record.banned;
inline constinit bool& wall_ask_view = wall_record.ask_view;
inline constinit int& wall_rule_color = wall_record.rule_color;
inline constinit char& wall_rule_char = wall_record.rule_char;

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

// Names the door, reads the options, loads the wall and the ban list;
// returns the first screen: the wall itself when the data file was new.
WallState wall_start();
int wall_select_rule_color(char line8);   // 1-15; "R" draws at random

WallState wall_view_prompt();       // View OneLiners (Y/n) ?
WallState wall_show();              // the wall screen
WallState wall_menu();              // Add A OneLiner (y/N) ?, or any key when banned
[[noreturn]] void wall_goodbye();   // names the BBS, ends the program with exit(0)
WallState wall_enter();             // the entry screen, the editor and the preview
WallState wall_choice();            // Save / Re-enter / List Colors / Abort
WallState wall_confirm_abort();     // Are You Sure (Y/n) ?
WallState wall_color_list();        // the @X colour list screen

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
// A control byte (below 0x20, or DEL) among the n bytes of text.
bool wall_has_control(const char* text, size_t n);

// A screen's colours and texts gathered and written to both sides in a few
// runs, not one for each piece: each run costs the caller's line its
// checks.  Nothing is shown before flush.
class WallGathered {
public:
    void color(int fg, int bg);     // as door_set_color
    void plain(const char* text);   // the door's own text, as door_puts
    // The wall's text, as door_write_text; `control` says whether it holds
    // a control byte (wall_has_control).
    void glyphs(const char* text, size_t n, bool control);
    void rule();   // the separator rule, uncoloured
    void flush();

private:
    void add(const char* bytes, size_t n);

    char bytes_[512];
    size_t len_ = 0;
};

// ---------------------------------------------------------------- files

// One fixed-width line read: at most size - 1 characters up to the line end,
// which is dropped; false (and an empty text) at the end of the file.
bool wall_read_line(HostFile* f, char* buf, int size);

// true when skrivel.dat was missing and has been created as "00".  A file
// that is there but cannot be read is reported to the sysop and leaves the
// wall empty, with wall_unreadable set.
bool wall_load();
inline constinit bool& wall_unreadable = wall_record.unreadable;
// "OneLiner Saved.", then skrivel.dat with the caller's OneLiner, then the
// log; or, when the wall could not be stored, the caller told so and no log
// record.
void wall_save(const char* text);
void wall_log(const char* text);   // appends its record to skrivel.log when line 6 says Y

// ---------------------------------------------------------------- line editor

// The editor's own codes for the caller's ESC [ A/B/C/D and ESC [ 3 ~.
constexpr int WALL_KEY_UP = bios_key_word(SCAN_UP);
constexpr int WALL_KEY_DOWN = bios_key_word(SCAN_DOWN);
constexpr int WALL_KEY_RIGHT = bios_key_word(SCAN_RIGHT);
constexpr int WALL_KEY_LEFT = bios_key_word(SCAN_LEFT);
constexpr int WALL_KEY_DELETE = bios_key_word(SCAN_DELETE);

void wall_edit_line(char* buffer, int limit);   // until Enter; at most limit - 1 characters
// The next key, a terminal's key sequence as the editor's key it stands for
// (an arrow, Delete, or the control key of Home, End and Insert); a
// sequence the editor has no key for is dropped whole.
int wall_read_key();
void wall_echo(char c);   // a line feed is followed by a CR
void wall_echo_string(const char* text);
bool wall_cursor_left();
bool wall_cursor_right();
void wall_erase_line();

// ---------------------------------------------------------------- colour codes

void wall_clear_work();
void wall_copy_work(const char* text);   // wall_clear_work, then text (cut to fit)
void wall_render_oneliner();             // a rule, then wall_work_line in quotes with its @X codes

// ---------------------------------------------------------------- ban list

void wall_read_ban_list();   // sets wall_banned when skrivel.bad names the caller
