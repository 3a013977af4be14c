// The 16550 model over the caller's line, and the receiver thread that
// stands in for the UART's interrupt.
//
// The line is COMn's device unless the door chose another before its first
// access to the registers.  COMn is the file named COMn in the current
// directory when there is one (normally a symbolic link to a device), else
// /dev/ttyS(n-1).  It is opened at the first access, for this door alone,
// raw, with no kernel flow control and HUPCL clear, so that closing keeps DTR
// raised.  The other lines are descriptors the BBS gave the door: standard
// input and output, or an inherited serial device or telnet socket.  They
// are the BBS's, so they are used as found (raw while the door runs) and put
// back as found at exit, for the BBS to carry on the call.
// The receiver thread reads the device into the model's receive FIFO and,
// while the door lets the interrupt through, runs the hooked handler under
// the interrupt lock.  Bytes written to the transmitter are gathered, as a
// transmit FIFO does, and go out whenever the door waits, when the FIFO is
// full, before a line change, or else from the receiver thread once they
// have waited TX_LINGER_MS (twice that when a burst began just as the
// thread's previous wait ran out).
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/telnet.h"
#include "platform/posix/utf8_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int UARTS = 4;
constexpr size_t RX_BYTES = 4096;
constexpr size_t TX_BYTES = 4096;
constexpr int TX_LINGER_MS = 5;
constexpr int EXIT_DRAIN_MS = 2000;   // for what is still gathered at exit
constexpr int32_t UART_CLOCK_BAUD = 115200;

constexpr int REG_DATA = 0, REG_IER = 1, REG_IIR = 2, REG_LCR = 3, REG_MCR = 4,
              REG_LSR = 5, REG_MSR = 6, REG_SCRATCH = 7;
constexpr uint8_t LCR_DIVISOR = 0x80;
constexpr uint8_t LCR_FORMAT = 0x1F;   // data bits, stop bits, parity
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
constexpr uint8_t IER_RECEIVED = 0x01;
constexpr uint8_t IIR_NONE = 0x01, IIR_RECEIVED = 0x04, IIR_FIFO = 0xC0;
constexpr uint8_t LSR_DATA_READY = 0x01, LSR_THR_EMPTY = 0x20, LSR_TX_EMPTY = 0x40;
constexpr uint8_t MSR_CTS = 0x10, MSR_DCD = 0x80;

struct Speed {
    int32_t baud;
    speed_t code;
};

// The speeds termios can name, rising.  A line asked for another speed runs
// at the highest of these below it.
constexpr Speed SPEEDS[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800},
#ifdef B7200
    {7200, B7200},
#endif
    {9600, B9600},
#ifdef B14400
    {14400, B14400},
#endif
    {19200, B19200},
#ifdef B28800
    {28800, B28800},
#endif
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000}, {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
#endif
};

constexpr tcflag_t DATA_BITS[] = {CS5, CS6, CS7, CS8};

enum class Line : uint8_t { device, stdio, serial, telnet };

// A descriptor of the BBS's as the door found it.
struct Given {
    int fd = -1;
    int flags = 0;
    bool tty = false;
    termios settings{};
};

struct ModemLine {
    uint8_t mcr;
    int tiocm;
};
constexpr ModemLine MODEM_LINES[] = {{MCR_DTR, TIOCM_DTR}, {MCR_RTS, TIOCM_RTS}};

