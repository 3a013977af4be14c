// com.h - the serial line to the caller.
//
// The door drives the UART of one serial port (COM1-COM4) directly through
// its registers.  com_open hooks the port's interrupt; the handler, com_isr,
// takes received bytes into a 1024-byte receive ring and keeps the caller's
// XON/XOFF state.  It is the only code that runs outside the main flow: it
// alone writes com_rx_head and com_xoff, the main flow alone writes
// com_rx_tail, so the ring needs no lock.  Bytes go out one at a time by
// polling, with CTS and XON/XOFF flow control and a budget of 2160 clock
// ticks (about two minutes) per byte.  Carrier comes from DCD.
//
// Above the UART: strings, a byte with a time-out, and the two probes that
// ask the caller's terminal where its cursor is: whether it answers at all
// (ANSI), and where one character of UTF-8 left it (whether it reads UTF-8).
//
// The door watches over the waits of com_put_byte (CTS, XON, the
// transmitter): its watch runs on every pass and may end the door, so that a
// caller who holds the line holds neither the node nor the sysop.  Once the
// door is ending, what is still to go to the caller has at most two seconds
// in all; a byte that would wait beyond them is dropped, and the host drops
// what it still holds.
//
// Every serial operation is harmless while no port is open: nothing is sent
// or received and there is no carrier.  While 1023 bytes wait unread in the
// ring the handler leaves the rest in the UART, which keeps it until the
// door reads on.  Every wait sleeps in host_wait until something comes or
// its own next deadline, so a waiting door costs no processor time.
//
// This layer reads one thing from the layer above it: the caller's record,
// door/door_info.h, which door/ fills before the port opens.  com_open takes
// the nonstandard interrupt line from it (irq), and the probes take whether
// a caller is on the line at all and how slow it is (baud), as every layer
// of the door reads that one record rather than being handed its fields.
// The record stands in a header of its own so that nothing else of door/
// is seen from here.
#pragma once

#include <cstdint>

#include "platform/host.h"

// ---------------------------------------------------------------- state

extern int16_t com_is_open;
extern uint16_t com_base;
extern int16_t com_xoff;   // written by com_isr only

// ---------------------------------------------------------------- UART

// Opens the port's line and hooks its interrupt.  false when the line could
// not be opened, with nothing hooked: com_line_failure says why, and the
// door ends its start-up with that.  No port 1-4 is a local call: true.
bool com_open(int port);
const char* com_line_failure();   // "COMn (<path>): <reason>", or nullptr
// Before com_open: the port's UART stands on `line` instead of its serial
// device.  false when the port is not 1-4, is open already, or handle is not
// an open descriptor of that kind.
bool com_use_line(int port, HostLine line, int handle);
void com_close();
void com_set_port(int32_t baud, int data_bits, int parity, int stop_bits);
int com_get_byte();   // 0-255, or -1 when the ring is empty
int com_byte_waiting();
int com_put_byte(int ch);   // ch when sent, 0 after the time-out
int com_carrier();
void com_isr();

// ---------------------------------------------------------------- waiting on the line

// Runs before each pass of a wait in com_put_byte sleeps, while the door is
// not ending; returns the milliseconds until it must run again, or
// HOST_NO_DEADLINE.  It may end the program.
using ComLineWatch = int (*)();
void com_set_line_watch(ComLineWatch watch);
// The door is ending: starts the two seconds (a second call changes nothing).
void com_start_ending();
// 1 once a byte has been dropped because those two seconds were over.
int com_output_dropped();

// ---------------------------------------------------------------- the caller's keys

// What the caller typed, read from the ring: CR, CR LF, CR NUL and a lone LF
// are each one Enter, a CR; every other byte is itself.  The door reads the
// caller's keys only here.
int com_key_waiting();
int com_get_key();   // 0-255, or -1 when none is waiting

// ---------------------------------------------------------------- above the UART

void com_put_string(const char* text);
int com_get_byte_timeout(int seconds);   // -1 when nothing came in time
int com_detect_ansi();                   // 1 when the terminal answers
// 1 when the caller's terminal reads UTF-8: it reports its cursor in column
// 2 after a carriage return and one character of one column in UTF-8 (three
// bytes).  The answer is awaited 1 s (2 s below 2400 bit/s) and taken whole,
// then what the probe wrote is blanked.  0 without an answer, or on a local
// logon, where nobody is asked.
int com_detect_utf8();
