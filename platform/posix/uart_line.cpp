// The line under the UART model: opened at the door's first access to the
// registers, set from the divisor and line control registers and the modem
// control register, and put back at exit.
//
// The line is COMn's device unless the door chose another kind before its
// first access to the registers.  The kinds stand in the table below, each
// in a file of its own (uart.h names them); what is done here is the same
// for every kind.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

constinit PosixHost posix_host;

namespace {

struct Speed {
    int32_t baud;
    speed_t code;
};

// The speeds termios can name, rising.  A line asked for another speed runs
// at the highest of these below it.
constexpr Speed SPEEDS[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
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
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},   {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

constexpr tcflag_t DATA_BITS[] = {CS5, CS6, CS7, CS8};

struct ModemLine {
    uint8_t mcr;
    int tiocm;
};
constexpr ModemLine MODEM_LINES[] = {{MCR_DTR, TIOCM_DTR}, {MCR_RTS, TIOCM_RTS}};

// The kinds of line the door may choose, by the name it gives.
constexpr const UartLineKind* KINDS[] = {&UART_DEVICE_LINE, &UART_STDIO_LINE, &UART_SERIAL_LINE,
                                         &UART_TELNET_LINE};

// The process that opened the lines; a forked child leaves them alone.
constinit pid_t& opened_by = posix_host.opened_by;

// Why COMn's device did not open, "COMn (path): reason", for the door's
// message; empty while it opened or was not tried.
constinit char (&open_failures)[UARTS][96] = posix_host.open_failures;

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

uint8_t msr_without_lines(const Uart& u) { return static_cast<uint8_t>(MSR_CTS | (u.hung_up ? 0 : MSR_DCD)); }

// Closes the lines after the door's own exit handler has closed the port,
// once what is still to go has gone or been given up.  HUPCL is clear, so DTR
// stays up for the BBS.
struct Shutdown {
    ~Shutdown() {
        if (opened_by != getpid()) return;
        for (Uart& u : uarts) {
            if (u.fd < 0) continue;
            bool all_sent = uart_drain(u);
            uart_unwatch_input(u);
            u.kind->give_back(u, all_sent);
            u.fd = u.out_fd = -1;
            u.buffers.reset();
            uart_note_steady(u);
        }
    }
};

const Shutdown shutdown;

}   // namespace

void uart_note_open_failure(int uart, const char* path, int err) {
    std::snprintf(open_failures[uart], sizeof open_failures[uart], "COM%d (%s): %s", uart + 1, path,
                  std::strerror(err));
}

// Raw, with no kernel flow control and HUPCL clear; the registers start as
// the line was found.  A socket has no settings and keeps the defaults.
void uart_take_settings(Uart& u, int fd) {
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
                               ? static_cast<unsigned>(UART_CLOCK_BAUD / u.line_baud)
                               : 0;
        u.line_divisor = divisor;
        u.dll = static_cast<uint8_t>(divisor & 0xFF);
        u.dlm = static_cast<uint8_t>(divisor >> 8);
        tcflag_t size = t.c_cflag & CSIZE;
        uint8_t format = 0;
        for (uint8_t i = 0; i < 4; ++i)
            if (DATA_BITS[i] == size) format = i;
        if (t.c_cflag & CSTOPB) format |= LCR_TWO_STOP;
        if (t.c_cflag & PARENB) format |= (t.c_cflag & PARODD) ? LCR_PARITY : LCR_PARITY | LCR_EVEN_PARITY;
        u.lcr = u.line_format = format;
    }
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0)
        u.mcr =
            static_cast<uint8_t>(((lines & TIOCM_DTR) ? MCR_DTR : 0) | ((lines & TIOCM_RTS) ? MCR_RTS : 0));
    else u.modem_lines = false;
    uart_note_steady(u);
}

void uart_attach(Uart& u, int fd, int out_fd) {
    u.buffers = std::make_unique_for_overwrite<UartBuffers>();
    u.fd = fd;
    u.out_fd = out_fd;
    uart_note_steady(u);
    opened_by = getpid();
    uart_watch_input(u);
}

// The port's registers, its line opened at the first access.  The first
// access is the door's own (com_open), which asks whether the line opened,
// so a device that cannot be opened ends start-up.
Uart& uart_at(int uart) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (!u.tried) {
        u.tried = true;
        u.kind->open(u, uart & (UARTS - 1));
    }
    return u;
}

