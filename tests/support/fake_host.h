// fake_host.h - a scriptable PC for the unit tests.
//
// Links in place of platform/posix/ (the DOS file services stay the real
// ones).  Everything runs in the test's thread: a received byte calls the
// hooked interrupt handler at once, and again in each wait while bytes are
// left in the UART; the clock moves only when the door waits (host_wait,
// host_delay_ms) or a test advances it.  Events scheduled with fake::at()
// fire when the clock passes their time, which is how a test types a key or
// drops the carrier in the middle of a wait.  A wait ends at the first
// event, as a real one ends on input, or at its deadline; one without a
// deadline and with nothing scheduled ends the test (the door would hang).
#pragma once

#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/uart_registers.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Back to power-on: mode 3 on a VGA, blank screens, no keys, clock at
// 12:00:00.00 and tick 0, UARTs idle with CTS and carrier present, every
// vector empty and every interrupt line masked.
void reset();

// ---------------------------------------------------------------- video

uint8_t* video(uint16_t segment = 0xB800);
uint8_t cell_char(int row, int col);   // 1-based, segment B800h
uint8_t cell_attr(int row, int col);
std::string row_text(int row);   // the 80 characters of a row

struct Bios {
    uint8_t mode = 3;
    bool ega = true;     // an EGA or VGA BIOS answers fn 12h
    int mode_sets = 0;   // calls of fn 00h
    int page_sets = 0;
    uint8_t row = 0, col = 0;   // 0-based, as the BIOS keeps them
    uint8_t shape_start = 6, shape_end = 7;
    uint8_t crt_mode_byte = 0x29;
};
Bios& bios();
int cursor_row();   // 1-based
int cursor_col();

// ---------------------------------------------------------------- keyboard

void push_key(uint16_t bios_word);       // AH scan code, AL character
void push_chars(const std::string& s);   // ordinary keys
void push_scan(uint8_t scan);            // an extended key (character 0)
size_t keys_left();

// ---------------------------------------------------------------- clock

uint64_t now_ms();
void advance_ms(uint64_t ms);   // fires due events
void set_time_of_day(int hour, int minute, int second);
void at(uint64_t ms, std::function<void()> event);   // at absolute clock ms
void after(uint64_t ms, std::function<void()> event);
int waits();          // calls of host_wait so far
int last_wait_ms();   // the deadline the last one was given

// ---------------------------------------------------------------- UART

struct Uart {
    uint8_t ier = 0, lcr = 0, mcr = 0, fcr = 0, dll = 0, dlm = 0;
    bool cts = true, dcd = true, thre = true;
    int32_t speed = 0;   // set by host_uart_set_speed only
    // What host_uart_use_line chose; the serial device when it never ran.
    bool line_chosen = false;
    HostLine line = HostLine::stdio;
    int handle = -1;
    bool refuse_line = false;   // host_uart_use_line answers false
    std::string line_failure;   // host_uart_line_failure; empty: it opened
    int irq_line = 4;           // raised by caller_sends
    int end_within_ms = -1;     // host_uart_end_within, -1 before
    std::deque<uint8_t> rx;
    std::string tx;         // every byte written to the transmitter
    bool glyphs = false;    // host_uart_glyphs
    std::string glyph_tx;   // the bytes of tx written while it was true
};
Uart& uart(uint16_t base);
// Queues bytes in the UART at base and raises interrupt line `line`: the
// handler runs when the line is unmasked, IER bit 0 and OUT2 are set.
void caller_sends(uint16_t base, int line, const std::string& bytes);
void raise_irq(int line);

uint8_t pic_mask(int controller);   // 0: port 21h, 1: port A1h
void set_pic_mask(int controller, uint8_t mask);
struct PortWrite {
    uint16_t port;
    uint8_t value;
};
std::vector<PortWrite>& port_writes();   // every host_outp, in order
int interrupt_depth();                   // host_disable minus host_enable

// ---------------------------------------------------------------- DOS and the rest

struct Dos {
    uint8_t desqview_al = 0xFF;   // plain DOS answers
    uint8_t win_al = 0x00;
    uint8_t major = 6, minor = 22;
    bool multitasking = true;   // the host's own kind
    std::vector<uint16_t> int15_calls, int2f_calls;
    int os2_idle_calls = 0;
    int bells = 0;
    std::string stdout_text;               // also written to the real stdout
    std::string stderr_text;               // host_stderr_write
    std::string kept_text;                 // host_keep_message
    unsigned closed_std_descriptors = 0;   // what host_std_descriptors_fill finds
    bool stdio_is_caller = false;          // host_stdio_is_caller ran
    bool video_headless = false;           // host_video_headless ran
    // host_syslog: "error: " or "notice: " and the text as given.
    std::vector<std::string> syslog;
    HostCharset caller_charset = HostCharset::cp437;   // host_caller_charset's last word
    int charset_calls = 0;
    std::deque<std::string> stdin_lines;
    std::deque<int> random_values;   // host_random returns these first
    unsigned random_seed = 0;
    std::function<bool()> shell;   // the sysop's drop to DOS; none: fails
    int shell_runs = 0;
    std::string untrusted;   // not empty: host_file_trusted fails with this reason
    // host_start_after_exit: each command's words, then its two lock names.
    std::vector<std::vector<std::string>> started;
};
Dos& dos();

}   // namespace fake
