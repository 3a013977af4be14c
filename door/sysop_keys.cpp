// The sysop's function keys.  door_get_key hands every key of the local
// keyboard here first; a byte from the caller never comes here, so only the
// sysop at the console can act on these.
#include "door/door_internal.h"

#include "console/console.h"
#include "platform/host.h"
#include "platform/key_codes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr KeyCode KEY_F9 = extended_key(SCAN_F9);
// The shell may leave the door in any directory; a POSIX path can be far
// longer than a DOS one, and a cut path could not be changed back to.
constexpr int DIRECTORY_TEXT = 4096;

// The limit stops at the ends of its field: F7 on a caller of 32767
// minutes, a common "unlimited", must not wrap round to none.
void add_minutes(int minutes) {
    int limit = std::clamp(door_info.time_limit + minutes, int{INT16_MIN}, int{INT16_MAX});
    door_info.time_limit = static_cast<int16_t>(limit);
    door_status_line();
}

void take_five_minutes() { add_minutes(-5); }

void give_five_minutes() { add_minutes(5); }

void quit_door() {
    door_set_end(DoorEnd::sysop);
    std::exit(0);
}

void chat_mode() {
    if (chat_active == 0) door_chat();
}

void switch_status_view() {
    status_help_view = status_help_view == 0 ? 1 : 0;
    door_status_line();
}

void drop_to_dos() {
    if (!door_sysop_shell) {
        door_shell_refused = true;
        return;
    }
    int fg = door_current_fg();
    int bg = door_current_bg();
    int row = con_cursor_row();
    int col = con_cursor_col();
    con_save(1, 1, 25, 80, door_shell_screen);

    door_set_color(14, 0);
    door_puts("\nYour sysop has dropped to DOS.....\n");

    char directory[DIRECTORY_TEXT];
    bool have_directory = host_dir_get(directory, sizeof directory);
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
    host_stdout_write("Type EXIT to return to the door.....\n");
    // A shell that cannot be started is as if the sysop came back at once.
    host_run_shell();
    if (have_directory) host_dir_set(directory);

    con_restore(1, 1, 25, 80, door_shell_screen);
    con_cursor_move(row, col);
    door_clear_screen();
    door_repaint_saved(door_shell_screen, door_info.graphics != 0);
    door_set_color(fg, bg);
    door_puts(" \b");
    door_goto_xy(col, row);
}

struct SysopKey {
    KeyCode key;
    void (*action)();
};

constexpr SysopKey SYSOP_KEYS[] = {
    {extended_key(SCAN_ALT_D), drop_to_dos},    {extended_key(SCAN_F6), take_five_minutes},
    {extended_key(SCAN_F7), give_five_minutes}, {KEY_F9, quit_door},
    {extended_key(SCAN_F10), chat_mode},        {extended_key(SCAN_HOME), switch_status_view},
};

}   // namespace

KeyCode door_sysop_key() {
    int key = con_get_key();
    if (key < EXTENDED_KEY) return static_cast<KeyCode>(key);
    for (const SysopKey& sysop : SYSOP_KEYS) {
        if (sysop.key == key) {
            sysop.action();
            return 0;
        }
    }
    return static_cast<KeyCode>(key);
}

void door_sysop_quit_check() {
    if (con_peek_key() == KEY_F9) door_sysop_key();
}
