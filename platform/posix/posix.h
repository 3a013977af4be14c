// posix.h - what the POSIX host's own files share.  Never included above
// platform/posix/.
//
//   screen.cpp        video memory and the video BIOS, presented with ncursesw
//   screen_layout.h, screen_layout.cpp   where the 80 x 25 picture stands on
//                                        a terminal of any size
//   stand_in_glyphs.cpp   the PC's glyphs where the locale is not UTF-8
//   terminal_write.cpp    every write to the sysop's terminal, within a deadline
//   tty_settings.cpp  two sets of terminal settings compared
//   keyboard.cpp      the keyboard BIOS: the sysop's keys as INT 16h gives them
//   console_io.cpp    standard input and output, the speaker, the shell
//   ports.cpp         the I/O ports: the UARTs, the interrupt controllers, CGA
//   interrupts.cpp    the vectors, the controllers' masks, the interrupt flag
//   uart.h            the 16550 model over the caller's line, with its files
//   posix_state.h     what the host changes while the door runs, in one record
//   telnet.h, telnet.cpp         the telnet rules of a socket
//   utf8_line.h, utf8_line.cpp   the line of a caller who reads UTF-8
//   wait.cpp          the one way of waiting: one poll() on everything
//   signals.cpp       the signals that end the door or redraw it
//   clock.cpp         the tick counter, the time of day, delays, random numbers
//   probes.cpp        the multitasker probes, answered as by a plain DOS
//   lock_wait.cpp     a lock waited for in the kernel's queue, for a bounded time
//   system_log.cpp    the system log: set-up errors and the end of each call
//   command_after_exit.cpp   a command the sysop named, run once the door
//                            has ended
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/host.h"

struct termios;

// signals.cpp: SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGXCPU end the door
// through the ordinary exit with code 0; SIGWINCH, a new size of the sysop's
// terminal, redraws it.  The handlers only record the signal; every wait of
// the host calls posix_signals_check, which then calls exit or redraws.
// The signals in IGNORED_SIGNALS are ignored: the call that raised one fails
// instead, and the door hears that.
constexpr int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU};
// Whether an ending signal has come and the door is to end at its next check.
bool posix_ending();
void posix_signals_check();
// Only the redraw, for a pause that nothing ends early.
void posix_resize_check();
int posix_signal_fd();   // readable once a signal has arrived

// console_io.cpp: the host's own texts on a caller's standard error follow
// host_caller_charset.
void posix_stdio_set_utf8(bool utf8);

// screen.cpp: the sysop's terminal.
int posix_keyboard_fd();       // -1 when headless
void posix_present_if_due();   // at most every 30 ms during output
// Draws what changed now, taking the terminal over at the first draw.
void posix_present();
bool posix_terminal_taken();
bool posix_sysop_terminal();   // standard output is a terminal to draw on: not headless
// Standard output belongs to the caller: nothing is ever drawn, no key read.
void posix_screen_headless();
// Before anything else writes to the terminal; the next presentation takes
// it again.
void posix_terminal_hand_back();
void posix_repaint_all();      // the terminal's contents are no longer known
void posix_screen_resized();   // draws everything again in the terminal's new size

// keyboard.cpp: the keyboard for a wait to watch, -1 while it has nothing
// new to tell (headless, or a key already waits).
int posix_keyboard_wait_fd();

// stand_in_glyphs.cpp: how a code page 437 byte is drawn on a terminal whose
// locale is not UTF-8: a letter of the terminal's line-drawing set (terminfo's
// acsc, ncurses' NCURSES_ACS) or an ASCII character, a blank only for the
// PC's blanks (00h, 20h, FFh).
struct StandIn {
    char ch;
    bool line_drawing;
};
StandIn posix_stand_in(uint8_t byte);

// terminal_write.cpp: every write to the sysop's terminal (ncurses' and
// the host's own on standard output and error) runs within a deadline: one
// that has not ended within 3 s is cut short and what was left of it is
// lost.  A presenter whose write was cut draws again once the terminal has
// room (posix_terminal_has_room), and draws it whole.
class TerminalDeadline {
public:
    explicit TerminalDeadline(int fd);
    ~TerminalDeadline() { finish(); }
    TerminalDeadline(const TerminalDeadline&) = delete;
    TerminalDeadline& operator=(const TerminalDeadline&) = delete;
    bool finish();   // the writes are over: true when they were cut short

private:
    int fd_ = -1;
    int saved_ = -1;
};
// Runs `write` within the deadline over fd; true when it was cut short.
template <class Write>
bool posix_terminal_write(int fd, Write&& write) {
    TerminalDeadline deadline(fd);
    write();
    return deadline.finish();
}
bool posix_terminal_has_room(int fd);

// tty_settings.cpp: whether two sets of terminal settings are the same, so
// that what the door found goes back only over what the door itself set.
bool posix_same_settings(const termios& a, const termios& b);

// uart*.cpp: the 16550 model over the caller's line (uart.h).
// Hands the bytes gathered for the transmitter to the lines now.  Every
// wait calls it first, so output never waits behind the door.  true when a
// FIFO that had no room for the door's next byte has room again and its
// line is not blocked: a door waiting for its transmitter must then not
// sleep, as nothing would wake it.
bool posix_uart_flush();
// The registers of UART 0-3 (COM1-COM4), reg 0-7 from its base.
uint8_t posix_uart_read(int uart, int reg);
void posix_uart_write(int uart, int reg, uint8_t value);
void posix_uart_set_speed(int uart, int32_t baud);                     // host_uart_set_speed
size_t posix_uart_put_run(int uart, const uint8_t* bytes, size_t n);   // host_uart_put_run
bool posix_uart_use_line(int uart, HostLine line, int handle);         // host_uart_use_line
void posix_uart_set_utf8(bool utf8);                 // the caller's line follows host_caller_charset
void posix_uart_set_glyphs(int uart, bool glyphs);   // host_uart_glyphs
void posix_uart_end_within(int uart, int ms);        // host_uart_end_within
const char* posix_uart_line_failure(int uart);       // host_uart_line_failure
// SIGHUP came: a BBS that runs the door on standard input and output says
// so that its caller has hung up, so that line has lost its carrier.
void posix_uart_stdio_hung_up();
// A wait's part: the handler runs for what the lines brought while the door
// was busy (true when it has taken something since the last wait, so the
// door has news and the wait does not sleep); the lines' descriptors for its
// poll (at most 2 * 4, returns how many); what the poll found; and how long
// it may sleep before the modem lines of a serial device are to be looked at
// or a flooded line read (HOST_NO_DEADLINE for none).
bool posix_uart_deliver();
size_t posix_uart_poll_fds(struct pollfd* fds);
void posix_uart_after_wait(const struct pollfd* fds, size_t n);
int posix_uart_watch_ms();

// interrupts.cpp: the interrupt controllers' masks (controller 0 at 21h, 1 at
// A1h), and the serial interrupt, raised on the door's thread.  false when
// no open line has a handler, interrupts are disabled or the handler runs
// already.
uint8_t posix_pic_mask(int controller);
void posix_pic_set_mask(int controller, uint8_t mask);
bool posix_raise_serial_interrupt();
