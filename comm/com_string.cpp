// String output, a byte with a time-out, and the ANSI probe.
#include "comm/com.h"
#include "door/door_info.h"
#include "platform/host.h"

#include <cmath>
#include <cstdlib>

namespace {

// Cursor-position request, then four times backspace-blank-backspace to erase
// the four characters on a terminal that prints the request instead.
constexpr char ANSI_QUERY[] = "\x1b[6n\b \b\b \b\b \b\b \b";
constexpr double TICKS_PER_SECOND = 18.2;

uint16_t ticks_since(uint16_t start) { return static_cast<uint16_t>(host_bios_ticks() - start); }

// Until the ticks since `start` stand for `seconds`, or one tick more when
// they are about to.
int ms_until_seconds(uint16_t start, int seconds) {
    int ticks = static_cast<int>(std::ceil(seconds * TICKS_PER_SECOND)) - ticks_since(start);
    return com_ms_for_ticks(ticks < 1 ? 1 : ticks);
}

}  // namespace

void com_put_string(const char* text) {
    for (; *text; ++text) com_put_byte(static_cast<unsigned char>(*text));
}

int com_get_byte_timeout(int seconds) {
    // With no port there is nothing to wait for, and no call to end.
    if (!com_is_open) return -1;
    uint16_t start = host_bios_ticks();
    for (;;) {
        if (!com_carrier()) std::exit(0);
        if (com_byte_waiting()) return com_get_byte();
        if (ticks_since(start) / TICKS_PER_SECOND >= seconds) return -1;
        host_wait(ms_until_seconds(start, seconds));
    }
}

int com_detect_ansi() {
    if (door_info.baud == 0) return 1;
    while (com_carrier() && com_byte_waiting()) com_get_byte();
    com_put_string(ANSI_QUERY);
    int wait = door_info.baud < 2400 ? 6 : 3;
    if (com_get_byte_timeout(wait) != 27) return 0;
    while (com_carrier() && com_get_byte_timeout(1) != -1) {
    }
    return 1;
}