// The registers, the flags and the counts are read without the model lock.
// The receive FIFO, and every change of its count, are under it.  The
// transmit FIFO is a ring that the main flow alone fills, without a lock, so
// that sending a byte costs none: it alone moves tx_head, and stores the byte
// before it moves it; whoever flushes holds the model lock and alone moves
// tx_tail, after the device has taken the bytes.
struct Uart {
    bool tried = false;   // opened or failed: main flow only
    Line line = Line::device;
    int handle = -1;      // of a serial or telnet line
    int fd = -1;          // read, and the device's settings and modem lines
    int out_fd = -1;      // written: fd, but standard output on a stdio line
    Given given[2];       // put back at exit
    std::unique_ptr<TelnetLine> telnet;   // the codec of a telnet line
    // For a caller whose terminal reads UTF-8: what the door sends passes
    // the codec as it is gathered (main flow), what comes in as it is read.
    std::atomic<bool> utf8{false};
    Utf8Line codec;
    std::atomic<bool> modem_lines{true};   // false on a pseudo-terminal, which has none
    std::atomic<bool> hung_up{false};
    bool tx_blocked = false;   // the device took no more at the last flush: under the lock
    std::atomic<uint8_t> ier{0}, lcr{0x03}, mcr{0}, fcr{0}, scratch{0}, dll{1}, dlm{0};
    int32_t line_baud = 0;     // what the device was last set to
    unsigned line_divisor = 1;
    uint8_t line_format = 0x03;
    uint8_t rx[RX_BYTES];
    size_t rx_start = 0;
    std::atomic<size_t> rx_count{0};
    uint8_t tx[TX_BYTES];
    std::atomic<size_t> tx_head{0}, tx_tail{0};   // counts of bytes ever gathered, sent
};

// The tail first: it never passes the head, so the count is never negative.
size_t tx_count(const Uart& u) {
    size_t tail = u.tx_tail.load(std::memory_order_acquire);
    return u.tx_head.load(std::memory_order_acquire) - tail;
}

// Under the model lock: the bytes that have still to reach the line,
// a telnet line's encoded ones included.
size_t unsent(const Uart& u) { return tx_count(u) + (u.telnet ? u.telnet->wire_len : 0); }

Uart uarts[UARTS];
std::mutex model_lock;   // taken after the interrupt lock, never before it
int wake_pipe[2] = {-1, -1};
int kick_pipe[2] = {-1, -1};   // tells the receiver thread to look again
std::thread* receiver = nullptr;
pid_t receiver_owner = 0;
std::atomic<bool> stopping{false};
// True while the receiver thread sleeps with the linger time-out, so that it
// flushes soon anyway: a new burst of output then needs no kick.
std::atomic<bool> lingering{false};

[[gnu::noinline]] void kick() {
    if (kick_pipe[1] < 0) return;
    char b = 1;
    [[maybe_unused]] ssize_t n = write(kick_pipe[1], &b, 1);
}

void drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

bool make_pipe(int fds[2]) {
    if (fds[0] >= 0) return true;
    if (pipe(fds) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    }
    return true;
}

[[noreturn]] void fail_open(int uart, const char* path, int err) {
    char message[256];
    std::snprintf(message, sizeof message, "\xfe ERROR: Unable to open COM%d (%s): %s!\a\a\n",
                  uart + 1, path, std::strerror(err));
    host_stdout_write(message);
    host_syslog(HostLog::error, message + 2);   // without the console's marker
    std::exit(1);
}

int32_t baud_of(speed_t code) {
    for (const Speed& s : SPEEDS)
        if (s.code == code) return s.baud;
    return 0;
}

const Speed* speed_for(int32_t baud) {
    const Speed* best = nullptr;
    for (const Speed& s : SPEEDS)
        if (s.baud <= baud) best = &s;
    return best;
}

// ---------------------------------------------------------------- transmitter

