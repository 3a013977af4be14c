// @X colour codes: drawing one OneLiner in its author's colours, and the
// screen that explains the codes.
#include "wall/wall_internal.h"

#include <cstring>
#include <iterator>

#include "door/door.h"

namespace {

// Capitals only: "@X1e" sets the background and leaves the foreground.
int color_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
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
    {10, 0,
     "           \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"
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

}   // namespace

void wall_clear_work() { std::memset(wall_work_line, 0, sizeof wall_work_line); }

void wall_copy_work(const char* text) {
    wall_clear_work();
    std::memcpy(wall_work_line, text, strnlen(text, WALL_WORK - 1));
}

int wall_color_runs(const char* text, WallRun* runs) {
    int fg = 11;
    int bg = 0;
    int count = 0;
    const char* end = text + strnlen(text, WALL_WORK - 1);
    const char* p = text;
    runs[count++] = {fg, bg, p, 0};
    while (p < end) {
        // The text up to the next @ belongs to the run as it is.
        const auto* at = static_cast<const char*>(std::memchr(p, '@', static_cast<size_t>(end - p)));
        const char* plain_end = at != nullptr ? at : end;
        runs[count - 1].len += static_cast<int>(plain_end - p);
        p = plain_end;
        if (p == end) break;
        if (p + 1 < end && p[1] == 'X') {
            int b = p + 2 < end ? color_digit(p[2]) : -1;
            if (b >= 0) bg = b;
            int f = p + 3 < end ? color_digit(p[3]) : -1;
            if (f >= 0) fg = f;
            // A code cut short by the end of the text ends it.
            p = p + 4 < end ? p + 4 : end;
            runs[count++] = {fg, bg, p, 0};
        } else {
            ++runs[count - 1].len;
            ++p;
        }
    }
    return count;
}

void wall_render_oneliner() {
    WallGathered out;
    out.color(wall_rule_color, 0);
    out.rule();
    out.plain("\n");
    out.color(9, 0);
    out.plain(" \"");
    WallRun runs[WALL_RUNS];
    int count = wall_color_runs(wall_work_line, runs);
    // No code is a control, so one look at the whole line, many bytes at a
    // time, tells whether a run needs a look of its own.  The last run ends
    // where the line does.
    const char* end = runs[count - 1].text + runs[count - 1].len;
    const bool control = wall_has_control(wall_work_line, static_cast<size_t>(end - wall_work_line));
    for (int i = 0; i < count; ++i) {
        const auto len = static_cast<size_t>(runs[i].len);
        out.color(runs[i].fg, runs[i].bg);
        out.glyphs(runs[i].text, len, control && wall_has_control(runs[i].text, len));
    }
    out.color(9, 0);
    out.plain("\"\n");
    out.flush();
}

WallState wall_color_list() {
    door_clear_screen();
    wall_write_pieces(COLOR_LIST, std::size(COLOR_LIST));
    return WALL_CHOICE;
}
