// The program's entry, the wall's options and the screens around the wall.
#include "wall/wall_internal.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "door/door.h"
#include "wall/wall_net.h"

namespace {

[[noreturn]] WallState goodbye_step() { wall_goodbye(); }

// One entry per WallState, in the order of the enum.
constexpr WallState (*WALL_STEPS[])() = {
    wall_view_prompt, wall_show,       wall_menu,          wall_enter,
    wall_choice,      wall_color_list, wall_confirm_abort, goodbye_step,
};
static_assert(std::size(WALL_STEPS) == WALL_GOODBYE + 1);

// The rule colour from the first character of line 8, when it is not "R".
constexpr struct {
    char first;
    int color;
} RULE_COLORS[] = {
    {'1', 1}, {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},  {'8', 8},
    {'9', 9}, {'A', 10}, {'B', 11}, {'C', 12}, {'D', 13}, {'E', 14}, {'F', 15},
};
constexpr int RULE_COLOR_OTHERWISE = 13;

bool is_yes(char c) { return c == 'Y' || c == 'y'; }

constexpr WallPiece VIEW_QUESTION[] = {
    {14, 0, "\n\nV"}, {13, 0, "iew "}, {14, 0, "O"}, {13, 0, "ne"}, {14, 0, "L"}, {13, 0, "iners "},
    {11, 0, "("},     {10, 0, "Y"},    {9, 0, "/"},  {10, 0, "n"},  {11, 0, ")"}, {13, 0, " ? "},
};

// The blanks take the colour of the first letter.
constexpr WallPiece TITLE[] = {
    {13, 0, "                   S"},
    {9, 0, "krivel"},
    {10, 0, " 2.1 "},
    {9, 0, "\n\n"},
};

constexpr WallPiece NO_ONELINERS[] = {
    {11, 0, "\n\n                       There are no OneLiners right now.\n\n\n"},
};

// In its place when skrivel.dat is there but could not be read: the wall
// is not empty, only out of reach.
constexpr WallPiece NOT_READ[] = {
    {12, 0, "\n\n                    Sorry, The OneLiners Could Not Be Read!\n\n\n"},
};

constexpr WallPiece ANY_KEY[] = {
    {4, 0, "                          H"},
    {12, 0, "it "},
    {4, 0, "A"},
    {12, 0, "ny "},
    {4, 0, "K"},
    {12, 0, "ey "},
    {4, 0, "T"},
    {12, 0, "o "},
    {4, 0, "C"},
    {12, 0, "ontinue"},
    {4, 0, "..."},
};

constexpr WallPiece ADD_QUESTION[] = {
    {4, 0, "                            A"},
    {12, 0, "dd"},
    {4, 0, " A O"},
    {12, 0, "ne"},
    {4, 0, "L"},
    {12, 0, "iner ("},
    {4, 0, "y"},
    {12, 0, "/"},
    {4, 0, "N"},
    {12, 0, ")"},
    {4, 0, " ? "},
};

}   // namespace

int wall_main(int argc, char** argv) {
    door_init(argc, argv);
    WallState state = wall_start();
    for (;;) state = WALL_STEPS[state]();
}

namespace {

// Out of line: the room for its message is on the stack only while the
// network file is looked for, not below every file the wall opens after it.
[[gnu::noinline]] void read_net_settings() {
    char net_error[WALL_NET_PATH + 120];
    if (!wall_net_read(net_error, sizeof net_error)) door_fatal("ERROR: %s", net_error);
}

}   // namespace

WallState wall_start() {
    std::strncpy(door_info.door_name, "Skrivel 2.1", sizeof door_info.door_name - 1);
    char line8 = wall_take_settings(door_config);
    read_net_settings();
    bool created = wall_load();
    wall_rule_color = wall_select_rule_color(line8);
    wall_read_ban_list();
    // A wall that has just been created is empty: nothing to ask about.
    return created ? WALL_SHOW : WALL_VIEW_PROMPT;
}

char wall_read_settings(HostFile* config) {
    DoorConfigLines lines;
    door_config_read_lines(config, &lines);
    return wall_take_settings(lines);
}

// Only each line's first character counts: none for an empty line or one
// the file lacks.
char wall_take_settings(const DoorConfigLines& lines) {
    wall_log_enabled = is_yes(lines.line[5][0]);
    wall_ask_view = is_yes(lines.line[6][0]);
    wall_rule_char = lines.line[8][0];
    return lines.line[7][0];
}

int wall_select_rule_color(char line8) {
    if (line8 == 'R' || line8 == 'r') {
        HostTime t;
        host_dos_get_time(&t);
        host_random_seed(
            static_cast<unsigned>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths));
        // 0 would draw the rules black on black; 13 stands in for it.
        int color = host_random(16);
        return color == 0 ? 13 : color;
    }
    for (const auto& entry : RULE_COLORS) {
        if (entry.first == line8) return entry.color;
    }
    return RULE_COLOR_OTHERWISE;
}

WallState wall_view_prompt() {
    if (!wall_ask_view) return WALL_SHOW;
    wall_write_pieces(VIEW_QUESTION, std::size(VIEW_QUESTION));
    return wall_read_answer() == 'N' ? WALL_GOODBYE : WALL_SHOW;
}

WallState wall_show() {
    door_clear_screen();
    wall_write_pieces(TITLE, std::size(TITLE));
    // The header's first character counts the slots shown; "9" and anything
    // after it shows all nine, in slot order.
    signed char count = static_cast<signed char>(wall_header[0]);
    for (int i = 0; i < WALL_SLOTS; ++i) {
        if (count > '0' + i) {
            wall_copy_work(wall_slots[i]);
            wall_render_oneliner();
        }
    }
    if (wall_unreadable) {
        wall_write_pieces(NOT_READ, std::size(NOT_READ));
    } else if (count == '0') {
        wall_write_pieces(NO_ONELINERS, std::size(NO_ONELINERS));
    } else {
        wall_draw_rule();
        door_puts("\n\n");
    }
    return WALL_MENU;
}

WallState wall_menu() {
    if (wall_banned) {
        wall_write_pieces(ANY_KEY, std::size(ANY_KEY));
        door_get_key();
        return WALL_GOODBYE;
    }
    wall_write_pieces(ADD_QUESTION, std::size(ADD_QUESTION));
    return wall_read_answer() == 'Y' ? WALL_ENTER : WALL_GOODBYE;
}

void wall_goodbye() {
    door_set_color(11, 0);
    door_puts("\n\nThanks for using Skrivel!\n");
    door_set_color(9, 0);
    door_puts("Returning you to ");
    door_set_color(13, 0);
    door_puts(door_info.bbs_name);
    door_set_color(9, 0);
    door_puts("...Please Wait...");
    door_set_end(DoorEnd::goodbye);
    std::exit(0);
}
