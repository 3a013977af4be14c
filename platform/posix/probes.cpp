// The multitasker probes, answered as by a plain DOS: the POSIX host is its
// own multitasker (MT_HOST), and the DOS multitaskers' calls never run here.
#include "platform/host.h"

uint8_t host_dos_desqview_check() { return 0xFF; }
uint8_t host_win_check() { return 0x00; }

void host_dos_version(uint8_t* major, uint8_t* minor) {
    *major = 6;
    *minor = 22;
}

bool host_multitasking() { return true; }

// A plain DOS has no DESQview or multiplex handlers for these: they return
// at once.
void host_int15(uint16_t) {}
void host_int2f(uint16_t) {}
void host_os2_idle() {}
