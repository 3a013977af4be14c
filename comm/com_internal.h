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
// one CR.  com_open starts it afresh.
constexpr int COM_KEYS_READY = 64;
struct ComKeys {
    bool after_cr = false;   // an LF or NUL now is the rest of an Enter
    uint8_t ready[COM_KEYS_READY] = {};
    int ready_start = 0;
    int ready_count = 0;
};
extern ComKeys com_keys;
// One byte from the line, taken while ready_count is below COM_KEYS_READY.
void com_keys_take(ComKeys& keys, uint8_t byte);
int com_keys_pop(ComKeys& keys);   // the next key, or -1
