// The receiver of the UART model: what the line brings goes into the receive
// FIFO, only as far as the FIFO has room for it as it came, so the rest
// waits in the kernel.  The kernel tells of new input with SIGIO, whose
// handler only notes it; a wait's poll hears it without the signal.
//
// A caller who floods the line (a paste far longer than anything the door
// asks for, a bot) would otherwise have the door keep pace with him a few
// bytes and a signal at a time, on all of a core.  So while the line brings
// more than a person types, it is read only at set moments, without the
// signal, all that waits at once; text beyond what the door's screens can
// take is dropped, and every other key is kept.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The line floods when it brings more than FLOOD_BYTES within FLOOD_READ_MS:
// twice what a 115200 bit/s line carries, hundreds of times what the
// quickest typist types.  While it floods it is read once every
// FLOOD_READ_MS, what waits in pieces of FLOOD_PIECE and at most FLOOD_MOST
// bytes, so that a line faster than that reading still leaves the door to
// its keyboard and signals; it floods no longer once a read brings at most
// FLOOD_BYTES.
constexpr long long FLOOD_READ_MS = 40;
constexpr size_t FLOOD_BYTES = 1024;
constexpr size_t FLOOD_PIECE = 65536;
constexpr size_t FLOOD_MOST = 4 * FLOOD_PIECE;
// While it floods, text enters the FIFO only while it holds fewer keys than
// the door's ring: more than any screen takes, and a burst that the ring
// would hold is never cut.  Enter, the editor's other keys, XON and XOFF are
// kept while the FIFO has room.
constexpr size_t FLOOD_TEXT_KEYS = 1024;
// A typing caller's line is read in pieces of this size.
constexpr size_t TYPED_PIECE = 1024;

}   // namespace

struct UartFloodPieces {
    uint8_t raw[FLOOD_PIECE];
    uint8_t keys[FLOOD_PIECE + UTF8_JOINED_BYTES];
};

void UartUnmapPieces::operator()(UartFloodPieces* pieces) const { munmap(pieces, sizeof *pieces); }

namespace {

volatile sig_atomic_t input_signalled = 0;
constinit bool input_caught = false;

void on_input(int) { input_signalled = 1; }

// Restarted system calls: input on the line must not cut short what the door
// is doing, only tell that there is something to read.
void catch_input_signal() {
    if (input_caught) return;
    input_caught = true;
    struct sigaction sa {};
    sa.sa_handler = on_input;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGIO, &sa, nullptr);
}

// Appends to the receive FIFO, which has room for n.
void rx_put(Uart& u, const uint8_t* bytes, size_t n) {
    uint8_t* rx = u.buffers->rx;
    for (size_t i = 0; i < n; ++i) rx[(u.rx_start + u.rx_count + i) % UART_RX_BYTES] = bytes[i];
    u.rx_count += n;
}

bool is_text(uint8_t key) { return (key >= 32 && key <= 126) || key >= 128; }

// Appends to the receive FIFO while the line floods: what the door can take.
void rx_put_flooded(Uart& u, const uint8_t* keys, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const bool kept = is_text(keys[i]) ? u.rx_count < FLOOD_TEXT_KEYS : uart_rx_room(u) > 0;
        if (kept) rx_put(u, keys + i, 1);
    }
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

// One read of at most n bytes into raw: the count, or 0 when nothing waits
// or the far side hung up (end of file or EIO, noted).
size_t read_line(Uart& u, uint8_t* raw, size_t n) {
    for (;;) {
        ssize_t got = read(u.fd, raw, n);
        if (got > 0) return static_cast<size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || errno != EAGAIN) u.hung_up = true;
        return 0;
    }
}

