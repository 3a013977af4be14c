// The UART driver: one port at a time, received bytes taken into the ring by
// the interrupt handler, a byte sent by polling and the rest of its run
// handed to the host while the line stands still.
#include "comm/com_internal.h"
#include "door/door_info.h"
#include "platform/control_codes.h"
#include "platform/host.h"
#include "platform/uart_registers.h"

namespace {

// The standard interrupt line of each port.  Index: port number - 1.
constexpr int STANDARD_LINES[UARTS] = {4, 3, 4, 3};

// Lines 0-7 are served by the first controller at vectors 08h-0Fh, lines
// 8-15 by the second at 70h-77h.
constexpr int vector_of_line(int line) { return line < 8 ? line + 0x08 : line + 0x68; }

struct FifoLevel {
    int level;
    uint8_t fcr;
};

// FIFO on, receive trigger level in bits 6-7; the FIFOs are not cleared.
constexpr FifoLevel FIFO_LEVELS[] = {
    {1, FCR_FIFO_ON},
    {4, FCR_FIFO_ON | FCR_TRIGGER_4},
    {8, FCR_FIFO_ON | FCR_TRIGGER_8},
    {14, FCR_FIFO_ON | FCR_TRIGGER_14},
};

constexpr uint16_t PIC1 = 0x20;
constexpr uint16_t PIC2 = 0xA0;
constexpr uint8_t PIC_EOI = 0x20;

constexpr uint16_t RING_SIZE = sizeof com_rx_ring;
constexpr int SEND_BUDGET_TICKS = 2160;   // about 119 seconds
// What is still to go once the door is ending: the host's share in
// milliseconds, and the door's own in ticks, which 36 keep under it.
constexpr int ENDING_MS = 2000;
constexpr int ENDING_TICKS = 36;

constinit HostIsr& com_old_vector = com_state.old_vector;

constinit ComLineWatch& line_watch = com_state.line_watch;
constinit bool& ending = com_state.ending;
constinit uint16_t& ending_since = com_state.ending_since;
constinit int16_t& dropped = com_state.dropped;
constinit bool& lines_raised = com_state.lines_raised;

uint8_t reg_in(uint16_t reg) { return host_inp(static_cast<uint16_t>(com_base + reg)); }
void reg_out(uint16_t reg, uint8_t value) { host_outp(static_cast<uint16_t>(com_base + reg), value); }

void fifo_write(int level) {
    uint8_t fcr = 0x00;
    for (const FifoLevel& f : FIFO_LEVELS)
        if (f.level == level) fcr = f.fcr;
    reg_out(UART_IIR, fcr);
}

// With 1023 bytes unread the ring is full: storing another would make head
// equal tail and lose everything unread.
bool ring_full() { return (com_rx_head + 1) % RING_SIZE == com_rx_tail; }

// Stores one byte from the caller, into a ring that has room.
void ring_store(uint8_t byte) {
    if (byte == ASCII_XOFF) {
        com_xoff = 1;
        return;
    }
    com_xoff = 0;
    if (byte == ASCII_XON) return;
    com_rx_ring[com_rx_head] = byte;
    com_rx_head = static_cast<uint16_t>((com_rx_head + 1) % RING_SIZE);
}

// The time one byte may take: a tick from the budget for each move of the
// BIOS tick count.  The count is first noted at the first look that finds
// the line not ready, so a byte that goes straight out never reads the
// clock; that is at most one tick later than noting it on entry.
struct SendBudget {
    int ticks_left = SEND_BUDGET_TICKS;
    bool counting = false;
    uint16_t noted = 0;
};

// One pass of a wait on the line, asleep for at most ms.  false once the
// door is ending and its time for output is over: the byte is dropped.
bool line_wait(int ms) {
    if (ending) {
        int left = ENDING_TICKS - static_cast<uint16_t>(host_bios_ticks() - ending_since);
        if (left <= 0) {
            dropped = 1;
            return false;
        }
        ms = host_earliest(ms, com_ms_for_ticks(left));
    } else if (line_watch != nullptr) {
        ms = host_earliest(ms, line_watch());
    }
    host_wait(ms);
    return true;
}

// One pass of a wait for a status bit that is not set: the budget charged
// and one wait on the line; false when the budget is spent.  Apart from
// wait_for_status, so that a bit set at the first look, as it nearly always
// is, costs only that look: this is paid for every byte sent.
[[gnu::noinline]] bool wait_for_status_once(SendBudget* budget) {
    uint16_t now = host_bios_ticks();
    if (!budget->counting) {
        budget->counting = true;
    } else {
        budget->ticks_left -= static_cast<uint16_t>(now - budget->noted);
        if (budget->ticks_left <= 0) return false;
    }
    budget->noted = now;
    return line_wait(com_ms_for_ticks(budget->ticks_left));
}

// Waits for a status bit, asleep until the budget would be spent unless the
// line changes first; false when the budget is spent.
bool wait_for_status(uint16_t reg, uint8_t bit, SendBudget* budget) {
    while (!(reg_in(reg) & bit))
        if (!wait_for_status_once(budget)) return false;
    return true;
}

}   // namespace

