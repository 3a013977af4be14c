// The transmitter of the UART model.  The door hands it one byte at a time;
// the bytes are gathered, as a transmit FIFO gathers them, and go to the line
// whenever the door waits or pauses, looks for a key, changes the line, or
// fills the FIFO, always in their order.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr long long EXIT_DRAIN_MS = 2000;   // for what is still gathered at exit

// What the door gathered and the line's wire hold is given up: the caller
// will never read it.
void drop_unsent(Uart& u) {
    u.tx_tail = u.tx_head;
    if (u.telnet) telnet_sent(*u.telnet, u.telnet->wire_len);
}

// How one write went: the line took n bytes, takes no more now, or is gone.
enum class Wrote { some, blocked, gone };

Wrote outcome(ssize_t n) {
    if (n > 0) return Wrote::some;
    if (n < 0 && errno == EINTR) return Wrote::some;
    if (n < 0 && errno == EAGAIN) return Wrote::blocked;
    return Wrote::gone;
}

// A line without rules of its own: what was gathered goes out in one write,
// the ring's two parts together when it wraps.
void send_plain(Uart& u) {
    while (u.tx_tail != u.tx_head) {
        size_t at = u.tx_tail % UART_TX_BYTES;
        size_t first = std::min(u.tx_head - u.tx_tail, UART_TX_BYTES - at);
        iovec parts[2] = {{u.tx + at, first}, {u.tx, u.tx_head - u.tx_tail - first}};
        ssize_t n = writev(u.out_fd, parts, parts[1].iov_len ? 2 : 1);
        switch (outcome(n)) {
        case Wrote::some: u.tx_tail += n > 0 ? static_cast<size_t>(n) : 0; break;
        case Wrote::blocked: u.tx_blocked = true; return;
        case Wrote::gone: drop_unsent(u); return;
        }
    }
}

// A telnet line: the door's bytes pass through its rules into the wire, and
// the wire goes to the socket, until the socket takes no more.
void send_telnet(Uart& u) {
    TelnetLine& t = *u.telnet;
    for (;;) {
        while (u.tx_tail != u.tx_head) {
            size_t at = u.tx_tail % UART_TX_BYTES;
            size_t first = std::min(u.tx_head - u.tx_tail, UART_TX_BYTES - at);
            size_t taken = telnet_send(t, u.tx + at, first);
            u.tx_tail += taken;
            if (taken < first) break;
        }
        if (t.wire_len == 0) return;
        ssize_t n = write(u.out_fd, t.wire + t.wire_start, t.wire_len);
        switch (outcome(n)) {
        case Wrote::some: telnet_sent(t, n > 0 ? static_cast<size_t>(n) : 0); break;
        case Wrote::blocked: u.tx_blocked = true; return;
        case Wrote::gone: drop_unsent(u); return;
        }
    }
}

bool given_up(const Uart& u) { return u.ending && uart_now_ms() >= u.give_up_ms; }

}   // namespace

long long uart_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

size_t uart_gathered(const Uart& u) { return u.tx_head - u.tx_tail; }

size_t uart_unsent(const Uart& u) { return uart_gathered(u) + (u.telnet ? u.telnet->wire_len : 0); }

bool uart_has_room(const Uart& u) { return UART_TX_BYTES - uart_gathered(u) >= (u.utf8 ? UTF8_MOST_OUT : 1); }

// A byte written while the FIFO is full overwrites nothing here; it is lost,
// as the door checks the line status first.  A UTF-8 caller's byte enters
// the FIFO as the codec makes it.
void uart_gather(Uart& u, uint8_t byte) {
    if (!uart_has_room(u)) {
        uart_send(u);
        if (!uart_has_room(u)) return;
    }
    uint8_t coded[UTF8_MOST_OUT];
    const uint8_t* bytes = &byte;
    size_t n = 1;
    if (u.utf8) {
        n = utf8_send(u.codec, byte, coded);
        bytes = coded;
    }
    for (size_t i = 0; i < n; ++i) u.tx[(u.tx_head + i) % UART_TX_BYTES] = bytes[i];
    u.tx_head += n;
}

// The sending path: every byte for the line leaves the model here.
void uart_send(Uart& u) {
    u.tx_blocked = false;
    if (given_up(u)) {
        drop_unsent(u);
        return;
    }
    if (u.telnet) send_telnet(u);
    else send_plain(u);
}

bool uart_drain(Uart& u) {
    const long long end = u.ending ? u.give_up_ms : uart_now_ms() + EXIT_DRAIN_MS;
    for (;;) {
        uart_send(u);
        if (uart_unsent(u) == 0) return true;
        long long left = end - uart_now_ms();
        if (left <= 0) {
            drop_unsent(u);
            return false;
        }
        pollfd p{u.out_fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

void posix_uart_flush() {
    for (Uart& u : uarts)
        if (u.fd >= 0 && uart_unsent(u)) uart_send(u);
}

void posix_uart_end_within(int uart, int ms) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (u.ending) return;
    u.ending = true;
    u.give_up_ms = uart_now_ms() + ms;
}