// Under the model lock.  The door's bytes pass through the codec into its
// wire, and the wire goes to the socket, until the socket takes no more.
void flush_telnet(Uart& u) {
    TelnetLine& t = *u.telnet;
    size_t sent = u.tx_tail.load(std::memory_order_relaxed);
    const size_t gathered = u.tx_head.load(std::memory_order_acquire);
    u.tx_blocked = false;
    for (;;) {
        while (sent != gathered) {
            size_t at = sent % TX_BYTES;
            size_t first = std::min(gathered - sent, TX_BYTES - at);
            size_t taken = telnet_send(t, u.tx + at, first);
            sent += taken;
            if (taken < first) break;
        }
        if (t.wire_len == 0) break;
        ssize_t n = write(u.out_fd, t.wire + t.wire_start, t.wire_len);
        if (n > 0) {
            telnet_sent(t, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            u.tx_blocked = true;
            break;
        } else {
            telnet_sent(t, t.wire_len);   // the peer is gone
            sent = gathered;
            break;
        }
    }
    u.tx_tail.store(sent, std::memory_order_release);
}

// Under the model lock.  What was gathered goes out in one write, the ring's
// two parts together when it wraps.
void flush_tx(Uart& u) {
    if (u.telnet) return flush_telnet(u);
    size_t sent = u.tx_tail.load(std::memory_order_relaxed);
    const size_t gathered = u.tx_head.load(std::memory_order_acquire);
    u.tx_blocked = false;
    while (sent != gathered) {
        size_t at = sent % TX_BYTES;
        size_t first = std::min(gathered - sent, TX_BYTES - at);
        iovec parts[2] = {{u.tx + at, first}, {u.tx, gathered - sent - first}};
        ssize_t n = writev(u.out_fd, parts, parts[1].iov_len ? 2 : 1);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            u.tx_blocked = true;
            break;
        } else {
            sent = gathered;   // the line is gone: nothing will take these
        }
    }
    // Release: the device has the bytes before the main flow may overwrite
    // their slots.
    u.tx_tail.store(sent, std::memory_order_release);
}

void tx_push_when_full(Uart& u, uint8_t byte);

// After the byte is counted: the receiver thread clears `lingering`, then
// counts the bytes; the fences make it see this byte, or this flow see the
// flag cleared.  Else it could look, find nothing, and sleep with no
// time-out while this flow thinks it will flush.
[[gnu::noinline]] void kick_unless_lingering() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!lingering.load(std::memory_order_relaxed)) kick();
}

// Main flow only.  Whatever is out of the ordinary is a call at the end, so
// that the common case needs no stack frame.
void tx_push(Uart& u, uint8_t byte) {
    size_t head = u.tx_head.load(std::memory_order_relaxed);
    size_t tail = u.tx_tail.load(std::memory_order_acquire);
    if (head - tail == TX_BYTES) return tx_push_when_full(u, byte);
    u.tx[head % TX_BYTES] = byte;
    // Release: the byte is in its slot before a flush sees it counted.
    u.tx_head.store(head + 1, std::memory_order_release);
    if (head == tail) kick_unless_lingering();
}

// The line status keeps room in the FIFO for the most that the codec makes
// of one byte, so nothing the door sends is lost.
[[gnu::noinline]] void tx_push_utf8(Uart& u, uint8_t byte) {
    uint8_t out[UTF8_MOST_OUT];
    const size_t n = utf8_send(u.codec, byte, out);
    for (size_t i = 0; i < n; ++i) tx_push(u, out[i]);
}

size_t tx_room_needed(const Uart& u) { return u.utf8.load(std::memory_order_relaxed) ? UTF8_MOST_OUT : 1; }

[[gnu::noinline]] void flush_locked(Uart& u) {
    std::lock_guard<std::mutex> hold(model_lock);
    flush_tx(u);
}

// A byte written while the holding register is full overwrites nothing here;
// it is lost, as the door checks the line status first.
[[gnu::noinline]] void tx_push_when_full(Uart& u, uint8_t byte) {
    flush_locked(u);
    if (tx_count(u) < TX_BYTES) tx_push(u, byte);
}

// ---------------------------------------------------------------- line

