// uart.h - the 16550 model over the caller's line, and what its files
// share.  Never included above platform/posix/.
//
//   uart.cpp          the registers, and the moments the door's handler runs
//   uart_line.cpp     the line under the model: the kinds of line, opening
//                     it at the first access and putting it back at exit,
//                     its settings, speed, format, modem lines
//   uart_send.cpp     the transmitter: bytes gathered as a transmit FIFO
//                     gathers them, and the one path that hands them to the
//                     line
//   uart_receive.cpp  the receiver: the one path from the line into the
//                     receive FIFO, and the signal that tells of new input
//
// Each kind of line is one UartLineKind, in a file of its own:
//
//   uart_line_device.cpp   COMn's serial device, which the host opens
//   uart_line_stdio.cpp    standard input and output
//   uart_line_serial.cpp   an inherited descriptor of a serial device
//   uart_line_telnet.cpp   an inherited telnet socket, through telnet.cpp
//   uart_line_given.cpp    what the BBS's descriptors share: taken over as
//                          found, given back as found
//
// The model above the kinds never asks which kind it runs on.
//
// Everything runs on the door's one thread.  The line is read only as far as
// the receive FIFO has room, and the handler takes from the FIFO only what
// the door's ring can hold, so what a caller types beyond that waits in the
// kernel.  The kernel raises SIGIO when input arrives; the handler of that
// signal only notes it, and the next register read or wait reads the line,
// so that a register read costs no system call while nothing comes in.  A
// wait that sleeps hears the line through its poll instead, with SIGIO
// ignored, and looks at the line once it returns.
// While the caller floods the line, it is read only by the waits, some tens
// of times a second, and what the door's screens cannot take is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <termios.h>

#include "platform/host.h"
#include "platform/uart_registers.h"
#include "platform/posix/utf8_line.h"

constexpr size_t UART_RX_BYTES = 4096;
constexpr size_t UART_TX_BYTES = 4096;

struct Uart;

// One kind of caller's line: how the model opens or takes it over, what
// the line's own rules make of what it reads and how it writes, what it
// says of carrier, and how it goes back at exit.  A new kind is its own
// file with its UartLineKind, named in the list at the top, and five rows
// elsewhere: an enumerator of HostLine (platform/host.h), its declaration
// below, its row in uart_line.cpp's KINDS, its name in the host's CMake
// list, and its row in door/caller_line.cpp's table with what chooses it.
struct UartLineKind {
    HostLine line;
    // Whether the kind can run over handle (a descriptor of the BBS's, or
    // -1 where the kind takes none), before anything is changed.
    bool (*usable)(int handle);
    // Opens the line or takes it over at the first access: u.fd and u.out_fd
    // (through uart_attach), or the failure noted and both left -1.
    void (*open)(Uart& u, int uart);
    // The caller's bytes among the n bytes the line brought, in place;
    // returns their count.
    size_t (*read)(Uart& u, uint8_t* bytes, size_t n);
    // What the transmit FIFO gathered, to the line as far as it takes it now.
    void (*write)(Uart& u);
    // Bytes the line's own rules hold beyond the FIFO, and dropping them.
    size_t (*held)(const Uart& u);
    void (*drop_held)(Uart& u);
    // The modem status register's CTS and DCD, from a line that has modem
    // lines (carrier, and the hang-up); false u.modem_lines once it has none.
    uint8_t (*modem_status)(Uart& u);
    // At exit, once what was still to go went or was dropped (all_sent).
    void (*give_back)(Uart& u, bool all_sent);
};

extern const UartLineKind UART_DEVICE_LINE;
extern const UartLineKind UART_STDIO_LINE;
extern const UartLineKind UART_SERIAL_LINE;
extern const UartLineKind UART_TELNET_LINE;

// What a kind of line keeps of its own (the telnet rules' state, say): the
// kind's record derives from this in the kind's own file, which alone
// knows it, and its open makes it.
struct UartLineState {
    virtual ~UartLineState() = default;
};

// A descriptor of the BBS's as the door found it.
struct UartGiven {
    int fd = -1;
    int flags = 0;
    int owner = 0;   // of its SIGIO
    bool tty = false;
    termios settings{};
    termios set{};   // as the door last left them
};

