// @X colour codes: drawing one OneLiner in its author's colours, and the
// screen that explains the codes.
#include "wall/wall.h"

#include <cstring>
#include <iterator>

#include "door/door.h"

char wall_work_line[WALL_WORK];

namespace {

// Capitals only: "@X1e" sets the background and leaves the foreground.
constexpr char COLOR_DIGITS[] = "0123456789ABCDEF";

int color_digit(char c) {
    for (int i = 0; i < 16; ++i) {
        if (COLOR_DIGITS[i] == c) return i;
    }
    return -1;
}

constexpr WallPiece COLOR_LIST[] = {
    {WALL_KEEP, 0, "                        "},
    {9, 1, "\xB0\xB1\xB2\xDB\xB4"},
    {12, 1, "Skrivel"},
    {13, 1, " 2.1"},
    {10, 1, " Color List"},
    {9, 1, "\xC3\xDB\xB2\xB1\xB0\n"},
    {14, 0, "\n            Skrivel uses the PCBoard and TriBBS @X Color Codes."},
    {WALL_KEEP, 0, "\n          These codes must be in all CAPS, and in this format:"},
    {12, 0, " @Xbf\n"},
    {13, 0, "Where:"},
    {10, 0, "\n   b"},
    {9, 0, "    is the background color expressed as a hexadecimal digit (0 to F)."},
    {10, 0, "\n   f"},
    {9, 0, "    is the foreground color expressed as a hexadecimal digit (0 to F).\n\n"},
    {12, 0, "           Background Colors:                     Foreground Colors:\n"},
    {10, 0, "           \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"
            "                     \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"},
    {11, 0, "\n  0 - Black        8 - Black Blink     \xB3   0 - Black        8 - Dark Grey"},
    {WALL_KEEP, 0, "\n  1 - Blue         9 - Blue Blink      \xB3   1 - Blue         9 - Light Blue"},
    {WALL_KEEP, 0, "\n  2 - Green        A - Green Blink     \xB3   2 - Green        A - Light Green"},
    {WALL_KEEP, 0, "\n  3 - Cyan         B - Cyan Blink      \xB3   3 - Cyan         B - Light Cyan"},
    {WALL_KEEP, 0, "\n  4 - Red          C - Red Blink       \xB3   4 - Red          C - Light Red"},
    {WALL_KEEP, 0, "\n  5 - Magenta      D - Magenta Blink   \xB3   5 - Magenta      D - Light Magenta"},
    {WALL_KEEP, 0, "\n  6 - Brown        E - Brown Blink     \xB3   6 - Brown        E - Yellow"},
    {WALL_KEEP, 0, "\n  7 - White        F - White Blink     \xB3   7 - White        F - Bright White"},
};

}  // namespace

void wall_clear_work() { std::memset(wall_work_line, 0, sizeof wall_work_line); }

void wall_copy_work(const char* text) {
    wall_clear_work();
    std::memcpy(wall_work_line, text, strnlen(text, WALL_WORK - 1));
}

void wall_render_oneliner() {
    wall_draw_rule();
    door_puts("\n");
    door_set_color(9, 0);
    door_puts(" \"");
    door_set_color(11, 0);
    int fg = 11;
    int bg = 0;
    // The last byte of the work line is always NUL, so a code is never
    // looked at past it.
    const char* p = wall_work_line;
    while (*p) {
        if (p[0] == '@' && p[1] == 'X') {
            int b = color_digit(p[2]);
            if (b >= 0) bg = b;
            int f = p[2] ? color_digit(p[3]) : -1;
            if (f >= 0) fg = f;
            door_set_color(fg, bg);
            // A code cut short by the end of the text ends the drawing.
            if (!p[2] || !p[3]) break;
            p += 4;
        } else {
            door_putc(static_cast<unsigned char>(*p));
            ++p;
        }
    }
    door_set_color(9, 0);
    door_puts("\"\n");
}

WallState wall_color_list() {
    door_clear_screen();
    wall_write_pieces(COLOR_LIST, std::size(COLOR_LIST));
    return WALL_CHOICE;
}
