// door_state.h - the door's global state as the program starts it, on the
// fake host, for tests and fuzz targets that run the door many times in one
// process.
#pragma once

#include "comm/com.h"
#include "console/console_internal.h"
#include "door/door_internal.h"
#include "platform/multitasker.h"
#include "tests/support/fake_host.h"

// A fresh fake PC and the console as con_init finds a VGA in mode 3.
inline void reset_console_state() {
    fake::reset();
    con_video_segment = 0xB800;
    con_cga = false;
    con_fg = 7;
    con_bg = 0;
    con_cursor_start = -1;
    con_cursor_end = -1;
    ansi_state = 0;
    ansi_saved_row = 1;
    ansi_saved_col = 1;
    con_set_status_hook(nullptr);
}

// The console, the caller record and the terminal's state as door start-up
// leaves them: the status bar hooked in, waits that move the fake clock, the
// caller entering now.
inline void reset_door_state() {
    reset_console_state();
    door_info = DoorInfo{};
    mt_kind = MT_HOST;
    status_help_view = 0;
    chat_active = 0;
    con_set_status_hook(door_status_line);
    com_set_line_watch(nullptr);
    com_xoff = 0;   // a caller's XOFF stays with the port, open or not
    door_note_entry_time();
}