const char* posix_uart_line_failure(int uart) {
    const char* why = open_failures[uart & (UARTS - 1)];
    return why[0] != '\0' ? why : nullptr;
}

void uart_set_line(Uart& u, int32_t baud, uint8_t format) {
    uart_send(u);   // the bytes before a line change go out at the old speed
    u.line_baud = baud;
    u.line_format = format;
    termios t{};
    if (tcgetattr(u.fd, &t) != 0) return;
    if (const Speed* s = speed_for(baud)) {
        cfsetispeed(&t, s->code);
        cfsetospeed(&t, s->code);
    }
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= DATA_BITS[format & LCR_WORD_LENGTH];
    if (format & LCR_TWO_STOP) t.c_cflag |= CSTOPB;
    if (format & LCR_PARITY) t.c_cflag |= PARENB;
    if ((format & LCR_PARITY) && !(format & LCR_EVEN_PARITY)) t.c_cflag |= PARODD;
    tcsetattr(u.fd, TCSANOW, &t);
    uart_note_settings(u);
}

// A speed set by host_uart_set_speed stays until the divisor changes.
void uart_apply_line(Uart& u) {
    unsigned divisor = u.dll | (u.dlm << 8);
    uint8_t format = u.lcr & LCR_FORMAT;
    bool new_divisor = divisor != u.line_divisor;
    if (!new_divisor && format == u.line_format) return;
    u.line_divisor = divisor;
    int32_t baud = new_divisor && divisor ? UART_CLOCK_BAUD / static_cast<int32_t>(divisor) : u.line_baud;
    uart_set_line(u, baud, format);
}

void uart_set_mcr(Uart& u, uint8_t value) {
    uint8_t changed = u.mcr ^ value;
    // A pseudo-terminal or a socket has no modem lines to change.
    if (u.modem_lines && (changed & (MCR_DTR | MCR_RTS))) {
        uart_send(u);   // the bytes before a line change go out before it
        int raise = 0, drop = 0;
        for (const ModemLine& m : MODEM_LINES)
            if (changed & m.mcr) (value & m.mcr ? raise : drop) |= m.tiocm;
        if (raise) ioctl(u.fd, TIOCMBIS, &raise);
        if (drop) ioctl(u.fd, TIOCMBIC, &drop);
    }
    u.mcr = value;
}

// A line without modem lines, of whatever kind, has CTS up and carrier until
// it hangs up; that answer costs no call into the kind, as the door asks for
// every byte it sends.
uint8_t uart_msr(Uart& u) { return u.modem_lines ? u.kind->modem_status(u) : msr_without_lines(u); }

uint8_t uart_modem_lines(Uart& u) {
    int lines = 0;
    if (ioctl(u.fd, TIOCMGET, &lines) != 0) {
        u.modem_lines = false;
        uart_note_steady(u);
        return msr_without_lines(u);
    }
    u.cts_down = !(lines & TIOCM_CTS);
    return static_cast<uint8_t>((u.cts_down ? 0 : MSR_CTS) |
                                ((lines & TIOCM_CAR) && !u.hung_up ? MSR_DCD : 0));
}

void posix_uart_stdio_hung_up() {
    for (Uart& u : uarts)
        if (u.fd >= 0 && u.kind->line == HostLine::stdio) u.hung_up = true;
}

void posix_uart_set_speed(int uart, int32_t baud) {
    Uart& u = uart_at(uart);
    uart_set_line(u, baud, u.line_format);
}

bool posix_uart_use_line(int uart, HostLine line, int handle) {
    Uart& u = uarts[uart & (UARTS - 1)];
    if (u.tried) return false;
    for (const UartLineKind* kind : KINDS) {
        if (kind->line != line) continue;
        if (!kind->usable(handle)) return false;
        u.kind = kind;
        u.handle = handle;
        return true;
    }
    return false;
}

void posix_uart_set_utf8(bool utf8) {
    for (Uart& u : uarts) u.utf8 = utf8;
}

void posix_uart_set_glyphs(int uart, bool glyphs) { uarts[uart & (UARTS - 1)].glyphs = glyphs; }