void set_line(Uart& u, int32_t baud, uint8_t format) {
    flush_tx(u);
    u.line_baud = baud;
    u.line_format = format;
    termios t{};
    if (tcgetattr(u.fd, &t) != 0) return;
    if (const Speed* s = speed_for(baud)) {
        cfsetispeed(&t, s->code);
        cfsetospeed(&t, s->code);
    }
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= DATA_BITS[format & 0x03];
    if (format & 0x04) t.c_cflag |= CSTOPB;
    if (format & 0x08) t.c_cflag |= PARENB;
    if ((format & 0x08) && !(format & 0x10)) t.c_cflag |= PARODD;
    tcsetattr(u.fd, TCSANOW, &t);
}

// Sets the device from the divisor and line control registers where they
// changed; a speed set by host_uart_set_speed stays until the divisor changes.
void apply_line(Uart& u) {
    unsigned divisor = u.dll | (u.dlm << 8);
    uint8_t format = u.lcr & LCR_FORMAT;
    bool new_divisor = divisor != u.line_divisor;
    if (!new_divisor && format == u.line_format) return;
    u.line_divisor = divisor;
    int32_t baud = new_divisor && divisor ? UART_CLOCK_BAUD / static_cast<int32_t>(divisor)
                                          : u.line_baud;
    set_line(u, baud, format);
}

// Under the model lock, for the flush.
void set_mcr(Uart& u, uint8_t value) {
    uint8_t changed = u.mcr ^ value;
    if (changed & (MCR_DTR | MCR_RTS)) {
        flush_tx(u);   // the bytes before a line change go out before it
        int raise = 0, drop = 0;
        for (const ModemLine& m : MODEM_LINES)
            if (changed & m.mcr) (value & m.mcr ? raise : drop) |= m.tiocm;
        // A pseudo-terminal has no modem lines and refuses these.
        if (raise) ioctl(u.fd, TIOCMBIS, &raise);
        if (drop) ioctl(u.fd, TIOCMBIC, &drop);
    }
    u.mcr = value;
    if (changed & MCR_OUT2) kick();
}

uint8_t msr_without_lines(const Uart& u) {
    return static_cast<uint8_t>(MSR_CTS | (u.hung_up ? 0 : MSR_DCD));
}

[[gnu::noinline]] uint8_t msr_from_lines(Uart& u) {
    int lines = 0;
    if (ioctl(u.fd, TIOCMGET, &lines) != 0) {
        u.modem_lines = false;
        return msr_without_lines(u);
    }
    return static_cast<uint8_t>(((lines & TIOCM_CTS) ? MSR_CTS : 0) |
                                ((lines & TIOCM_CAR) && !u.hung_up ? MSR_DCD : 0));
}

uint8_t msr(Uart& u) { return u.modem_lines ? msr_from_lines(u) : msr_without_lines(u); }

// ---------------------------------------------------------------- receiver

uint8_t rx_pop(Uart& u) {
    if (u.rx_count == 0) return 0;
    uint8_t b = u.rx[u.rx_start];
    u.rx_start = (u.rx_start + 1) % RX_BYTES;
    // The receiver stopped reading while the FIFO was full.
    if (u.rx_count-- == RX_BYTES) kick();
    return b;
}

// Appends to the receive FIFO, which has room for n.
void rx_put(Uart& u, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) u.rx[(u.rx_start + u.rx_count + i) % RX_BYTES] = bytes[i];
    u.rx_count += n;
}

// What the line brings is read only as far as the FIFO could hold it
// undecoded, and answers to a telnet peer go out at once.
void read_decoded(Uart& u) {
    uint8_t raw[RX_BYTES], keys[RX_BYTES];
    while (u.rx_count < RX_BYTES) {
        ssize_t n = read(u.fd, raw, RX_BYTES - u.rx_count);
        if (n > 0) {
            size_t count = static_cast<size_t>(n);
            const uint8_t* got = raw;
            if (u.telnet) {
                count = telnet_receive(*u.telnet, raw, count, keys);
                got = keys;
            }
            if (u.utf8) {
                count = utf8_receive(u.codec, got, count, keys);
                got = keys;
            }
            rx_put(u, got, count);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || errno != EAGAIN) u.hung_up = true;
            break;
        }
    }
    if (u.telnet && u.telnet->wire_len) flush_tx(u);
}

