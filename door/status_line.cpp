// The sysop's status bar on rows 24-25 of the local screen; the caller never
// sees it.  Two views: who is on and for how long, or the sysop's keys.
#include "door/door_internal.h"

#include "console/console.h"
#include "platform/host.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

constexpr int BAR_TOP = 24;
constexpr int BAR_BOTTOM = 25;
constexpr int BAR_ATTR = 0x70;   // black on light grey
constexpr int LAST_COLUMN = 80;

using FieldText = void (*)(char* out, size_t size);

// One text of a view.  A centred field is placed so that its middle falls on
// the column; a fixed text has no filler.
struct StatusField {
    int row;
    int col;
    bool centred;
    const char* fixed;
    FieldText fill;
};

void user_name(char* out, size_t size) {
    std::snprintf(out, size, "%.*s", DOOR_TEXT - 1, door_info.user_name);
}
void door_name(char* out, size_t size) {
    std::snprintf(out, size, "%.*s", DOOR_TEXT - 1, door_info.door_name);
}
void time_on(char* out, size_t size) { std::snprintf(out, size, "Time On  : %3d", door_time_on()); }
void security(char* out, size_t size) {
    std::snprintf(out, size, "Security Level: %d", door_info.security_level);
}
void speed(char* out, size_t size) {
    if (door_info.baud != 0) std::snprintf(out, size, "(%ld)", static_cast<long>(door_info.baud));
    else std::snprintf(out, size, "(LOCAL)");
}
void time_left(char* out, size_t size) {
    std::snprintf(out, size, "Time Left: %3d", door_info.time_limit - door_time_on());
}

constexpr StatusField CALLER_VIEW[] = {
    {24, 2, false, nullptr, user_name},          {24, 40, true, nullptr, door_name},
    {24, 66, false, nullptr, time_on},           {25, 2, false, nullptr, security},
    {25, 33, false, "[HOME] For Help", nullptr}, {25, 55, true, nullptr, speed},
    {25, 66, false, nullptr, time_left},
};

constexpr StatusField HELP_VIEW[] = {
    {24, 2, false, "[F6] Take 5 Minutes", nullptr}, {24, 30, false, "[ALT]+[D] Drop To DOS", nullptr},
    {24, 65, false, "[F9] Quit Door", nullptr},     {25, 2, false, "[F7] Give 5 Minutes", nullptr},
    {25, 30, false, "[F10] Chat Mode", nullptr},
};

constexpr const char* SHELL_OFF = "[ALT]+[D] Drop To DOS is off: start the door with --sysop-shell";

// con_write_at runs on past column 80 into the next row and, on row 25, past
// the end of the screen; a text too long for its row is cut at column 80.
void bar_write(int row, int col, const char* text) {
    if (col < 1) col = 1;
    char line[LAST_COLUMN + 1];
    std::snprintf(line, sizeof line - static_cast<size_t>(col - 1), "%s", text);
    con_write_at(row, col, line);
}

void draw(std::span<const StatusField> view) {
    for (const StatusField& field : view) {
        char scratch[DOOR_TEXT];
        const char* text = field.fixed;
        if (field.fill != nullptr) {
            field.fill(scratch, sizeof scratch);
            text = scratch;
        }
        int col = field.col;
        if (field.centred) col -= static_cast<int>(std::strlen(text) / 2);
        bar_write(field.row, col, text);
    }
}

}   // namespace

// A headless screen is headless for good: a bar drawn there is never seen.
void door_status_line() {
    if (!host_video_shown()) return;
    con_cursor_off();
    int row = con_cursor_row();
    int col = con_cursor_col();
    con_fill(BAR_TOP, 1, BAR_BOTTOM, LAST_COLUMN, ' ', BAR_ATTR);
    if (status_help_view == 0) draw(CALLER_VIEW);
    else draw(HELP_VIEW);
    if (door_shell_refused) {
        con_fill(BAR_TOP, 1, BAR_TOP, LAST_COLUMN, ' ', BAR_ATTR);
        bar_write(BAR_TOP, 2, SHELL_OFF);
    }
    con_cursor_move(row, col);
    con_cursor_on();
}
