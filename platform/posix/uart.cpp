// The registers of the 16550 model, and the moments the door's interrupt
// handler runs: at a read of a register through which the door could see
// what the handler did (data, interrupt identification, line and modem
// status), and in every wait, whenever the line has brought something.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

#include <poll.h>

namespace {

// How often a wait looks at a serial device's modem lines, which no poll()
// reports: DCD once a second, CTS as soon as it can matter.
constexpr int CARRIER_LOOK_MS = 1000;
constexpr int CTS_LOOK_MS = 10;

bool interrupt_wanted(const Uart& u) {
    return u.fd >= 0 && u.rx_count > 0 && (u.ier & IER_RECEIVED) && (u.mcr & MCR_OUT2);
}

void look_at_lines() {
    uart_clear_input_signal();
    for (Uart& u : uarts)
        if (u.fd >= 0) uart_receive(u);
}

uint8_t lsr_bits(const Uart& u) {
    return static_cast<uint8_t>((u.rx_count ? LSR_DATA_READY : 0) | (uart_has_room(u) ? LSR_THR_EMPTY : 0) |
                                (uart_gathered(u) == 0 ? LSR_TX_EMPTY : 0));
}

uint8_t lsr(Uart& u) {
    // A full FIFO: the line may take some now.
    if (!uart_has_room(u)) uart_send(u);
    return lsr_bits(u);
}

uint8_t read_register(Uart& u, int reg) {
    bool latch = u.lcr & LCR_DIVISOR;
    switch (reg) {
    case UART_DATA: return latch ? u.dll : uart_rx_pop(u);
    case UART_IER: return latch ? u.dlm : u.ier;
    case UART_IIR:
        return static_cast<uint8_t>(((u.rx_count && (u.ier & IER_RECEIVED)) ? IIR_RECEIVED : IIR_NONE) |
                                    ((u.fcr & FCR_FIFO_ON) ? IIR_FIFO : 0));
    case UART_LCR: return u.lcr;
    case UART_MCR: return u.mcr;
    case UART_LSR: return lsr(u);
    case UART_MSR: return uart_msr(u);
    case UART_SCRATCH: return u.scratch;
    default: return 0xFF;
    }
}

void write_register(Uart& u, int reg, uint8_t value) {
    bool latch = u.lcr & LCR_DIVISOR;
    switch (reg) {
    case UART_DATA:
        if (latch) u.dll = value;
        else uart_gather(u, value);
        break;
    case UART_IER:
        if (latch) u.dlm = value;
        else u.ier = value & IER_BITS;
        break;
    case UART_IIR: u.fcr = value; break;
    case UART_LCR:
        u.lcr = value;
        uart_note_steady(u);
        if (!(value & LCR_DIVISOR)) uart_apply_line(u);
        break;
    case UART_MCR: uart_set_mcr(u, value & MCR_BITS); break;
    case UART_SCRATCH: u.scratch = value; break;
    default: break;
    }
}

// The lines in the last wait's poll, in its order.
constinit Uart* (&polled)[2 * UARTS] = posix_host.polled;

// The handler took something since the last wait: the door may have looked
// at its ring before that (a register read after it checked for a key ran
// the handler), so the next wait must not sleep.
constinit bool& took_since_wait = posix_host.took_since_wait;

}   // namespace

bool uart_take_input(Uart& u) {
    if (uart_input_signalled()) look_at_lines();
    if (!interrupt_wanted(u)) return false;
    size_t taken = u.rx_taken;
    posix_raise_serial_interrupt();
    if (u.rx_taken == taken) return false;
    took_since_wait = true;
    return true;
}

namespace {

// A register read that may open the line, read it, run the handler or send.
[[gnu::noinline]] uint8_t read_with_effects(Uart& u, int uart, int reg) {
    // The access that opens the line finds the registers as the line has
    // brought nothing yet: on a PC the door's first read of the data
    // register empties what was left in the UART, but what the caller has
    // typed ahead while the BBS started the door is his, and comes after.
    if (!u.tried) {
        uart_at(uart);
        return read_register(u, reg);
    }
    // The registers the door reads for every byte it sends cost no system
    // call while the line brings nothing.
    if (reg != UART_MCR && reg != UART_LCR && (u.rx_count || uart_input_signalled())) uart_take_input(u);
    return read_register(u, reg);
}

// A register write, which may open the line, change it or gather a byte.
[[gnu::noinline]] void write_with_effects(Uart& u, int uart, int reg, uint8_t value) {
    if (!u.tried) uart_at(uart);
    if (reg == UART_MCR && (value & MCR_BITS) == u.mcr) return;
    write_register(u, reg, value);
}

}   // namespace

