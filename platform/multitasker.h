// multitasker.h - giving the processor away while the door waits.
//
// The door waits for keys in a polling loop.  mt_detect, called once at
// start-up, finds out what the door shares the processor with; on every pass
// of that loop mt_release_slice gives the rest of the time slice away in the
// way that multitasker understands.  A POSIX host always multitasks: its own
// kind waits in the host, on the keyboard and the serial line, for at most
// 10 ms and returns as soon as input arrives.
#pragma once

#include <cstdint>

enum MtKind : int16_t {
    MT_NONE = 0,
    MT_DESQVIEW = 1,
    MT_WINDOWS = 2,
    MT_OS2_20 = 3,
    MT_OS2_21 = 4,
    MT_HOST = 5,
};

extern int16_t mt_kind;

int16_t mt_detect();
void mt_release_slice();
