// Finding the multitasker the door runs under, and giving the rest of the
// time slice away in the way it understands.
#include "platform/multitasker.h"

#include "platform/host.h"

int16_t mt_kind = MT_NONE;

namespace {

bool is_desqview() { return host_dos_desqview_check() != 0xFF; }

// AL 00h and 80h: no Windows; 01h and FFh: Windows/386 2.x; 02h: also 2.x.
bool is_windows_enhanced() {
    switch (host_win_check()) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x80:
    case 0xFF: return false;
    default: return true;
    }
}

// OS/2 2.x reports DOS version 20.00 to its DOS programs, 20.10 and up from 2.1.
bool is_os2(bool from_21) {
    uint8_t major = 0, minor = 0;
    host_dos_version(&major, &minor);
    return major >= 20 && (minor >= 10) == from_21;
}

bool is_os2_20() { return is_os2(false); }
bool is_os2_21() { return is_os2(true); }

void release_desqview(int) {
    host_int15(0x101A);   // to DESQview's stack
    host_int15(0x1000);   // give up the slice
    host_int15(0x1025);   // back
}
void release_vm(int) { host_int2f(0x1680); }
void release_os2_idle(int) { host_os2_idle(); }
void release_host(int wake_in_ms) { host_wait(wake_in_ms); }

struct Multitasker {
    bool (*detect)();
    void (*release)(int wake_in_ms);
};

// Indexed by MtKind; detection runs in this order and the first that
// answers wins.
constexpr Multitasker MULTITASKERS[] = {
    {nullptr, nullptr},      {is_desqview, release_desqview}, {is_windows_enhanced, release_vm},
    {is_os2_20, release_vm}, {is_os2_21, release_os2_idle},   {host_multitasking, release_host},
};

}   // namespace

int16_t mt_detect() {
    for (int16_t kind = MT_DESQVIEW; kind <= MT_HOST; ++kind) {
        if (MULTITASKERS[kind].detect()) {
            mt_kind = kind;
            return kind;
        }
    }
    return MT_NONE;
}

void mt_release_slice(int wake_in_ms) {
    if (mt_kind != MT_NONE) MULTITASKERS[mt_kind].release(wake_in_ms);
}