bool com_open(int port) {
    if (com_is_open || port < 1 || port > UARTS) return true;
    int irq = door_info.irq;
    int line = irq == 0 ? STANDARD_LINES[port - 1] : irq;
    com_irq_high = line > 7 ? 1 : 0;
    com_pic_port = com_irq_high ? PIC2 : PIC1;
    com_base = UART_BASES[port - 1];
    com_vector = static_cast<int16_t>(vector_of_line(line));
    com_irq_mask = static_cast<uint16_t>(1 << (line % 8));

    reg_in(UART_DATA);   // the host opens the line at this first access
    if (com_line_failure() != nullptr) return false;
    reg_in(UART_IIR);

    host_disable();
    com_old_vector = host_get_vector(com_vector);
    host_set_vector(com_vector, com_isr);
    com_rx_head = 0;
    com_rx_tail = 0;
    com_keys = ComKeys{};
    ending = false;
    dropped = 0;
    lines_raised = false;
    reg_out(UART_MCR, reg_in(UART_MCR) | MCR_DTR | MCR_RTS | MCR_OUT2);
    reg_out(UART_IER, IER_RECEIVED);
    uint16_t mask_port = static_cast<uint16_t>(com_pic_port + 1);
    host_outp(mask_port, static_cast<uint8_t>(host_inp(mask_port) & ~com_irq_mask));
    host_enable();

    fifo_write(14);
    com_is_open = 1;
    return true;
}

const char* com_line_failure() { return host_uart_line_failure(com_base); }

bool com_use_line(int port, HostLine line, int handle) {
    if (com_is_open || port < 1 || port > UARTS) return false;
    return host_uart_use_line(UART_BASES[port - 1], line, handle);
}

void com_close() {
    if (!com_is_open) return;
    com_is_open = 0;
    lines_raised = false;
    fifo_write(0);

    host_disable();
    uint16_t mask_port = static_cast<uint16_t>(com_pic_port + 1);
    host_outp(mask_port, static_cast<uint8_t>(host_inp(mask_port) | com_irq_mask));
    reg_out(UART_IER, 0);
    reg_out(UART_MCR, reg_in(UART_MCR) & ~MCR_OUT2);
    host_set_vector(com_vector, com_old_vector);
    host_enable();

    // DTR stays raised: the modem keeps the call for the BBS.
    reg_out(UART_MCR, reg_in(UART_MCR) & ~MCR_RTS);
}

void com_set_port(int32_t baud, int data_bits, int parity, int stop_bits) {
    if (!com_is_open) return;
    com_set_baud(baud);
    com_set_format(data_bits, parity, stop_bits);
}

void com_set_baud(int32_t baud) {
    if (!com_is_open || baud == 0) return;
    // No divisor reaches these speeds; the host runs the line there itself.
    if (baud > UART_CLOCK_BAUD) {
        host_uart_set_speed(com_base, baud);
        return;
    }
    uint16_t divisor = static_cast<uint16_t>(UART_CLOCK_BAUD / baud);
    host_disable();
    uint8_t lcr = reg_in(UART_LCR);
    reg_out(UART_LCR, lcr | LCR_DIVISOR);
    reg_out(UART_DATA, static_cast<uint8_t>(divisor & 0xFF));
    reg_out(UART_IER, static_cast<uint8_t>(divisor >> 8));
    reg_out(UART_LCR, lcr);
    host_enable();
}