void read_device(Uart& u) {
    if (u.telnet || u.utf8) return read_decoded(u);
    while (u.rx_count < RX_BYTES) {
        size_t end = (u.rx_start + u.rx_count) % RX_BYTES;
        size_t room = end >= u.rx_start ? RX_BYTES - end : u.rx_start - end;
        if (room > RX_BYTES - u.rx_count) room = RX_BYTES - u.rx_count;
        ssize_t n = read(u.fd, u.rx + end, room);
        if (n > 0) {
            u.rx_count += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // End of file or EIO: the far side hung up.
            if (n == 0 || errno != EAGAIN) u.hung_up = true;
            return;
        }
    }
}

bool interrupt_wanted(const Uart& u) {
    return u.fd >= 0 && u.rx_count > 0 && (u.ier & IER_RECEIVED) && (u.mcr & MCR_OUT2);
}

// Runs the door's handler for what waits in the receive FIFO, as the UART
// would raise its line.  Checked again under the interrupt lock, since the
// door unhooks the handler under that lock.
bool deliver(Uart& u) {
    {
        std::lock_guard<std::mutex> hold(model_lock);
        if (!interrupt_wanted(u)) return false;
    }
    host_disable();
    bool wanted;
    {
        std::lock_guard<std::mutex> hold(model_lock);
        wanted = interrupt_wanted(u);
    }
    bool ran = wanted && posix_raise_serial_interrupt();
    host_enable();
    return ran;
}

void receive_loop() {
    for (;;) {
        pollfd fds[1 + 2 * UARTS];
        Uart* polled[1 + 2 * UARTS] = {};
        nfds_t n = 0;
        int timeout = -1;
        fds[n++] = {kick_pipe[0], POLLIN, 0};
        lingering.store(false, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> hold(model_lock);
            for (Uart& u : uarts) {
                if (u.fd < 0 || u.hung_up) continue;
                short events = 0;
                if (u.rx_count < RX_BYTES) events |= POLLIN;
                size_t gathered = unsent(u);
                short out_events = gathered && u.tx_blocked ? POLLOUT : 0;
                if (gathered && !u.tx_blocked) timeout = TX_LINGER_MS;
                polled[n] = &u;
                fds[n++] = {u.fd, static_cast<short>(events | (u.out_fd == u.fd ? out_events : 0)), 0};
                // Standard output is watched apart, if only for its hang-up.
                if (u.out_fd != u.fd) {
                    polled[n] = &u;
                    fds[n++] = {u.out_fd, out_events, 0};
                }
            }
        }
        // Set only now, after the count: a burst that began since is
        // counted at the next look, which the kick it sent brings at once.
        if (timeout == TX_LINGER_MS) lingering.store(true, std::memory_order_relaxed);
        int ready = poll(fds, n, timeout);
        // Emptied before stopping is looked at: a kick that comes after the
        // look finds the pipe readable at the next poll, so none is lost.
        drain(kick_pipe[0]);
        if (stopping.load()) return;
        if (ready < 0) continue;
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(model_lock);
            for (nfds_t i = 1; i < n; ++i) {
                Uart& u = *polled[i];
                if (fds[i].revents & POLLIN) read_device(u);
                if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) u.hung_up = true;
                if (u.hung_up) wake = true;
                if (unsent(u) && (ready == 0 || (fds[i].revents & POLLOUT))) flush_tx(u);
            }
        }
        for (Uart& u : uarts)
            if (deliver(u)) wake = true;
        if (wake && wake_pipe[1] >= 0) {
            char b = 1;
            [[maybe_unused]] ssize_t w = write(wake_pipe[1], &b, 1);
        }
    }
}

