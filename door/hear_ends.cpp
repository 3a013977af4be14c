// One look at what ends the door, for a wait on something other than a
// person (another node's save, which the kernel makes the door wait for): a
// signal, the sysop's F9, the time limit and a lost carrier end the door
// here as they do while it waits for a key.
#include "door/door_internal.h"

#include "platform/host.h"

void door_hear_ends() {
    host_wait(0);
    door_end_if_carrier_lost();
    door_watch_line();
}
