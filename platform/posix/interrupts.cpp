// Interrupt vectors, the masks of the two interrupt controllers, and the
// interrupt flag.  The only interrupt on this machine is the serial port's,
// which the UART model raises on the door's own thread (uart.cpp).
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

namespace {

constinit HostIsr (&vectors)[256] = posix_host.vectors;

// As a PC BIOS leaves them: every line masked except the cascade line 2,
// through which the second controller's lines reach the first.
constinit uint8_t (&masks)[2] = posix_host.masks;
constexpr uint8_t CASCADE = 0x04;

// CLI and STI do not nest: a second CLI changes nothing and one STI enables
// again.  The processor also holds interrupts back while a handler runs,
// which does not enable them itself.
constinit bool& interrupts_enabled = posix_host.interrupts_enabled;
constinit bool& in_handler = posix_host.in_handler;

constexpr int vector_of_line(int line) { return line < 8 ? line + 0x08 : line + 0x68; }

bool line_open(int line) {
    if (line < 8) return !(masks[0] & (1 << line));
    return !(masks[0] & CASCADE) && !(masks[1] & (1 << (line - 8)));
}

}   // namespace

HostIsr host_get_vector(int vector) { return vectors[vector & 0xFF]; }
void host_set_vector(int vector, HostIsr handler) { vectors[vector & 0xFF] = handler; }

void host_disable() { interrupts_enabled = false; }
void host_enable() { interrupts_enabled = true; }

uint8_t posix_pic_mask(int controller) { return masks[controller & 1]; }
void posix_pic_set_mask(int controller, uint8_t mask) { masks[controller & 1] = mask; }

// No wiring tells which line the serial port drives, so it drives the one the
// door opened for it: the first open line with a handler, which is the
// standard line or the nonstandard one the sysop named alike.
bool posix_raise_serial_interrupt() {
    if (!interrupts_enabled || in_handler) return false;
    for (int line = 0; line < 16; ++line) {
        if (!line_open(line)) continue;
        if (HostIsr isr = vectors[vector_of_line(line)]) {
            in_handler = true;
            isr();
            in_handler = false;
            return true;
        }
    }
    return false;
}
