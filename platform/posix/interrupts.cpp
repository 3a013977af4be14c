// Interrupt vectors, the masks of the two interrupt controllers, and the
// interrupt lock.  The only interrupt on this machine is the serial port's,
// which the receiver thread of uart.cpp delivers while holding the lock.
#include "platform/host.h"
#include "platform/posix/posix.h"

#include <atomic>

namespace {

std::atomic<HostIsr> vectors[256];

// As a PC BIOS leaves them: every line masked except the cascade line 2,
// through which the second controller's lines reach the first.
std::atomic<uint8_t> masks[2] = {0xFB, 0xFF};
constexpr uint8_t CASCADE = 0x04;

// The interrupt lock: free, held, or held with a waiter that may be asleep.
// The door takes it around every byte it sends, and the receiver thread
// seldom wants it, so an untaken lock costs one atomic operation each way; a
// flow that finds it taken spins a little, since it is held only for a
// handler or a few register accesses, then sleeps, so that a holder that was
// descheduled costs no core.
constexpr int LOCK_FREE = 0, LOCK_HELD = 1, LOCK_WAITED = 2;
constexpr int LOCK_SPINS = 64;
std::atomic<int> interrupt_lock{LOCK_FREE};
// CLI and STI do not nest: a second CLI changes nothing and one STI enables
// again.  Kept per thread, since the lock is the interrupt flag of whichever
// flow holds it.
thread_local bool interrupts_disabled = false;

constexpr int vector_of_line(int line) { return line < 8 ? line + 0x08 : line + 0x68; }

void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void lock_interrupts() {
    int seen = LOCK_FREE;
    if (interrupt_lock.compare_exchange_strong(seen, LOCK_HELD, std::memory_order_acquire)) return;
    for (int i = 0; i < LOCK_SPINS; ++i) {
        spin_pause();
        seen = LOCK_FREE;
        if (interrupt_lock.load(std::memory_order_relaxed) == LOCK_FREE &&
            interrupt_lock.compare_exchange_weak(seen, LOCK_HELD, std::memory_order_acquire))
            return;
    }
    // Marked as waited for whoever holds it now, so that its unlock wakes
    // this flow; taken that way too, since another may still be asleep.
    while (interrupt_lock.exchange(LOCK_WAITED, std::memory_order_acquire) != LOCK_FREE)
        interrupt_lock.wait(LOCK_WAITED, std::memory_order_relaxed);
}

void unlock_interrupts() {
    if (interrupt_lock.exchange(LOCK_FREE, std::memory_order_release) == LOCK_WAITED)
        interrupt_lock.notify_one();
}

bool line_open(int line) {
    if (line < 8) return !(masks[0].load() & (1 << line));
    return !(masks[0].load() & CASCADE) && !(masks[1].load() & (1 << (line - 8)));
}

}  // namespace

HostIsr host_get_vector(int vector) { return vectors[vector & 0xFF].load(); }
void host_set_vector(int vector, HostIsr handler) { vectors[vector & 0xFF].store(handler); }

void host_disable() {
    if (interrupts_disabled) return;
    lock_interrupts();
    interrupts_disabled = true;
}

void host_enable() {
    if (!interrupts_disabled) return;
    interrupts_disabled = false;
    unlock_interrupts();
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
