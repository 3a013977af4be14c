// A pause in which the door goes on hearing its ends, for a wait on
// something other than a person (another node's save): a signal, the
// sysop's F9, the time limit and a lost carrier end the door here as they
// do while it waits for a key.
#include "door/door_internal.h"

#include "platform/host.h"

void door_watched_wait(int ms) {
    const uint16_t start = host_bios_ticks();
    for (;;) {
        door_end_if_carrier_lost();
        const int time_left_ms = door_watch_line();
        // The BIOS clock's 18.2 ticks a second.
        const int passed_ms = static_cast<uint16_t>(host_bios_ticks() - start) * 10000 / 182;
        if (passed_ms >= ms) return;
        host_wait(host_earliest(ms - passed_ms, time_left_ms));
    }
}