void com_set_format(int data_bits, int parity, int stop_bits) {
    constexpr uint8_t PARITY_BITS[] = {0, LCR_PARITY | LCR_EVEN_PARITY, LCR_PARITY};   // none, even, odd
    if (!com_is_open || parity < 0 || parity > 2 || data_bits < 5 || data_bits > 8 || stop_bits < 1 ||
        stop_bits > 2)
        return;
    uint8_t lcr =
        static_cast<uint8_t>((data_bits - 5) | (stop_bits != 1 ? LCR_TWO_STOP : 0) | PARITY_BITS[parity]);
    host_disable();
    reg_out(UART_LCR, lcr);
    host_enable();
}

void com_set_fifo(int level) {
    if (com_is_open) fifo_write(level);
}

int com_get_byte() {
    if (!com_is_open || com_rx_tail == com_rx_head) return -1;
    uint8_t byte = com_rx_ring[com_rx_tail];
    com_rx_tail = static_cast<uint16_t>((com_rx_tail + 1) % RING_SIZE);
    return byte;
}

int com_byte_waiting() {
    if (!com_is_open) return 0;
    return com_rx_tail != com_rx_head;
}

void com_put_bytes(const char* bytes, size_t n) {
    const auto* next = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* end = next + n;
    while (next < end) {
        // Where com_put_byte's quick path would take the first byte, the
        // host takes the run from it, as far as that path would go.
        if (lines_raised && !com_xoff) {
            const size_t taken = host_uart_put_run(com_base, next, static_cast<size_t>(end - next));
            next += taken;
            if (taken != 0) continue;
        }
        // The byte raised the modem lines and found CTS, XON and room; the
        // host takes what follows while all of that still holds.
        if (com_put_byte_looking(*next++) != 0 && next < end && !com_xoff)
            next += host_uart_put_run(com_base, next, static_cast<size_t>(end - next));
    }
}

// A byte through the registers: the modem lines raised, CTS, XON and the
// transmitter waited for.  Out of line, so that the quick path in each
// caller of com_put_byte pays nothing for these waits.
[[gnu::noinline]] int com_put_byte_looking(int ch) {
    if (!com_is_open) return 0;
    SendBudget budget;
    reg_out(UART_MCR, reg_in(UART_MCR) | MCR_DTR | MCR_RTS | MCR_OUT2);
    lines_raised = true;
    if (!wait_for_status(UART_MSR, MSR_CTS, &budget)) return 0;
    // No time-out while the caller holds XOFF; a lost carrier ends the wait
    // and the byte then goes out anyway.
    while (com_xoff && (reg_in(UART_MSR) & MSR_DCD))
        if (!line_wait(HOST_NO_DEADLINE)) return 0;
    if (!wait_for_status(UART_LSR, LSR_THR_EMPTY, &budget)) return 0;
    host_disable();
    reg_out(UART_DATA, static_cast<uint8_t>(ch));
    host_enable();
    return ch;
}

int com_ms_for_ticks(int ticks) { return (ticks * 10000 + 181) / 182; }

void com_set_line_watch(ComLineWatch watch) { line_watch = watch; }

void com_start_ending() {
    if (!com_is_open || ending) return;
    ending = true;
    ending_since = host_bios_ticks();
    // The end may come in the middle of the wall's text; its last words
    // are the door's own.
    host_uart_glyphs(com_base, false);
    host_uart_end_within(com_base, ENDING_MS);
}

int com_output_dropped() { return dropped; }

int com_carrier() {
    if (!com_is_open) return 0;
    return (reg_in(UART_MSR) & MSR_DCD) ? 1 : 0;
}

// A full ring leaves what the caller sent next in the UART: nothing is
// lost, and it comes in once the door has read on.
void com_isr() {
    if ((reg_in(UART_IIR) & IIR_ID) == IIR_RECEIVED) {
        do {
            if (ring_full()) break;
            ring_store(reg_in(UART_DATA));
        } while (reg_in(UART_LSR) & LSR_DATA_READY);
    }
    if (com_irq_high) host_outp(PIC2, PIC_EOI);
    host_outp(PIC1, PIC_EOI);
}
