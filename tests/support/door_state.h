// door_state.h - the door's layers as the program starts them, on the fake
// host, for tests and fuzz targets that run the door many times in one
// process.  Each layer's state is one record; a fresh record is the layer as
// the program starts with it.
#pragma once

#include "comm/com.h"
#include "console/console_internal.h"
#include "door/door_internal.h"
#include "platform/multitasker.h"
#include "tests/support/fake_host.h"

// A fresh fake PC and the console as con_init finds a VGA in mode 3.
inline void reset_console_state() {
    fake::reset();
    con_state = ConState{};
}

// That, and the serial driver and the door as the program starts them
// (door_init not yet run).
inline void reset_layers() {
    reset_console_state();
    com_state = ComState{};
    door_state = DoorState{};
    door_info = DoorInfo{};
    mt_kind = MT_NONE;
}

// Those layers as door start-up leaves them: the status bar hooked in, waits
// that move the fake clock, the caller entering now.
inline void reset_door_state() {
    reset_layers();
    mt_kind = MT_HOST;
    con_set_status_hook(door_status_line);
    door_note_entry_time();
}
