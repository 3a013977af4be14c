// uart_registers.h - the PC's serial ports as the hardware defines them: the
// base address of each COMn, the 16550's registers at their offsets from
// it, and the bits the door uses.  The driver programs them, the host's
// UART model answers them, and the tests' fake machine plays them back: all
// three read the one set of names here.
#pragma once

#include <cstdint>

constexpr int UARTS = 4;
constexpr uint16_t COM1 = 0x3F8, COM2 = 0x2F8, COM3 = 0x3E8, COM4 = 0x2E8;
// Index: port number - 1.
constexpr uint16_t UART_BASES[UARTS] = {COM1, COM2, COM3, COM4};
constexpr uint16_t UART_REGISTERS = 8;   // the ports from a base that are its UART's
// The divisor latch divides this clock: divisor 1 is 115200 bit/s.
constexpr int32_t UART_CLOCK_BAUD = 115200;

// Register offsets from the base address.
constexpr uint16_t UART_DATA = 0;   // received byte / byte to send; divisor low with LCR_DIVISOR
constexpr uint16_t UART_IER = 1;    // interrupt enable; divisor high with LCR_DIVISOR
constexpr uint16_t UART_IIR = 2;    // interrupt identification when read, FIFO control when written
constexpr uint16_t UART_LCR = 3;
constexpr uint16_t UART_MCR = 4;
constexpr uint16_t UART_LSR = 5;
constexpr uint16_t UART_MSR = 6;
constexpr uint16_t UART_SCRATCH = 7;

constexpr uint8_t IER_RECEIVED = 0x01;
constexpr uint8_t IER_BITS = 0x0F;   // the four that exist

constexpr uint8_t IIR_NONE = 0x01;   // no interrupt pending
constexpr uint8_t IIR_RECEIVED = 0x04;
constexpr uint8_t IIR_ID = 0x07;     // the interrupt pending, with IIR_NONE
constexpr uint8_t IIR_FIFO = 0xC0;   // the FIFOs are on

constexpr uint8_t FCR_FIFO_ON = 0x01;
// The receive FIFO's trigger level, in bits 6-7.
constexpr uint8_t FCR_TRIGGER_4 = 0x40, FCR_TRIGGER_8 = 0x80, FCR_TRIGGER_14 = 0xC0;

constexpr uint8_t LCR_WORD_LENGTH = 0x03;   // data bits - 5
constexpr uint8_t LCR_TWO_STOP = 0x04;
constexpr uint8_t LCR_PARITY = 0x08;
constexpr uint8_t LCR_EVEN_PARITY = 0x10;
constexpr uint8_t LCR_FORMAT = 0x1F;   // data bits, stop bits, parity
constexpr uint8_t LCR_DIVISOR = 0x80;

constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
constexpr uint8_t MCR_BITS = 0x1F;   // the five that exist

constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;   // the transmitter takes a byte
constexpr uint8_t LSR_TX_EMPTY = 0x40;    // and has sent everything

constexpr uint8_t MSR_CTS = 0x10, MSR_DCD = 0x80;
