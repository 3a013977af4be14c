#include "console/console.h"
#include "platform/host.h"

namespace {

// The longest sleep between looks at the keyboard; the host wakes earlier
// when a key arrives.
constexpr int CON_KEY_WAIT_MS = 100;

}  // namespace

int con_key_waiting() { return host_kbd_key_waiting() ? 1 : 0; }

// Waits in the host rather than spinning on the BIOS, so that a sysop's
// keyboard costs no processor time while nobody types.
int con_get_key() {
    while (!host_kbd_key_waiting()) host_wait(CON_KEY_WAIT_MS);
    uint16_t key = host_kbd_read_key();
    int ch = key & 0xFF;
    return ch != 0 ? ch : 256 + (key >> 8);
}
