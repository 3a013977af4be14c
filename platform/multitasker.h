// multitasker.h - giving the processor away while the door waits.
//
// The door waits for keys in a polling loop.  mt_detect, called once at
// start-up, finds out what the door shares the processor with; on every pass
// of that loop mt_release_slice gives the rest of the time slice away in the
// way that multitasker understands.  A POSIX host always multitasks: its own
// kind sleeps in the host until input, a hang-up or a signal comes, or until
// the moment the loop must look again, which the loop passes in.  The DOS
// multitaskers give one slice away whatever that moment is.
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
// wake_in_ms: when the waiting loop's next timer can fire, HOST_NO_DEADLINE
// for none.
void mt_release_slice(int wake_in_ms);