// The thread never takes the door's signals: they reach the main flow.
void start_receiver() {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    receiver = new std::thread(receive_loop);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    receiver_owner = getpid();
}

// A line of the BBS's goes back as it came; the BBS's own copy of the
// descriptor stays open for it.
void give_back(Uart& u) {
    for (const Given& g : u.given) {
        if (g.fd < 0) continue;
        if (g.tty) tcsetattr(g.fd, TCSANOW, &g.settings);
        fcntl(g.fd, F_SETFL, g.flags);
    }
    if (u.line != Line::stdio) close(u.fd);
}

// Stops the thread and closes the devices after the door's own exit handler
// has closed the port.  HUPCL is clear, so DTR stays up for the BBS.
struct Shutdown {
    ~Shutdown() {
        if (!receiver || receiver_owner != getpid()) return;   // a forked child
        {
            std::lock_guard<std::mutex> hold(model_lock);
            for (Uart& u : uarts) {
                for (int waited = 0; u.fd >= 0 && unsent(u) && waited < EXIT_DRAIN_MS; waited += 10) {
                    flush_tx(u);
                    pollfd p{u.out_fd, POLLOUT, 0};
                    if (unsent(u)) poll(&p, 1, 10);
                }
            }
        }
        stopping.store(true);
        kick();
        receiver->join();
        delete receiver;
        receiver = nullptr;
        for (Uart& u : uarts) {
            if (u.line != Line::device && u.fd >= 0) give_back(u);
            else if (u.fd >= 0) close(u.fd);
            u.fd = u.out_fd = -1;
        }
    }
};

const Shutdown shutdown;

// ---------------------------------------------------------------- opening

// Raw, with no kernel flow control and HUPCL clear; the registers start as
// the line was found.  A socket has no settings and keeps the defaults.
void take_settings(Uart& u, int fd) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~HUPCL;
#ifdef CRTSCTS
        t.c_cflag &= ~CRTSCTS;
#endif
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
        u.line_baud = baud_of(cfgetospeed(&t));
        unsigned divisor = u.line_baud > 0 && u.line_baud <= UART_CLOCK_BAUD
                               ? static_cast<unsigned>(UART_CLOCK_BAUD / u.line_baud) : 0;
        u.line_divisor = divisor;
        u.dll = static_cast<uint8_t>(divisor & 0xFF);
        u.dlm = static_cast<uint8_t>(divisor >> 8);
        tcflag_t size = t.c_cflag & CSIZE;
        uint8_t format = 0;
        for (uint8_t i = 0; i < 4; ++i)
            if (DATA_BITS[i] == size) format = i;
        if (t.c_cflag & CSTOPB) format |= 0x04;
        if (t.c_cflag & PARENB) format |= (t.c_cflag & PARODD) ? 0x08 : 0x18;
        u.lcr = u.line_format = format;
    }
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0)
        u.mcr = static_cast<uint8_t>(((lines & TIOCM_DTR) ? MCR_DTR : 0) |
                                     ((lines & TIOCM_RTS) ? MCR_RTS : 0));
    else
        u.modem_lines = false;
}

// The receiver thread reads the line from now on.
void attach(Uart& u, int fd, int out_fd) {
    std::lock_guard<std::mutex> hold(model_lock);
    u.fd = fd;
    u.out_fd = out_fd;
    if (!receiver) start_receiver();
}

void open_device(int uart) {
    Uart& u = uarts[uart];
    char path[32];
    struct stat st {};
    std::snprintf(path, sizeof path, "COM%d", uart + 1);
    if (lstat(path, &st) != 0) std::snprintf(path, sizeof path, "/dev/ttyS%d", uart);

    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail_open(uart, path, errno);
    // TIOCEXCL does not hold back root; the lock holds back every other door.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        fail_open(uart, path, err);
    }
    if (!make_pipe(wake_pipe) || !make_pipe(kick_pipe)) {
        int err = errno;
        close(fd);
        fail_open(uart, path, err);
    }
    take_settings(u, fd);
    attach(u, fd, fd);
}

