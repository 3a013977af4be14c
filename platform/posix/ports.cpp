// The I/O ports the door reaches: the UARTs of COM1-COM4, the interrupt
// controllers, and the CGA status and mode registers, which a VGA answers.
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"
#include "platform/uart_registers.h"

namespace {

constexpr uint16_t PIC1_COMMAND = 0x20, PIC1_MASK = 0x21;
constexpr uint16_t PIC2_COMMAND = 0xA0, PIC2_MASK = 0xA1;
constexpr uint16_t CGA_STATUS = 0x3DA;

// Index of the UART whose registers hold `port`, -1 for none.
int uart_of(uint16_t port) {
    for (int i = 0; i < UARTS; ++i)
        if (port >= UART_BASES[i] && port < UART_BASES[i] + UART_REGISTERS) return i;
    return -1;
}

// Display enable and vertical retrace come and go on every read, so that a
// wait for retrace finishes at once.
constinit uint8_t& cga_status = posix_host.cga_status;

}   // namespace

uint8_t host_inp(uint16_t port) {
    if (int uart = uart_of(port); uart >= 0) return posix_uart_read(uart, port - UART_BASES[uart]);
    switch (port) {
    case PIC1_MASK: return posix_pic_mask(0);
    case PIC2_MASK: return posix_pic_mask(1);
    case PIC1_COMMAND:
    case PIC2_COMMAND: return 0x00;   // nothing requested, nothing in service
    case CGA_STATUS: cga_status ^= 0x09; return cga_status;
    default: return 0xFF;   // no device
    }
}

void host_outp(uint16_t port, uint8_t value) {
    if (int uart = uart_of(port); uart >= 0) {
        posix_uart_write(uart, port - UART_BASES[uart], value);
        return;
    }
    switch (port) {
    case PIC1_MASK:
    case PIC2_MASK: posix_pic_set_mask(port == PIC1_MASK ? 0 : 1, value); break;
    default: break;   // end of interrupt, the CGA mode register: nothing to do
    }
}

void host_uart_set_speed(uint16_t base, int32_t baud) {
    if (int uart = uart_of(base); uart >= 0) posix_uart_set_speed(uart, baud);
}

void host_uart_glyphs(uint16_t base, bool glyphs) {
    if (int uart = uart_of(base); uart >= 0) posix_uart_set_glyphs(uart, glyphs);
}

void host_uart_end_within(uint16_t base, int ms) {
    if (int uart = uart_of(base); uart >= 0) posix_uart_end_within(uart, ms);
}

size_t host_uart_put_run(uint16_t base, const uint8_t* bytes, size_t n) {
    // Handed over at a base exactly, for every byte the door sends: four
    // compares, unrolled, and no search of the ports' ranges.
    for (int uart = 0; uart < UARTS; ++uart)
        if (base == UART_BASES[uart]) return posix_uart_put_run(uart, bytes, n);
    return 0;
}

bool host_uart_use_line(uint16_t base, HostLine line, int handle) {
    int uart = uart_of(base);
    return uart >= 0 && posix_uart_use_line(uart, line, handle);
}

const char* host_uart_line_failure(uint16_t base) {
    int uart = uart_of(base);
    return uart >= 0 ? posix_uart_line_failure(uart) : nullptr;
}

void host_caller_charset(HostCharset charset) {
    const bool utf8 = charset == HostCharset::utf8;
    posix_uart_set_utf8(utf8);
    posix_stdio_set_utf8(utf8);
}