uint8_t posix_uart_read(int uart, int reg) {
    Uart& u = uarts[uart & (UARTS - 1)];
    // The door reads MCR, MSR and LSR for every byte it sends.  While the
    // line is open and brings nothing, the FIFO has room and there are no
    // modem lines to ask, they are answered here as the general path would
    // answer them, without its calls, whose cost every read would pay.
    if (u.tried && u.rx_count == 0 && !uart_input_signalled()) {
        if (reg == UART_MCR) return u.mcr;
        if (reg == UART_LSR && uart_has_room(u)) return lsr_bits(u);
        if (reg == UART_MSR && !u.modem_lines) return uart_msr(u);
    }
    return read_with_effects(u, uart, reg);
}

void posix_uart_write(int uart, int reg, uint8_t value) {
    Uart& u = uarts[uart & (UARTS - 1)];
    // The door raises the modem lines before every byte; only a change costs.
    if (u.tried && reg == UART_MCR && (value & MCR_BITS) == u.mcr) return;
    // And the byte itself goes straight to the FIFO.
    if (u.tried && reg == UART_DATA && !(u.lcr & LCR_DIVISOR)) {
        uart_gather(u, value);
        return;
    }
    write_with_effects(u, uart, reg, value);
}

size_t posix_uart_put_run(int uart, const uint8_t* bytes, size_t n) {
    Uart& u = uarts[uart & (UARTS - 1)];
    // What the door's reads of MCR, MSR and LSR before each byte would find
    // on the answered path above, and its write of the byte.  Only the
    // FIFO's room changes along the run: input signalled meanwhile is, as far
    // as anyone can tell, input that came after it.
    if (!u.steady || u.rx_count != 0 || uart_input_signalled()) return 0;
    // A lone byte, as com_put_byte hands them, costs no more than its store.
    if (n == 1) return uart_gather_byte(u, bytes[0]) ? 1 : 0;
    return uart_gather_run(u, bytes, n);
}

bool posix_uart_deliver() {
    for (Uart& u : uarts)
        if (u.fd >= 0) uart_take_input(u);
    return took_since_wait;
}

size_t posix_uart_poll_fds(pollfd* fds) {
    size_t n = 0;
    for (Uart& u : uarts) {
        if (u.fd < 0 || u.hung_up) continue;
        // A flooded line is read when its moment comes, not as it brings more.
        short in = uart_rx_room(u) > 0 && !u.flood.on ? POLLIN : 0;
        short out = uart_unsent(u) && u.tx_blocked ? POLLOUT : 0;
        polled[n] = &u;
        fds[n++] = {u.fd, static_cast<short>(in | (u.out_fd == u.fd ? out : 0)), 0};
        // Standard output is watched apart, if only for its hang-up.
        if (u.out_fd != u.fd) {
            polled[n] = &u;
            fds[n++] = {u.out_fd, out, 0};
        }
    }
    return n;
}

void posix_uart_after_wait(const pollfd* fds, size_t n) {
    bool look = uart_input_signalled();
    for (const Uart& u : uarts)
        if (uart_flood_read_due(u)) look = true;
    for (size_t i = 0; i < n; ++i) {
        Uart& u = *polled[i];
        if (fds[i].revents & POLLIN) look = true;
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            if (fds[i].fd == u.fd) uart_receive(u);   // what came before the hang-up
            u.hung_up = true;
        }
        if (fds[i].revents & POLLOUT) uart_send(u);
    }
    if (look) look_at_lines();
    posix_uart_deliver();
    // The door looks at what came once the wait returns.
    took_since_wait = false;
}

int posix_uart_watch_ms() {
    int ms = HOST_NO_DEADLINE;
    for (const Uart& u : uarts) {
        if (u.fd < 0 || u.hung_up) continue;
        ms = host_earliest(ms, uart_flood_wait_ms(u));
        if (u.modem_lines) ms = host_earliest(ms, u.cts_down ? CTS_LOOK_MS : CARRIER_LOOK_MS);
    }
    return ms;
}
