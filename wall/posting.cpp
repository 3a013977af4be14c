// The posting dialogue: the entry screen with its preview, and the questions
// after it.
#include "wall/wall_internal.h"

#include <iterator>

#include "door/door.h"
#include "wall/net_exec.h"

namespace {

// The prompt says 78 although the editor takes 76: with the blank and the
// two quotes of the drawing a OneLiner of 76 fills 79 columns.
constexpr WallPiece ENTRY[] = {
    {9, 0, "Enter Your OneLiner [78 Chars. Max]. "},
    {12, 0, "Hit [ENTER] When Done.\n\n"},
    {10, 0, "->"},
};

constexpr WallPiece CHOICE[] = {
    {9, 0, "\n\n<"},
    {4, 0, "S"},
    {9, 0, ">ave, <"},
    {4, 0, "R"},
    {9, 0, ">e-enter OneLiner, <"},
    {4, 0, "L"},
    {9, 0, ">ist Colors, or <"},
    {4, 0, "A"},
    {9, 0, ">bort ?  "},
};

constexpr WallPiece ARE_YOU_SURE[] = {
    {12, 0, "\nAre You Sure (Y/n) ? "},
};

}   // namespace

WallState wall_enter() {
    door_clear_screen();
    wall_write_pieces(ENTRY, std::size(ENTRY));
    door_set_color(11, 0);
    wall_edit_line(wall_new_line, WALL_NEW_LIMIT);
    door_set_color(14, 0);
    door_puts("\nYour OneLiner Would Look Like This:\n");
    wall_copy_work(wall_new_line);
    wall_render_oneliner();
    wall_draw_rule();
    return WALL_CHOICE;
}

WallState wall_choice() {
    wall_write_pieces(CHOICE, std::size(CHOICE));
    switch (wall_read_answer()) {
    case 'S':
        wall_save(wall_new_line);
        wall_net_exec_after_save();
        return WALL_GOODBYE;
    case 'L': return WALL_COLOR_LIST;
    case 'A': return WALL_CONFIRM_ABORT;
    default:   // R, and every other key
        return WALL_ENTER;
    }
}

WallState wall_confirm_abort() {
    wall_write_pieces(ARE_YOU_SURE, std::size(ARE_YOU_SURE));
    switch (wall_read_answer()) {
    case 'Y': return WALL_GOODBYE;
    case 'N': return WALL_ENTER;
    default: return WALL_CONFIRM_ABORT;
    }
}
