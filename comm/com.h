// com.h - the serial line to the caller.
//
// The door drives the UART of one serial port (COM1-COM4) directly through
// its registers.  com_open hooks the port's interrupt; the handler, com_isr,
// takes received bytes into a 1024-byte receive ring and keeps the caller's
// XON/XOFF state.  It is the only code that runs outside the main flow: it
// alone writes com_rx_head and com_xoff, the main flow alone writes
// com_rx_tail, so the ring needs no lock.  A byte goes out by polling, with
// CTS and XON/XOFF flow control and a budget of 2160 clock ticks (about two
// minutes); once one has gone, the host takes the rest of its run at once
// for as long as the registers would answer as they did for it (the line
// bringing nothing, the modem lines unchanged, room in the FIFO), and what
// it leaves goes by polling again.  Carrier comes from DCD.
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

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

// ---------------------------------------------------------------- state

// Runs before each pass of a wait in com_put_byte sleeps, while the door is
// not ending; returns the milliseconds until it must run again, or
// HOST_NO_DEADLINE.  It may end the program.
using ComLineWatch = int (*)();

// What the ring brought, as keys for the door: Enter in any of its forms as
// one CR, and ESC [ row ; column R (up to five digits each) taken out as the
// terminal's report.  What may begin a report is held until it is one, or is
// not, or the rest has not come for two seconds while a question to the
// terminal awaits its answer, a fifth of a second otherwise, so that a lone
// ESC of the caller's acts at once.  com_open starts it afresh.
constexpr int COM_KEYS_READY = 64;
constexpr int COM_REPORT_MAX = 13;   // ESC [ 5 digits ; 5 digits, before the R
struct ComKeys {
    bool after_cr = false;   // an LF or NUL now is the rest of an Enter
    bool asking = false;     // a probe awaits the terminal's report
    uint8_t held[COM_REPORT_MAX] = {};
    int held_count = 0;
    uint16_t held_at = 0;   // BIOS ticks when the last held byte came
    uint8_t ready[COM_KEYS_READY] = {};
    int ready_start = 0;
    int ready_count = 0;
    int reports = 0;          // reports with a column taken out so far
    int report_column = -1;   // the last one's column
};

// Everything the driver changes, as the program starts with it: no port
// open.  The names the driver's code uses are references into it (below, in
// com_internal.h and in comm/uart.cpp), so a test starts the driver afresh
// with `com_state = ComState{};`.
struct ComState {
    int16_t is_open = 0;
    uint16_t base = 0;
    int16_t irq_high = 0;
    uint16_t pic_port = 0x20;
    uint16_t irq_mask = 0;
    int16_t vector = 0;
    uint8_t rx_ring[1024] = {};
    uint16_t rx_head = 0;   // written by com_isr only
    uint16_t rx_tail = 0;   // written by the main flow only
    int16_t xoff = 0;       // written by com_isr only
    HostIsr old_vector = nullptr;
    ComLineWatch line_watch = nullptr;
    bool ending = false;
    uint16_t ending_since = 0;
    int16_t dropped = 0;
    bool lines_raised = false;   // DTR, RTS and OUT2 raised by a byte since the port opened
    ComKeys keys;
};
inline ComState com_state;

inline constinit int16_t& com_is_open = com_state.is_open;
inline constinit uint16_t& com_base = com_state.base;
inline constinit int16_t& com_xoff = com_state.xoff;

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
// ch when sent, 0 after the time-out.  Inline in every caller, as it is
// paid for each byte sent alone: with the modem lines raised before (only
// ever while the port is open) and no XOFF, a line that stands still takes
// the byte as the looks at the registers would let it go, without them.
// The looks, out of line, are com_put_byte_looking's (called from here
// alone).
int com_put_byte_looking(int ch);
inline int com_put_byte(int ch) {
    const auto byte = static_cast<uint8_t>(ch);
    if (com_state.lines_raised && !com_xoff && host_uart_put_run(com_base, &byte, 1) == 1) return ch;
    return com_put_byte_looking(ch);
}
int com_carrier();
void com_isr();

// ---------------------------------------------------------------- waiting on the line

// The watch (ComLineWatch, above) over com_put_byte's waits.
void com_set_line_watch(ComLineWatch watch);
// The door is ending: starts the two seconds (a second call changes nothing).
void com_start_ending();
// 1 once a byte has been dropped because those two seconds were over.
int com_output_dropped();

// ---------------------------------------------------------------- the caller's keys

// What the caller typed, read from the ring: CR, CR LF, CR NUL and a lone LF
// are each one Enter, a CR; a cursor-position report (the answer to a probe,
// however late or split) is no key at all; every other byte is itself.  An
// ESC waits for what follows it: two seconds while a probe awaits its
// answer, a fifth of a second otherwise.  The door reads the
// caller's keys only here.
int com_key_waiting();
int com_get_key();    // 0-255, or -1 when none is waiting
int com_peek_key();   // the same key, left waiting
// When an ESC held back becomes a key of its own: the milliseconds a wait
// for keys may sleep at most, or HOST_NO_DEADLINE.
int com_key_wake_ms();

// ---------------------------------------------------------------- above the UART

void com_put_string(const char* text);
// Text of the wall: each byte its glyph, controls included (host_uart_glyphs).
void com_put_text(const char* text, size_t n);
// Each byte as com_put_byte sends it; what the line takes at once while
// nothing on it changes goes in one step.
void com_put_bytes(const char* bytes, size_t n);
int com_get_byte_timeout(int seconds);   // -1 when nothing came in time
// 1 when the caller's terminal answers the cursor-position request with a
// report within 3 s (6 s below 2400 bit/s); 1 at once on a local logon.
int com_detect_ansi();
// 1 when the caller's terminal reads UTF-8: it reports its cursor in column
// 2 after a carriage return and one character of one column in UTF-8 (three
// bytes).  The ANSI question goes first, in the same write: its answer is
// awaited as com_detect_ansi's is, and the UTF-8 answer then twice the time
// the first took, 1 s at least (2 s below 2400 bit/s); then what the probe
// wrote is blanked.  0 without an answer, or on a local logon, where nobody
// is asked.  In both probes the report is no key of the caller's,
// and what he types meanwhile stays his keys, in order.
int com_detect_utf8();
