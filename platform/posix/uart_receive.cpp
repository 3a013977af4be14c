// The receiver of the UART model: what the line brings goes into the receive
// FIFO, only as far as the FIFO has room for it as it came, so the rest
// waits in the kernel.  The kernel tells of new input with SIGIO, whose
// handler only notes it.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t input_signalled = 0;

void on_input(int) { input_signalled = 1; }

// Restarted system calls: input on the line must not cut short what the door
// is doing, only tell that there is something to read.
void catch_input_signal() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    struct sigaction sa {};
    sa.sa_handler = on_input;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGIO, &sa, nullptr);
}

// Appends to the receive FIFO, which has room for n.
void rx_put(Uart& u, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) u.rx[(u.rx_start + u.rx_count + i) % UART_RX_BYTES] = bytes[i];
    u.rx_count += n;
}

// The line's rules on what it brought (a telnet line's commands are taken
// out, and answered), then a UTF-8 caller's characters become code page 437,
// leaving the caller's keys in `keys`.  Returns their count.
size_t keys_of(Uart& u, uint8_t* bytes, size_t n, uint8_t* keys) {
    // The line's rules only ever take bytes out, so they work in place.
    n = u.kind->read(u, bytes, n);
    if (u.utf8) return utf8_receive(u.codec, bytes, n, keys);
    std::copy(bytes, bytes + n, keys);
    return n;
}

}   // namespace

size_t uart_read_plain(Uart&, uint8_t*, size_t n) { return n; }

size_t uart_rx_room(const Uart& u) {
    // A UTF-8 caller's bytes held for a character may yet come out as keys.
    const size_t taken = u.rx_count + (u.utf8 ? utf8_held(u.codec) : 0);
    return taken < UART_RX_BYTES ? UART_RX_BYTES - taken : 0;
}

void uart_watch_input(Uart& u) {
    catch_input_signal();
    int flags = fcntl(u.fd, F_GETFL);
    if (flags < 0) return;
    fcntl(u.fd, F_SETOWN, getpid());
    fcntl(u.fd, F_SETFL, flags | O_ASYNC);
    // What came before the signal was asked for is looked at all the same.
    input_signalled = 1;
}

// A line of the BBS's gets its flags and owner back with the rest of it.
void uart_unwatch_input(const Uart& u) {
    int flags = fcntl(u.fd, F_GETFL);
    if (flags >= 0) fcntl(u.fd, F_SETFL, flags & ~O_ASYNC);
}

bool uart_input_signalled() { return input_signalled != 0; }

void uart_clear_input_signal() { input_signalled = 0; }

// The receiving path: every byte from the line enters the model here.
void uart_receive(Uart& u) {
    uint8_t raw[UART_RX_BYTES], keys[UART_RX_BYTES];
    // Read only as much as the FIFO could hold undecoded.
    while (!u.hung_up && uart_rx_room(u) > 0) {
        ssize_t n = read(u.fd, raw, uart_rx_room(u));
        if (n > 0) {
            rx_put(u, keys, keys_of(u, raw, static_cast<size_t>(n), keys));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // End of file or EIO: the far side hung up.
            if (n == 0 || errno != EAGAIN) u.hung_up = true;
            break;
        }
    }
    // The kernel may hold more, of which no signal will tell again.
    if (uart_rx_room(u) == 0) input_signalled = 1;
    // Answers the line's rules made (to a telnet peer) go out at once.
    if (u.kind->held(u)) uart_send(u);
}

uint8_t uart_rx_pop(Uart& u) {
    if (u.rx_count == 0) return 0;
    uint8_t b = u.rx[u.rx_start];
    u.rx_start = (u.rx_start + 1) % UART_RX_BYTES;
    --u.rx_count;
    ++u.rx_taken;
    return b;
}
