// An inherited, connected stream socket that speaks telnet as the caller's
// line (DOOR32.SYS's handle).  What comes in passes the telnet rules
// (telnet.cpp), which take out the commands and answer them; what goes out
// passes them into the wire, which goes to the socket as far as it takes it.
// A socket has no modem lines: carrier is there until the peer hangs up.
//
// The door gathers what it sends and writes it when it waits, so the
// socket's own gathering (Nagle's) only holds back the write after a full
// ring until the peer acknowledges the first: up to its delayed ACK, 40 ms
// on Linux, for every screen longer than the ring.  The socket sends at once
// while the door holds it, and goes back to the BBS as it was.
#include "platform/posix/uart.h"

#include "platform/posix/telnet.h"

#include <algorithm>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TelnetState : UartLineState {
    TelnetLine rules;
    bool nodelay_set = false;   // by the door, over the BBS's 0
};

TelnetState& state_of(const Uart& u) { return static_cast<TelnetState&>(*u.line_state); }
TelnetLine& rules_of(const Uart& u) { return state_of(u).rules; }

// A stream socket of another family (a local one) has no such option.
void send_at_once(Uart& u) {
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    if (getsockopt(u.handle, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size) != 0 || nodelay != 0) return;
    nodelay = 1;
    state_of(u).nodelay_set = setsockopt(u.handle, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay) == 0;
}

bool usable(int handle) {
    struct stat st {};
    int type = 0;
    socklen_t type_size = sizeof type;
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    return uart_fd_open(handle) && fstat(handle, &st) == 0 && S_ISSOCK(st.st_mode) &&
           getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_STREAM &&
           getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0;
}

void open(Uart& u, int) {
    u.line_state = std::make_unique<TelnetState>();
    telnet_start(rules_of(u));
    uart_take_over_handle(u);
    send_at_once(u);
}

void give_back(Uart& u, bool all_sent) {
    if (state_of(u).nodelay_set) {
        int nodelay = 0;
        setsockopt(u.handle, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    }
    uart_give_back_handle(u, all_sent);
}

size_t read(Uart& u, uint8_t* bytes, size_t n) { return telnet_receive(rules_of(u), bytes, n, bytes); }

// The door's bytes pass through the rules into the wire, and the wire goes
// to the socket, until the socket takes no more.
void write(Uart& u) {
    TelnetLine& t = rules_of(u);
    for (;;) {
        while (u.tx_tail != u.tx_head) {
            size_t at = u.tx_tail % UART_TX_BYTES;
            size_t first = std::min(u.tx_head - u.tx_tail, UART_TX_BYTES - at);
            size_t taken = telnet_send(t, u.buffers->tx + at, first);
            u.tx_tail += taken;
            if (taken < first) break;
        }
        if (t.wire_len == 0) return;
        ssize_t n = ::write(u.out_fd, t.wire + t.wire_start, t.wire_len);
        switch (uart_outcome(n)) {
        case UartWrote::some: telnet_sent(t, n > 0 ? static_cast<size_t>(n) : 0); break;
        case UartWrote::blocked: u.tx_blocked = true; return;
        case UartWrote::gone: uart_drop_unsent(u); return;
        }
    }
}

size_t held(const Uart& u) { return rules_of(u).wire_len; }

void drop_held(Uart& u) { telnet_sent(rules_of(u), rules_of(u).wire_len); }

// A plain line but for the telnet rules on what it reads and writes.
constexpr UartLineKind telnet_line() {
    UartLineKind k = uart_plain_line(HostLine::telnet, usable, open, give_back);
    k.read = read;
    k.write = write;
    k.held = held;
    k.drop_held = drop_held;
    return k;
}

}   // namespace

const UartLineKind UART_TELNET_LINE = telnet_line();
