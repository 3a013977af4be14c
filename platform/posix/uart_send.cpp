// The transmitter of the UART model.  The door hands it a byte through the
// data register, or a run of them at once (posix_uart_put_run); the bytes
// are gathered, as a transmit FIFO gathers them, and go to the line
// whenever the door waits or pauses, looks for a key, changes the line, or
// fills the FIFO, always in their order.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr long long EXIT_DRAIN_MS = 2000;   // for what is still gathered at exit

bool given_up(const Uart& u) { return u.ending && uart_now_ms() >= u.give_up_ms; }

// A UTF-8 caller's bytes enter the FIFO as the codec makes them, straight
// into the ring up to where it wraps, each byte as long as the FIFO has room
// for what the codec may make of it; where it wraps, through a buffer of
// the room left, split between the ring's end and its start.  Out of line,
// so that the plain path needs no room on the stack.
[[gnu::noinline]] size_t gather_coded(Uart& u, const uint8_t* bytes, size_t n) {
    size_t taken = 0;
    uint8_t* tx = u.buffers->tx;
    while (taken < n && uart_has_room(u)) {
        const size_t at = u.tx_head % UART_TX_BYTES;
        const size_t free = UART_TX_BYTES - uart_gathered(u);
        const size_t span = std::min(UART_TX_BYTES - at, free);
        size_t made = 0;
        if (span >= UTF8_MOST_OUT) {
            taken += utf8_send_run(u.codec, u.glyphs, bytes + taken, n - taken, tx + at, span, &made);
            u.tx_head += made;
            continue;
        }
        uint8_t coded[2 * UTF8_MOST_OUT];
        taken += utf8_send_run(u.codec, u.glyphs, bytes + taken, n - taken, coded,
                               std::min(free, sizeof coded), &made);
        const size_t first = std::min(made, span);
        std::memcpy(tx + at, coded, first);
        std::memcpy(tx, coded + first, made - first);
        u.tx_head += made;
    }
    return taken;
}

// One byte of the door's, through the codec, straight into the ring while
// it does not wrap there; out of line for the same reason, as its address
// is taken.
[[gnu::noinline]] bool gather_coded_byte(Uart& u, uint8_t byte) {
    if (!uart_has_room(u)) return false;
    const size_t at = u.tx_head % UART_TX_BYTES;
    if (UART_TX_BYTES - at < UTF8_MOST_OUT) return gather_coded(u, &byte, 1) == 1;
    uint8_t* out = u.buffers->tx + at;
    u.tx_head += u.glyphs ? utf8_send_glyph(u.codec, byte, out) : utf8_send(u.codec, byte, out);
    return true;
}

}   // namespace

// What the door gathered and what the line holds is given up: the caller
// will never read it.
void uart_drop_unsent(Uart& u) {
    u.tx_tail = u.tx_head;
    u.kind->drop_held(u);
}

UartWrote uart_outcome(ssize_t n) {
    if (n > 0) return UartWrote::some;
    if (n < 0 && errno == EINTR) return UartWrote::some;
    if (n < 0 && errno == EAGAIN) return UartWrote::blocked;
    return UartWrote::gone;
}

// A line without rules of its own: what was gathered goes out in one write,
// the ring's two parts together when it wraps.
void uart_write_plain(Uart& u) {
    while (u.tx_tail != u.tx_head) {
        size_t at = u.tx_tail % UART_TX_BYTES;
        size_t first = std::min(u.tx_head - u.tx_tail, UART_TX_BYTES - at);
        uint8_t* tx = u.buffers->tx;
        iovec parts[2] = {{tx + at, first}, {tx, u.tx_head - u.tx_tail - first}};
        ssize_t n = writev(u.out_fd, parts, parts[1].iov_len ? 2 : 1);
        switch (uart_outcome(n)) {
        case UartWrote::some: u.tx_tail += n > 0 ? static_cast<size_t>(n) : 0; break;
        case UartWrote::blocked: u.tx_blocked = true; return;
        case UartWrote::gone: uart_drop_unsent(u); return;
        }
    }
}

size_t uart_held_none(const Uart&) { return 0; }

void uart_drop_none(Uart&) {}

long long uart_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

size_t uart_unsent(const Uart& u) { return uart_gathered(u) + u.kind->held(u); }

// A byte written while the FIFO is full overwrites nothing here; it is lost,
// as the door checks the line status first.
void uart_gather(Uart& u, uint8_t byte) {
    if (!u.buffers) return;
    if (!uart_has_room(u)) uart_send(u);
    uart_gather_byte(u, byte);
}

bool uart_gather_byte(Uart& u, uint8_t byte) {
    if (u.utf8) return gather_coded_byte(u, byte);
    if (uart_gathered(u) == UART_TX_BYTES) return false;
    u.buffers->tx[u.tx_head++ % UART_TX_BYTES] = byte;
    return true;
}

// A line that did not open takes every byte and loses it, as a write to it
// would.
size_t uart_gather_run(Uart& u, const uint8_t* bytes, size_t n) {
    if (!u.buffers) return n;
    if (u.utf8) return gather_coded(u, bytes, n);
    const size_t k = std::min(n, UART_TX_BYTES - uart_gathered(u));
    uint8_t* tx = u.buffers->tx;
    const size_t at = u.tx_head % UART_TX_BYTES;
    // In at most two pieces, the ring's end and its start.
    const size_t first = std::min(k, UART_TX_BYTES - at);
    std::memcpy(tx + at, bytes, first);
    std::memcpy(tx, bytes + first, k - first);
    u.tx_head += k;
    return k;
}

// The sending path: every byte for the line leaves the model here.
void uart_send(Uart& u) {
    u.tx_blocked = false;
    if (given_up(u)) {
        uart_drop_unsent(u);
        return;
    }
    u.kind->write(u);
}

bool uart_drain(Uart& u) {
    const long long end = u.ending ? u.give_up_ms : uart_now_ms() + EXIT_DRAIN_MS;
    for (;;) {
        uart_send(u);
        if (uart_unsent(u) == 0) return true;
        long long left = end - uart_now_ms();
        if (left <= 0) {
            uart_drop_unsent(u);
            return false;
        }
        pollfd p{u.out_fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

bool posix_uart_flush() {
    bool room_again = false;
    for (Uart& u : uarts) {
        if (u.fd < 0 || !uart_unsent(u)) continue;
        const bool full = !uart_has_room(u);
        uart_send(u);
        // A line that blocked again wakes the poll itself once it drains.
        room_again = room_again || (full && uart_has_room(u) && !u.tx_blocked);
    }
    return room_again;
}

void posix_uart_end_within(int uart, int ms) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (u.ending) return;
    u.ending = true;
    u.give_up_ms = uart_now_ms() + ms;
}
