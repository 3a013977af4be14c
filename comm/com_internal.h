// com_internal.h - the serial driver's own parts: the port's interrupt
// wiring, the receive ring, and the UART's line settings.  For comm/ and its
// tests; what other folders call is in comm/com.h, which this includes.
//
//   uart.cpp        the UART through its registers, and com_isr
//   com_string.cpp  strings, a byte with a time-out, the terminal probes
//   com_keys.cpp    the caller's keys, as the door reads them from the ring
#pragma once

#include <cstdint>

#include "comm/com.h"

// ---------------------------------------------------------------- state

extern int16_t com_irq_high;
extern uint16_t com_pic_port;
extern uint16_t com_irq_mask;
extern int16_t com_vector;
extern uint8_t com_rx_ring[1024];
extern uint16_t com_rx_head;   // written by com_isr only
extern uint16_t com_rx_tail;   // written by the main flow only

// ---------------------------------------------------------------- UART

void com_set_baud(int32_t baud);
void com_set_format(int data_bits, int parity, int stop_bits);
void com_set_fifo(int level);

// ---------------------------------------------------------------- waiting on the line

// The milliseconds in which the BIOS tick count moves at least `ticks`
// times: how long a wait counted in ticks may sleep.
int com_ms_for_ticks(int ticks);

// ---------------------------------------------------------------- the caller's keys

// What the ring brought, as keys for the door: Enter in any of its forms as
// one CR, and ESC [ row ; column R (up to five digits each) taken out as the
// terminal's report.  What may begin a report is held until it is one, or is
// not, or two seconds pass without the rest.  com_open starts it afresh.
constexpr int COM_KEYS_READY = 64;
constexpr int COM_REPORT_MAX = 13;   // ESC [ 5 digits ; 5 digits, before the R
struct ComKeys {
    bool after_cr = false;   // an LF or NUL now is the rest of an Enter
    uint8_t held[COM_REPORT_MAX] = {};
    int held_count = 0;
    uint16_t held_at = 0;   // BIOS ticks when the last held byte came
    uint8_t ready[COM_KEYS_READY] = {};
    int ready_start = 0;
    int ready_count = 0;
    int reports = 0;          // reports with a column taken out so far
    int report_column = -1;   // the last one's column
};
extern ComKeys com_keys;
// One byte from the line at BIOS tick `now`, taken while ready_count leaves
// room for COM_REPORT_MAX + 1 more.
void com_keys_take(ComKeys& keys, uint8_t byte, uint16_t now);
void com_keys_release(ComKeys& keys);   // what is held becomes keys
void com_keys_release_if_due(ComKeys& keys, uint16_t now);
int com_keys_pop(ComKeys& keys);   // the next key, or -1
