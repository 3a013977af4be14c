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

// Fields of com_state (comm/com.h).
inline constinit int16_t& com_irq_high = com_state.irq_high;
inline constinit uint16_t& com_pic_port = com_state.pic_port;
inline constinit uint16_t& com_irq_mask = com_state.irq_mask;
inline constinit int16_t& com_vector = com_state.vector;
inline constinit uint8_t (&com_rx_ring)[1024] = com_state.rx_ring;
inline constinit uint16_t& com_rx_head = com_state.rx_head;
inline constinit uint16_t& com_rx_tail = com_state.rx_tail;

// ---------------------------------------------------------------- UART

void com_set_baud(int32_t baud);
void com_set_format(int data_bits, int parity, int stop_bits);
void com_set_fifo(int level);

// ---------------------------------------------------------------- waiting on the line

// The milliseconds in which the BIOS tick count moves at least `ticks`
// times: how long a wait counted in ticks may sleep.
int com_ms_for_ticks(int ticks);

// ---------------------------------------------------------------- the caller's keys

// The caller's keys between the ring and the door (ComKeys, comm/com.h).
inline constinit ComKeys& com_keys = com_state.keys;
// One byte from the line at BIOS tick `now`, taken while ready_count leaves
// room for COM_REPORT_MAX + 1 more.
void com_keys_take(ComKeys& keys, uint8_t byte, uint16_t now);
void com_keys_release(ComKeys& keys);   // what is held becomes keys
void com_keys_release_if_due(ComKeys& keys, uint16_t now);
int com_keys_pop(ComKeys& keys);   // the next key, or -1