// Mapped, not allocated: the allocator would keep the pages of a freed
// block this large, and a door flooded once would hold them for good.
UartFloodPieces* map_pieces() {
    void* at =
        mmap(nullptr, sizeof(UartFloodPieces), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : static_cast<UartFloodPieces*>(at);
}

// Without room for the pieces, the line is read as typed.
void start_flood(Uart& u, long long now) {
    u.flood.pieces.reset(map_pieces());
    if (!u.flood.pieces) return;
    u.flood.on = true;
    u.flood.next_read_ms = now + FLOOD_READ_MS;
    uart_unwatch_input(u);
}

// true when the line floods from this read on.
bool count_read(Uart& u, size_t n) {
    const long long now = uart_now_ms();
    if (now - u.flood.window_start_ms >= FLOOD_READ_MS) {
        u.flood.window_start_ms = now;
        u.flood.window_bytes = 0;
    }
    u.flood.window_bytes += n;
    if (u.flood.window_bytes <= FLOOD_BYTES) return false;
    start_flood(u, now);
    return true;
}

// Read only as much as the FIFO could hold undecoded.  What one read as
// large as the FIFO's room would bring is read in pieces, so that a wait
// needs little stack, and counted as one read: a burst the FIFO holds is
// kept whole even when it starts a flood.  A piece the line does not fill
// is all it had; what comes after it raises the signal.
void receive_typed(Uart& u) {
    uint8_t raw[TYPED_PIECE], keys[TYPED_PIECE + UTF8_JOINED_BYTES];
    size_t brought = 0;
    for (size_t want = 0, got = 0; got == want && !u.hung_up && uart_rx_room(u) > 0;) {
        want = std::min(uart_rx_room(u), sizeof raw);
        got = read_line(u, raw, want);
        brought += got;
        rx_put(u, keys, keys_of(u, raw, got, keys));
    }
    if (brought > 0 && count_read(u, brought)) return;
    // The kernel may hold more, of which no signal will tell again.
    if (uart_rx_room(u) == 0) input_signalled = 1;
}

// What waits, as far as FLOOD_MOST: a piece that the line does not fill is
// all it had.  A read that brings no more than the line carries when it does
// not flood ends the flood, and the signal tells of input again.
void receive_flooded(Uart& u) {
    uint8_t* raw = u.flood.pieces->raw;
    uint8_t* keys = u.flood.pieces->keys;
    size_t brought = 0;
    for (size_t n = FLOOD_PIECE; n == FLOOD_PIECE && !u.hung_up && brought < FLOOD_MOST;) {
        n = read_line(u, raw, FLOOD_PIECE);
        brought += n;
        rx_put_flooded(u, keys, keys_of(u, raw, n, keys));
    }
    const long long now = uart_now_ms();
    if (brought > FLOOD_BYTES) {
        u.flood.next_read_ms = now + FLOOD_READ_MS;
        return;
    }
    u.flood = UartFlood{};   // and the pieces unmapped
    u.flood.window_start_ms = now;
    u.flood.window_bytes = brought;
    uart_watch_input(u);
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
    if (fcntl(u.fd, F_SETFL, flags | O_ASYNC) == 0) u.watch_flags = flags | O_ASYNC;
    // What came before the signal was asked for is looked at all the same.
    input_signalled = 1;
}

// A line of the BBS's gets its flags and owner back with the rest of it.
void uart_unwatch_input(Uart& u) {
    u.watch_flags = -1;
    int flags = fcntl(u.fd, F_GETFL);
    if (flags >= 0) fcntl(u.fd, F_SETFL, flags & ~O_ASYNC);
}

bool uart_input_signalled() { return input_signalled != 0; }

// The flags as they were set, not asked for again: between its watch and
// its unwatch only the door sets a line's flags.
void uart_pause_input_signal() {
    for (const Uart& u : uarts)
        if (u.watch_flags >= 0) fcntl(u.fd, F_SETFL, u.watch_flags & ~O_ASYNC);
}

// Input that came after the poll looked and before the signal was back
// raised none: the lines are looked at all the same.
void uart_resume_input_signal() {
    for (const Uart& u : uarts) {
        if (u.watch_flags < 0) continue;
        fcntl(u.fd, F_SETFL, u.watch_flags);
        input_signalled = 1;
    }
}

void uart_clear_input_signal() { input_signalled = 0; }

bool uart_flood_read_due(const Uart& u) { return u.flood.on && uart_now_ms() >= u.flood.next_read_ms; }

int uart_flood_wait_ms(const Uart& u) {
    if (!u.flood.on) return HOST_NO_DEADLINE;
    const long long left = u.flood.next_read_ms - uart_now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The receiving path: every byte from the line enters the model here.
void uart_receive(Uart& u) {
    if (!u.flood.on) receive_typed(u);
    else if (uart_flood_read_due(u)) receive_flooded(u);
    // Answers the line's rules made (to a telnet peer) go out at once.
    if (u.kind->held(u)) uart_send(u);
}

uint8_t uart_rx_pop(Uart& u) {
    if (u.rx_count == 0) return 0;
    uint8_t b = u.buffers->rx[u.rx_start];
    u.rx_start = (u.rx_start + 1) % UART_RX_BYTES;
    --u.rx_count;
    ++u.rx_taken;
    return b;
}