// The FIFOs.  Only a line that is open has them (uart_attach makes them): a
// port the door never opens holds none, and pages of them that the line
// never reached are never touched.
struct UartBuffers {
    uint8_t rx[UART_RX_BYTES];
    uint8_t tx[UART_TX_BYTES];
};

// The large pieces a flooded line is read in (uart_receive.cpp), mapped
// while the flood lasts and unmapped when it ends.
struct UartFloodPieces;
struct UartUnmapPieces {
    void operator()(UartFloodPieces* pieces) const;
};

// A caller who floods the line (uart_receive.cpp): how much the present
// stretch of reading brought, and while he floods, when the line is read
// next and the pieces it is read in.
struct UartFlood {
    bool on = false;
    long long window_start_ms = 0;
    size_t window_bytes = 0;
    long long next_read_ms = 0;
    std::unique_ptr<UartFloodPieces, UartUnmapPieces> pieces;
};

struct Uart {
    bool tried = false;   // opened, or failed with nothing on the line
    const UartLineKind* kind = &UART_DEVICE_LINE;
    int handle = -1;                             // the BBS's descriptor, for the kinds that take one
    int fd = -1;                                 // read, and the device's settings and modem lines
    int out_fd = -1;                             // written: fd, but standard output on a stdio line
    UartGiven given[2];                          // put back at exit
    std::unique_ptr<UartLineState> line_state;   // the kind's own, if it keeps any
    // For a caller whose terminal reads UTF-8: what the door sends passes
    // the codec as it is gathered, what comes in as it is read.
    bool utf8 = false;
    Utf8Line codec;
    bool glyphs = false;   // what is gathered is text of the wall (host_uart_glyphs)

    // fd's file status flags with O_ASYNC while SIGIO tells of its input,
    // else -1.
    int watch_flags = -1;

    bool modem_lines = true;   // false on a pseudo-terminal or socket, which have none
    bool cts_down = false;     // at the last look at the modem lines
    bool hung_up = false;
    // The line is open, the divisor latch closed and there are no modem
    // lines to ask: the door's looks before a byte then find the same
    // answers but for the FIFO's room and what the line brings.  Asked for
    // every byte sent, so kept by uart_note_steady wherever one of the three
    // changes.
    bool steady = false;

    // The registers.
    uint8_t ier = 0, lcr = 0x03, mcr = 0, fcr = 0, scratch = 0, dll = 1, dlm = 0;
    int32_t line_baud = 0;   // what the device was last set to
    unsigned line_divisor = 1;
    uint8_t line_format = 0x03;

    std::unique_ptr<UartBuffers> buffers;   // while the line is open

    // Receive FIFO: a ring of what the line brought, keys only.
    size_t rx_start = 0, rx_count = 0;
    size_t rx_taken = 0;   // by the handler, ever
    UartFlood flood;

    // Transmit FIFO: a ring, counted in bytes ever gathered and sent.
    size_t tx_head = 0, tx_tail = 0;
    bool tx_blocked = false;   // the line took no more at the last send

    // Once the door is ending: the monotonic millisecond from which what is
    // still to go is dropped.
    bool ending = false;
    long long give_up_ms = 0;
};

inline void uart_note_steady(Uart& u) { u.steady = u.buffers && !(u.lcr & LCR_DIVISOR) && !u.modem_lines; }

// uart_line.cpp
Uart& uart_at(int uart);   // opened at the first access
// Raw, with no kernel flow control and HUPCL clear; the registers start as
// the line fd was found.
void uart_take_settings(Uart& u, int fd);
void uart_attach(Uart& u, int fd, int out_fd);   // the line is open: read fd, write out_fd
void uart_note_open_failure(int uart, const char* path, int err);
uint8_t uart_modem_lines(Uart& u);   // a tty's modem lines, through TIOCMGET