// Standard input and output, or the BBS's descriptor: all is kept as found
// before anything changes, since both may be one terminal.
void open_given(int uart) {
    Uart& u = uarts[uart];
    const bool stdio = u.line == Line::stdio;
    const int in = stdio ? STDIN_FILENO : u.handle;
    const int out = stdio ? STDOUT_FILENO : u.handle;
    char name[40];
    if (stdio) std::snprintf(name, sizeof name, "standard input and output");
    else std::snprintf(name, sizeof name, "descriptor %d", u.handle);
    if (!make_pipe(wake_pipe) || !make_pipe(kick_pipe)) fail_open(uart, name, errno);

    const int fds[2] = {in, out != in ? out : -1};
    for (int i = 0; i < 2; ++i) {
        Given& g = u.given[i];
        if ((g.fd = fds[i]) < 0) continue;
        g.flags = fcntl(g.fd, F_GETFL);
        g.tty = tcgetattr(g.fd, &g.settings) == 0;
    }
    for (const Given& g : u.given) {
        if (g.fd < 0) continue;
        fcntl(g.fd, F_SETFL, g.flags | O_NONBLOCK);
        take_settings(u, g.fd);
    }
    // The sysop's shell has no business with the caller's connection.
    if (!stdio) fcntl(in, F_SETFD, fcntl(in, F_GETFD) | FD_CLOEXEC);
    if (u.line == Line::telnet) {
        u.telnet = std::make_unique<TelnetLine>();
        telnet_start(*u.telnet);
    }
    attach(u, in, out);
}

// Whether fd is open as the line wants it.
bool fits(HostLine line, int fd) {
    if (fcntl(fd, F_GETFL) < 0) return false;
    if (line == HostLine::serial) return isatty(fd);
    struct stat st {};
    int type = 0;
    socklen_t type_size = sizeof type;
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) &&
           getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_STREAM &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0;
}

void open_line(int uart) {
    uarts[uart].tried = true;
    if (uarts[uart].line == Line::device) open_device(uart);
    else open_given(uart);
}

// The port's registers, its device opened at the first access.  The first
// access is the door's own (com_open), so a device that cannot be opened
// ends start-up.
Uart& device(int uart) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (!u.tried) open_line(uart & (UARTS - 1));
    return u;
}

// ---------------------------------------------------------------- registers

uint8_t lsr_of(const Uart& u, size_t gathered) {
    return static_cast<uint8_t>((u.rx_count ? LSR_DATA_READY : 0) |
                                (TX_BYTES - gathered >= tx_room_needed(u) ? LSR_THR_EMPTY : 0) |
                                (gathered == 0 ? LSR_TX_EMPTY : 0));
}

// The FIFO is full: the device may take some now.
[[gnu::noinline]] uint8_t lsr_when_full(Uart& u) {
    flush_locked(u);
    return lsr_of(u, tx_count(u));
}

uint8_t lsr(Uart& u) {
    size_t gathered = tx_count(u);
    return TX_BYTES - gathered < tx_room_needed(u) ? lsr_when_full(u) : lsr_of(u, gathered);
}

// The registers the door does not touch for every byte it sends.
[[gnu::noinline]] uint8_t read_register(Uart& u, int reg) {
    bool latch = u.lcr & LCR_DIVISOR;
    switch (reg) {
    case REG_DATA:
        if (latch) return u.dll;
        {
            std::lock_guard<std::mutex> hold(model_lock);
            return rx_pop(u);
        }
    case REG_IER: return latch ? u.dlm : u.ier;
    case REG_IIR:
        return static_cast<uint8_t>(((u.rx_count && (u.ier & IER_RECEIVED)) ? IIR_RECEIVED : IIR_NONE) |
                                    ((u.fcr & 0x01) ? IIR_FIFO : 0));
    case REG_LCR: return u.lcr;
    case REG_SCRATCH: return u.scratch;
    default: return 0xFF;
    }
}

