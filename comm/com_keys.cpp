// The caller's keys between the receive ring and the door.  Terminals and
// BBS lines send Enter as CR, CR LF, CR NUL or LF alone; the door reads one
// CR for each, as a telnet line already gives it.
#include "comm/com_internal.h"

ComKeys com_keys;

namespace {

constexpr uint8_t CR = 13, LF = 10, NUL = 0;

void ready_put(ComKeys& k, uint8_t key) {
    k.ready[(k.ready_start + k.ready_count) % COM_KEYS_READY] = key;
    ++k.ready_count;
}

// Room for every key one byte from the line can give.
bool has_room(const ComKeys& k) { return k.ready_count < COM_KEYS_READY; }

}   // namespace

void com_keys_take(ComKeys& k, uint8_t byte) {
    const bool rest_of_enter = k.after_cr && (byte == LF || byte == NUL);
    k.after_cr = byte == CR;
    if (rest_of_enter) return;
    ready_put(k, byte == LF ? CR : byte);
}

int com_keys_pop(ComKeys& k) {
    if (k.ready_count == 0) return -1;
    uint8_t key = k.ready[k.ready_start];
    k.ready_start = (k.ready_start + 1) % COM_KEYS_READY;
    --k.ready_count;
    return key;
}

int com_key_waiting() {
    while (has_room(com_keys) && com_byte_waiting())
        com_keys_take(com_keys, static_cast<uint8_t>(com_get_byte()));
    return com_keys.ready_count > 0;
}

int com_get_key() { return com_key_waiting() ? com_keys_pop(com_keys) : -1; }
