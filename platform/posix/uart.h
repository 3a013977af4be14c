// uart.h - the 16550 model over the caller's line, and what its four files
// share.  Never included above platform/posix/.
//
//   uart.cpp          the registers, and the moments the door's handler runs
//   uart_line.cpp     the line: opening it, taking its settings and file
//                     flags and giving them back, speed, format, modem lines
//   uart_send.cpp     the transmitter: bytes gathered as a transmit FIFO
//                     gathers them, and the one path that hands them to the
//                     line
//   uart_receive.cpp  the receiver: the one path from the line into the
//                     receive FIFO, and the signal that tells of new input
//
// Everything runs on the door's one thread.  The line is read only as far as
// the receive FIFO has room, and the handler takes from the FIFO only what
// the door's ring can hold, so what a caller types beyond that waits in the
// kernel.  The kernel raises SIGIO when input arrives; the handler of that
// signal only notes it, and the next register read or wait reads the line,
// so that a register read costs no system call while nothing comes in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <termios.h>

#include "platform/host.h"
#include "platform/posix/telnet.h"
#include "platform/posix/utf8_line.h"

constexpr int UARTS = 4;
constexpr size_t UART_RX_BYTES = 4096;
constexpr size_t UART_TX_BYTES = 4096;
constexpr int32_t UART_CLOCK_BAUD = 115200;

constexpr int UART_DATA = 0, UART_IER = 1, UART_IIR = 2, UART_LCR = 3, UART_MCR = 4, UART_LSR = 5,
              UART_MSR = 6, UART_SCRATCH = 7;
constexpr uint8_t LCR_DIVISOR = 0x80;
constexpr uint8_t LCR_FORMAT = 0x1F;   // data bits, stop bits, parity
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
constexpr uint8_t IER_RECEIVED = 0x01;
constexpr uint8_t MSR_CTS = 0x10, MSR_DCD = 0x80;

// A descriptor of the BBS's as the door found it.
struct UartGiven {
    int fd = -1;
    int flags = 0;
    int owner = 0;   // of its SIGIO
    bool tty = false;
    termios settings{};
    termios set{};   // as the door last left them
};

struct Uart {
    bool tried = false;   // opened, or failed with nothing on the line
    HostLine line = HostLine::device;
    int handle = -1;                      // of a serial or telnet line
    int fd = -1;                          // read, and the device's settings and modem lines
    int out_fd = -1;                      // written: fd, but standard output on a stdio line
    UartGiven given[2];                   // put back at exit
    std::unique_ptr<TelnetLine> telnet;   // the rules of a telnet line
    // For a caller whose terminal reads UTF-8: what the door sends passes
    // the codec as it is gathered, what comes in as it is read.
    bool utf8 = false;
    Utf8Line codec;

    bool modem_lines = true;   // false on a pseudo-terminal or socket, which have none
    bool cts_down = false;     // at the last look at the modem lines
    bool hung_up = false;

    // The registers.
    uint8_t ier = 0, lcr = 0x03, mcr = 0, fcr = 0, scratch = 0, dll = 1, dlm = 0;
    int32_t line_baud = 0;   // what the device was last set to
    unsigned line_divisor = 1;
    uint8_t line_format = 0x03;

    // Receive FIFO: a ring of what the line brought, keys only.
    uint8_t rx[UART_RX_BYTES];
    size_t rx_start = 0, rx_count = 0;
    size_t rx_taken = 0;   // by the handler, ever

    // Transmit FIFO: a ring, counted in bytes ever gathered and sent.
    uint8_t tx[UART_TX_BYTES];
    size_t tx_head = 0, tx_tail = 0;
    bool tx_blocked = false;   // the line took no more at the last send

    // Once the door is ending: the monotonic millisecond from which what is
    // still to go is dropped.
    bool ending = false;
    long long give_up_ms = 0;
};

extern Uart uarts[UARTS];

// uart_line.cpp
Uart& uart_at(int uart);   // opened at the first access
void uart_set_line(Uart& u, int32_t baud, uint8_t format);
void uart_apply_line(Uart& u);   // from the divisor and LCR, where they changed
void uart_set_mcr(Uart& u, uint8_t value);
uint8_t uart_msr(Uart& u);

// uart_send.cpp
size_t uart_gathered(const Uart& u);   // in the transmit FIFO
size_t uart_unsent(const Uart& u);     // those and a telnet line's encoded ones
// The FIFO takes a byte of the door's now: it has room for the most that the
// line's codec makes of one.
bool uart_has_room(const Uart& u);
void uart_gather(Uart& u, uint8_t byte);
void uart_send(Uart& u);   // as much as the line takes now
// At exit: what is still to go gets until the door's ending gives it up,
// or two seconds; false when some of it had to be dropped.
bool uart_drain(Uart& u);
long long uart_now_ms();

// uart_receive.cpp
void uart_watch_input(Uart& u);   // SIGIO for the line's input
void uart_unwatch_input(const Uart& u);
bool uart_input_signalled();      // input may have come since the last look
void uart_clear_input_signal();   // before the lines are read
void uart_receive(Uart& u);       // the line into the receive FIFO
uint8_t uart_rx_pop(Uart& u);
// What the line may still bring into the FIFO: its room, less the bytes a
// UTF-8 caller's line holds back for a character not yet finished.
size_t uart_rx_room(const Uart& u);

// uart.cpp
// Reads what the lines brought and runs the door's handler for what waits
// in u's receive FIFO, when the door lets it through.  true when the
// handler took something.
bool uart_take_input(Uart& u);
