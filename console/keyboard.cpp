#include "console/console.h"
#include "platform/host.h"

int con_key_waiting() { return host_kbd_key_waiting() ? 1 : 0; }

// Waits in the host rather than spinning on the BIOS, so that a sysop's
// keyboard costs no processor time while nobody types; a key wakes it.
int con_get_key() {
    while (!host_kbd_key_waiting()) host_wait(HOST_NO_DEADLINE);
    uint16_t key = host_kbd_read_key();
    int ch = key & 0xFF;
    return ch != 0 ? ch : 256 + (key >> 8);
}