[[gnu::noinline]] void write_register(Uart& u, int reg, uint8_t value) {
    bool latch = u.lcr & LCR_DIVISOR;
    switch (reg) {
    case REG_DATA: u.dll = value; break;   // with the divisor latch
    case REG_IER:
        if (latch) {
            u.dlm = value;
        } else {
            u.ier = value & 0x0F;
            kick();
        }
        break;
    case REG_IIR: u.fcr = value; break;
    case REG_LCR:
        u.lcr = value;
        if (!(value & LCR_DIVISOR)) {
            std::lock_guard<std::mutex> hold(model_lock);
            apply_line(u);
        }
        break;
    case REG_MCR: {
        std::lock_guard<std::mutex> hold(model_lock);
        set_mcr(u, value & 0x1F);
        break;
    }
    case REG_SCRATCH: u.scratch = value; break;
    default: break;
    }
}

[[gnu::noinline]] uint8_t read_first(int uart, int reg) {
    device(uart);
    return posix_uart_read(uart, reg);
}

[[gnu::noinline]] void write_first(int uart, int reg, uint8_t value) {
    device(uart);
    posix_uart_write(uart, reg, value);
}

}  // namespace

// For every byte it sends, the door reads MCR, MSR and LSR and writes MCR and
// the data register: those take the short way, with every call at the end,
// so that they need no stack frame; so does the first access, which opens
// the device.
uint8_t posix_uart_read(int uart, int reg) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (!u.tried) return read_first(uart, reg);
    switch (reg) {
    case REG_MCR: return u.mcr;
    case REG_LSR: return lsr(u);
    case REG_MSR: return msr(u);
    default: return read_register(u, reg);
    }
}

void posix_uart_write(int uart, int reg, uint8_t value) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (!u.tried) return write_first(uart, reg, value);
    // The door raises the lines before every byte; only a change costs.
    if (reg == REG_MCR && (value & 0x1F) == u.mcr) return;
    if (reg == REG_DATA && !(u.lcr & LCR_DIVISOR)) {
        if (u.utf8.load(std::memory_order_relaxed)) tx_push_utf8(u, value);
        else tx_push(u, value);
    } else {
        write_register(u, reg, value);
    }
}

void posix_uart_set_speed(int uart, int32_t baud) {
    Uart& u = device(uart);
    std::lock_guard<std::mutex> hold(model_lock);
    set_line(u, baud, u.line_format);
}

bool posix_uart_use_line(int uart, HostLine line, int handle) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (u.tried) return false;
    if (line == HostLine::stdio) {
        if (fcntl(STDIN_FILENO, F_GETFL) < 0 || fcntl(STDOUT_FILENO, F_GETFL) < 0) return false;
        u.line = Line::stdio;
        return true;
    }
    if (handle < 0 || !fits(line, handle)) return false;
    u.line = line == HostLine::serial ? Line::serial : Line::telnet;
    u.handle = handle;
    return true;
}

// Under the model lock, for the receiver thread's decoding.
void posix_uart_set_utf8(bool utf8) {
    std::lock_guard<std::mutex> hold(model_lock);
    for (Uart& u : uarts) u.utf8 = utf8;
}

void posix_uart_interrupts_changed() { kick(); }

void posix_uart_flush() {
    std::lock_guard<std::mutex> hold(model_lock);
    for (Uart& u : uarts)
        if (u.fd >= 0 && unsent(u)) flush_tx(u);
}

int posix_uart_wake_fd() { return wake_pipe[0]; }

int posix_uart_output_fd() {
    std::lock_guard<std::mutex> hold(model_lock);
    for (const Uart& u : uarts)
        if (u.fd >= 0 && unsent(u) && u.tx_blocked) return u.out_fd;
    return -1;
}
