// The local keyboard through the keyboard BIOS, as the door's key codes.
#include "console/console_internal.h"
#include "platform/host.h"
#include "platform/key_codes.h"

namespace {

// A BIOS key word as the console gives it: the character, or 256 + the
// scan code for a key without one.
int code_of(uint16_t key) {
    int ch = key & 0xFF;
    return ch != 0 ? ch : extended_key(static_cast<uint8_t>(key >> 8));
}

}   // namespace

int con_key_waiting() { return host_kbd_key_waiting() ? 1 : 0; }

int con_peek_key() {
    uint16_t key = host_kbd_peek_key();
    return key == 0 ? 0 : code_of(key);
}

// Waits in the host rather than spinning on the BIOS, so that a sysop's
// keyboard costs no processor time while nobody types; a key wakes it.
int con_get_key() {
    while (!host_kbd_key_waiting()) host_wait(HOST_NO_DEADLINE);
    return code_of(host_kbd_read_key());
}
