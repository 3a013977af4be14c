// Interrupt vectors, the masks of the two interrupt controllers, and the
// interrupt lock.  The only interrupt on this machine is the serial port's,
// which the receiver thread of uart.cpp delivers while holding the lock.
#include "platform/host.h"
#include "platform/posix/posix.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<HostIsr> vectors[256];

// As a PC BIOS leaves them: every line masked except the cascade line 2,
// through which the second controller's lines reach the first.
std::atomic<uint8_t> masks[2] = {0xFB, 0xFF};
constexpr uint8_t CASCADE = 0x04;

std::mutex interrupt_lock;
// CLI and STI do not nest: a second CLI changes nothing and one STI enables
// again.  Kept per thread, since the lock is the interrupt flag of whichever
// flow holds it.
thread_local bool interrupts_disabled = false;

constexpr int vector_of_line(int line) { return line < 8 ? line + 0x08 : line + 0x68; }

bool line_open(int line) {
    if (line < 8) return !(masks[0].load() & (1 << line));
    return !(masks[0].load() & CASCADE) && !(masks[1].load() & (1 << (line - 8)));
}

}  // namespace

HostIsr host_get_vector(int vector) { return vectors[vector & 0xFF].load(); }
void host_set_vector(int vector, HostIsr handler) { vectors[vector & 0xFF].store(handler); }

void host_disable() {
    if (interrupts_disabled) return;
    interrupt_lock.lock();
    interrupts_disabled = true;
}

void host_enable() {
    if (!interrupts_disabled) return;
    interrupts_disabled = false;
    interrupt_lock.unlock();
}

uint8_t posix_pic_mask(int controller) { return masks[controller & 1].load(); }
void posix_pic_set_mask(int controller, uint8_t mask) { masks[controller & 1].store(mask); }

// No wiring tells which line the serial port drives, so it drives the one the
// door opened for it: the first open line with a handler, which is the
// standard line or the nonstandard one the sysop named alike.
bool posix_raise_serial_interrupt() {
    for (int line = 0; line < 16; ++line) {
        if (!line_open(line)) continue;
        if (HostIsr isr = vectors[vector_of_line(line)].load()) {
            isr();
            return true;
        }
    }
    return false;
}
