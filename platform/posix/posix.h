// posix.h - what the POSIX host's own files share.  Never included above
// platform/posix/.
#pragma once

#include <cstdint>

#include "platform/host.h"

struct termios;

// signals.cpp: SIGTERM, SIGINT and SIGHUP end the door through the ordinary
// exit with code 0; SIGWINCH, a new size of the sysop's terminal, redraws it.
// The handlers only record the signal; every wait of the host calls
// posix_signals_check, which then calls exit or redraws.
void posix_signals_check();
// Only the redraw, for a pause that nothing ends early.
void posix_resize_check();
int posix_signal_fd();          // readable once a signal has arrived

// console_io.cpp: the host's own texts on a caller's standard error follow
// host_caller_charset.
void posix_stdio_set_utf8(bool utf8);

// screen.cpp: the sysop's terminal.
int posix_keyboard_fd();        // -1 when headless
void posix_present_if_due();    // at most every 30 ms during output
// Draws what changed now, taking the terminal over at the first draw.
void posix_present();
bool posix_terminal_taken();
bool posix_sysop_terminal();    // standard output is a terminal to draw on: not headless
// Standard output belongs to the caller: nothing is ever drawn, no key read.
void posix_screen_headless();
// Before anything else writes to the terminal; the next presentation takes
// it again.
void posix_terminal_hand_back();
void posix_repaint_all();       // the terminal's contents are no longer known

// tty_settings.cpp: whether two sets of terminal settings are the same, so
// that what the door found goes back only over what the door itself set.
bool posix_same_settings(const termios& a, const termios& b);
void posix_screen_resized();    // draws everything again in the terminal's new size

// uart.cpp: the serial device behind the UART model.
int posix_uart_wake_fd();       // readable after the receiver thread ran the handler; -1 none
int posix_uart_output_fd();     // the device while the door waits for the transmitter; -1 none
// Hands the bytes gathered for the transmitter to the devices now.  Every
// wait calls it first, so output never waits behind the door.
void posix_uart_flush();
// The registers of UART 0-3 (COM1-COM4), reg 0-7 from its base.
uint8_t posix_uart_read(int uart, int reg);
void posix_uart_write(int uart, int reg, uint8_t value);
void posix_uart_set_speed(int uart, int32_t baud);   // host_uart_set_speed
bool posix_uart_use_line(int uart, HostLine line, int handle);   // host_uart_use_line
void posix_uart_set_utf8(bool utf8);   // the caller's line follows host_caller_charset
// A mask changed: an interrupt that waited for its line may go through now.
void posix_uart_interrupts_changed();

// interrupts.cpp: the interrupt controllers' masks (controller 0 at 21h, 1 at
// A1h), and the serial interrupt, raised by the receiver thread while it
// holds the interrupt lock.  false when no open line has a handler.
uint8_t posix_pic_mask(int controller);
void posix_pic_set_mask(int controller, uint8_t mask);
bool posix_raise_serial_interrupt();