// uart_line_given.cpp
// Takes over descriptors of the BBS's, in and out (one may be both): each as
// found is kept in u.given, then made non-blocking and raw.
void uart_take_over(Uart& u, int in, int out);
void uart_note_settings(Uart& u);           // what the door set on them, after a change
void uart_give_back_given(const Uart& u);   // each as found, where the door's settings still hold
// A descriptor the BBS named: taken over, kept from the sysop's shell; at
// exit given back and closed (the BBS keeps its own copy).
void uart_take_over_handle(Uart& u);
void uart_give_back_handle(Uart& u, bool all_sent);
bool uart_fd_open(int fd);   // fd is an open descriptor
void uart_set_line(Uart& u, int32_t baud, uint8_t format);
void uart_apply_line(Uart& u);   // from the divisor and LCR, where they changed
void uart_set_mcr(Uart& u, uint8_t value);
uint8_t uart_msr(Uart& u);

// uart_send.cpp
// In the transmit FIFO; inline, as it is asked before every byte.
inline size_t uart_gathered(const Uart& u) { return u.tx_head - u.tx_tail; }
// How one write went: the line took some, takes no more now, or is gone.
enum class UartWrote { some, blocked, gone };
UartWrote uart_outcome(ssize_t n);
void uart_drop_unsent(Uart& u);   // the caller will never read it
void uart_write_plain(Uart& u);   // a line without rules of its own: writev
size_t uart_held_none(const Uart& u);
void uart_drop_none(Uart& u);
size_t uart_unsent(const Uart& u);   // those and what the line's rules hold
// The FIFO takes a byte of the door's now: it has room for the most that the
// line's codec makes of one.
inline bool uart_has_room(const Uart& u) {
    return UART_TX_BYTES - uart_gathered(u) >= (u.utf8 ? UTF8_MOST_OUT : 1);
}
void uart_gather(Uart& u, uint8_t byte);
// One byte into the FIFO, if it has room for it now; whether it took it.
bool uart_gather_byte(Uart& u, uint8_t byte);
// As many of the bytes as the FIFO has room for, at once; returns the count.
size_t uart_gather_run(Uart& u, const uint8_t* bytes, size_t n);
void uart_send(Uart& u);   // as much as the line takes now
// At exit: what is still to go gets until the door's ending gives it up,
// or two seconds; false when some of it had to be dropped.
bool uart_drain(Uart& u);
long long uart_now_ms();

// uart_receive.cpp
size_t uart_read_plain(Uart& u, uint8_t* bytes, size_t n);   // all are the caller's
void uart_watch_input(Uart& u);                              // SIGIO for the line's input
void uart_unwatch_input(Uart& u);
bool uart_input_signalled();      // input may have come since the last look
void uart_clear_input_signal();   // before the lines are read
void uart_receive(Uart& u);       // the line into the receive FIFO
uint8_t uart_rx_pop(Uart& u);
// What the line may still bring into the FIFO: its room, less the bytes a
// UTF-8 caller's line holds back for a character not yet finished.
size_t uart_rx_room(const Uart& u);
// While the caller floods the line it is read only at set moments: whether
// one has come, and the milliseconds until the next (HOST_NO_DEADLINE when
// the line does not flood).
bool uart_flood_read_due(const Uart& u);
int uart_flood_wait_ms(const Uart& u);
// A wait hears the lines through its own poll, and a signal raised while it
// sleeps would only add to the caller's key the kernel's work of raising
// it, and of dropping it or delivering it: the lines raise no SIGIO while
// the wait sleeps, and do again once it returns.
void uart_pause_input_signal();
void uart_resume_input_signal();

// uart.cpp
// Reads what the lines brought and runs the door's handler for what waits
// in u's receive FIFO, when the door lets it through.  true when the
// handler took something.
bool uart_take_input(Uart& u);

// A kind without rules of its own: what it reads are the caller's bytes,
// what the FIFO gathered goes to it as it is, carrier from its modem lines.
constexpr UartLineKind uart_plain_line(HostLine line, bool (*usable)(int), void (*open)(Uart&, int),
                                       void (*give_back)(Uart&, bool)) {
    return {
        .line = line,
        .usable = usable,
        .open = open,
        .read = uart_read_plain,
        .write = uart_write_plain,
        .held = uart_held_none,
        .drop_held = uart_drop_none,
        .modem_status = uart_modem_lines,
        .give_back = give_back,
    };
}
