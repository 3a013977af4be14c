#include "tests/support/fake_host.h"

#include "platform/dos/dos_files.h"
#include "platform/uart_registers.h"

#include <sys/file.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fake {
namespace {

struct Machine {
    std::array<uint8_t, HOST_VIDEO_BYTES> colour{};
    std::array<uint8_t, HOST_VIDEO_BYTES> mono{};
    Bios bios;
    std::deque<uint16_t> keys;
    uint64_t ms = 0;
    int64_t day_offset_ms = 12LL * 3600 * 1000;              // time of day at ms 0
    std::multimap<uint64_t, std::function<void()>> events;   // by time, then as scheduled
    int waits = 0;
    int last_wait_ms = 0;
    std::map<uint16_t, Uart> uarts;
    uint8_t pic[2] = {0xFF, 0xFF};
    std::vector<PortWrite> writes;
    int depth = 0;
    HostIsr vectors[256] = {};
    Dos dos;
    uint8_t cga_status = 0;
};

Machine m;

void blank(std::array<uint8_t, HOST_VIDEO_BYTES>& v) {
    for (int i = 0; i < HOST_VIDEO_BYTES; i += 2) {
        v[i] = ' ';
        v[i + 1] = 0x07;
    }
}

Uart* uart_at(uint16_t port, int* offset) {
    for (uint16_t base : UART_BASES) {
        if (port >= base && port < base + UART_REGISTERS) {
            *offset = port - base;
            return &m.uarts[base];
        }
    }
    return nullptr;
}

int vector_of(int line) { return line < 8 ? line + 8 : line + 0x68; }

}   // namespace

void reset() {
    m = Machine();
    blank(m.colour);
    blank(m.mono);
    for (uint16_t base : UART_BASES) m.uarts[base] = Uart{};
}

uint8_t* video(uint16_t segment) { return segment == 0xB000 ? m.mono.data() : m.colour.data(); }
uint8_t cell_char(int row, int col) { return m.colour[(row - 1) * 160 + (col - 1) * 2]; }
uint8_t cell_attr(int row, int col) { return m.colour[(row - 1) * 160 + (col - 1) * 2 + 1]; }
std::string row_text(int row) {
    std::string s;
    for (int col = 1; col <= 80; ++col) s += static_cast<char>(cell_char(row, col));
    return s;
}
Bios& bios() { return m.bios; }
int cursor_row() { return m.bios.row + 1; }
int cursor_col() { return m.bios.col + 1; }

void push_key(uint16_t bios_word) { m.keys.push_back(bios_word); }
void push_chars(const std::string& s) {
    for (unsigned char c : s) m.keys.push_back(c);
}
void push_scan(uint8_t scan) { m.keys.push_back(static_cast<uint16_t>(bios_key_word(scan))); }
size_t keys_left() { return m.keys.size(); }

uint64_t now_ms() { return m.ms; }

namespace {

// Runs the earliest event due by `target`, the clock moved to its time; an
// event may schedule more.  false when none is due.
bool run_next_event(uint64_t target) {
    if (m.events.empty() || m.events.begin()->first > target) return false;
    auto first = m.events.begin();
    std::function<void()> run = std::move(first->second);
    if (first->first > m.ms) m.ms = first->first;
    m.events.erase(first);
    run();
    return true;
}

}   // namespace

void advance_ms(uint64_t ms) {
    uint64_t target = m.ms + ms;
    while (run_next_event(target)) {}
    m.ms = target;
}

void set_time_of_day(int hour, int minute, int second) {
    int64_t want = ((hour * 60LL + minute) * 60 + second) * 1000;
    m.day_offset_ms = want - static_cast<int64_t>(m.ms);
}

void at(uint64_t ms, std::function<void()> event) { m.events.emplace(ms, std::move(event)); }
void after(uint64_t ms, std::function<void()> event) { at(m.ms + ms, std::move(event)); }
int waits() { return m.waits; }
int last_wait_ms() { return m.last_wait_ms; }

Uart& uart(uint16_t base) { return m.uarts[base]; }

void raise_irq(int line) {
    int controller = line < 8 ? 0 : 1;
    if (m.pic[controller] & (1 << (line % 8))) return;
    HostIsr isr = m.vectors[vector_of(line)];
    if (isr) isr();
}

void caller_sends(uint16_t base, int line, const std::string& bytes) {
    Uart& u = m.uarts[base];
    u.irq_line = line;
    for (unsigned char c : bytes) u.rx.push_back(c);
    if ((u.ier & IER_RECEIVED) && (u.mcr & MCR_OUT2)) raise_irq(line);
}

uint8_t pic_mask(int controller) { return m.pic[controller]; }
void set_pic_mask(int controller, uint8_t mask) { m.pic[controller] = mask; }
std::vector<PortWrite>& port_writes() { return m.writes; }
int interrupt_depth() { return m.depth; }
Dos& dos() { return m.dos; }

}   // namespace fake

using fake::m;

// ---------------------------------------------------------------- host.h

uint8_t* host_video_memory(uint16_t segment) { return fake::video(segment); }
uint8_t host_video_get_mode() { return m.bios.mode; }
void host_video_set_mode(uint8_t mode) {
    m.bios.mode = mode;
    ++m.bios.mode_sets;
}
void host_video_set_page(uint8_t) { ++m.bios.page_sets; }
uint8_t host_video_ega_info(uint8_t bl) { return m.bios.ega ? 0x03 : bl; }
void host_video_set_cursor_shape(uint8_t start, uint8_t end) {
    m.bios.shape_start = start;
    m.bios.shape_end = end;
}
void host_video_set_cursor_pos(uint8_t row, uint8_t col) {
    m.bios.row = row;
    m.bios.col = col;
}
void host_video_get_cursor(uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end) {
    *row = m.bios.row;
    *col = m.bios.col;
    *start = m.bios.shape_start;
    *end = m.bios.shape_end;
}
uint8_t host_bios_crt_mode_byte() { return m.bios.crt_mode_byte; }

bool host_kbd_key_waiting() { return !m.keys.empty(); }
uint16_t host_kbd_peek_key() { return m.keys.empty() ? 0 : m.keys.front(); }
uint16_t host_kbd_read_key() {
    // A real BIOS waits; a test that reads a key it never pushed has a bug.
    while (m.keys.empty()) fake::advance_ms(10);
    uint16_t k = m.keys.front();
    m.keys.pop_front();
    return k;
}

uint8_t host_inp(uint16_t port) {
    int off = 0;
    if (fake::Uart* u = fake::uart_at(port, &off)) {
        switch (off) {
        case UART_DATA:
            if (u->lcr & LCR_DIVISOR) return u->dll;
            if (u->rx.empty()) return 0;
            {
                uint8_t b = u->rx.front();
                u->rx.pop_front();
                return b;
            }
        case UART_IER: return (u->lcr & LCR_DIVISOR) ? u->dlm : u->ier;
        case UART_IIR: return u->rx.empty() ? IIR_NONE : IIR_RECEIVED;
        case UART_LCR: return u->lcr;
        case UART_MCR: return u->mcr;
        case UART_LSR:
            return static_cast<uint8_t>((u->rx.empty() ? 0 : LSR_DATA_READY) |
                                        (u->thre ? LSR_THR_EMPTY | LSR_TX_EMPTY : 0));
        case UART_MSR: return static_cast<uint8_t>((u->cts ? MSR_CTS : 0) | (u->dcd ? MSR_DCD : 0));
        default: return 0;
        }
    }
    switch (port) {
    case 0x21: return m.pic[0];
    case 0xA1: return m.pic[1];
    case 0x3DA:
        // Retrace comes and goes on every read, so timed accesses finish.
        m.cga_status ^= 0x09;
        return m.cga_status;
    default: return 0xFF;
    }
}

void host_outp(uint16_t port, uint8_t value) {
    m.writes.push_back({port, value});
    int off = 0;
    if (fake::Uart* u = fake::uart_at(port, &off)) {
        switch (off) {
        case UART_DATA:
            if (u->lcr & LCR_DIVISOR) u->dll = value;
            else u->tx += static_cast<char>(value);
            if (!(u->lcr & LCR_DIVISOR) && u->glyphs) u->glyph_tx += static_cast<char>(value);
            break;
        case UART_IER:
            if (u->lcr & LCR_DIVISOR) u->dlm = value;
            else u->ier = value;
            break;
        case UART_IIR: u->fcr = value; break;
        case UART_LCR: u->lcr = value; break;
        case UART_MCR: u->mcr = value; break;
        default: break;
        }
        return;
    }
    if (port == 0x21) m.pic[0] = value;
    if (port == 0xA1) m.pic[1] = value;
}

void host_uart_set_speed(uint16_t base, int32_t baud) { m.uarts[base].speed = baud; }

// The tests script the UART register by register: every byte goes through
// its registers.
size_t host_uart_put_run(uint16_t, const uint8_t*, size_t) { return 0; }

void host_uart_glyphs(uint16_t base, bool glyphs) { m.uarts[base].glyphs = glyphs; }

void host_uart_end_within(uint16_t base, int ms) {
    fake::Uart& u = m.uarts[base];
    if (u.end_within_ms < 0) u.end_within_ms = ms;
}

void host_stdio_is_caller() { m.dos.stdio_is_caller = true; }
void host_video_headless() { m.dos.video_headless = true; }
bool host_video_can_draw() { return !m.dos.video_headless; }
bool host_video_shown() { return !m.dos.video_headless; }
void host_syslog(HostLog level, const char* text) {
    m.dos.syslog.push_back((level == HostLog::error ? "error: " : "notice: ") + std::string(text));
}

void host_caller_charset(HostCharset charset) {
    m.dos.caller_charset = charset;
    ++m.dos.charset_calls;
}

bool host_uart_use_line(uint16_t base, HostLine line, int handle) {
    fake::Uart& u = m.uarts[base];
    if (u.refuse_line) return false;
    u.line_chosen = true;
    u.line = line;
    u.handle = handle;
    return true;
}

const char* host_uart_line_failure(uint16_t base) {
    const std::string& why = m.uarts[base].line_failure;
    return why.empty() ? nullptr : why.c_str();
}

HostIsr host_get_vector(int vector) { return m.vectors[vector & 0xFF]; }
void host_set_vector(int vector, HostIsr handler) { m.vectors[vector & 0xFF] = handler; }
void host_disable() { ++m.depth; }
void host_enable() { --m.depth; }

uint16_t host_bios_ticks() { return static_cast<uint16_t>(m.ms * 182 / 10000); }

void host_dos_get_time(HostTime* t) {
    int64_t day = 24LL * 3600 * 1000;
    int64_t ms = (m.day_offset_ms + static_cast<int64_t>(m.ms)) % day;
    if (ms < 0) ms += day;
    t->hour = static_cast<int>(ms / 3600000);
    t->minute = static_cast<int>(ms / 60000 % 60);
    t->second = static_cast<int>(ms / 1000 % 60);
    t->hundredths = static_cast<int>(ms / 10 % 100);
}

// A fixed day, 1 March 2024 in UTC+1, at the fake clock's time of day.
void host_now(HostNow* now) {
    HostTime t;
    host_dos_get_time(&t);
    *now = {
        2024,     3,
        1,        t.hour,
        t.minute, t.second,
        60,       (1709247600LL + t.hour * 3600 + t.minute * 60 + t.second) * 16 + t.hundredths * 16 / 100};
}

int64_t host_elapsed_ms() { return static_cast<int64_t>(m.ms); }

void host_delay_ms(int ms) { fake::advance_ms(ms > 0 ? static_cast<uint64_t>(ms) : 0); }

// The kernel's wait for a lock, on the fake clock: what another process
// holds is let go of only by an event the test set, so one look after the
// wait's time has passed tells what the kernel would have.
bool dos_lock_wait(int fd, int ms) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (ms <= 0) return false;
    fake::advance_ms(static_cast<uint64_t>(ms));
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// As the real host: what waits in a UART reaches its handler first, and the
// wait ends at the first event, which stands for whatever can wake a door.
void host_wait(int wake_in_ms) {
    ++m.waits;
    m.last_wait_ms = wake_in_ms;
    for (auto& [base, u] : m.uarts)
        if (!u.rx.empty() && (u.ier & IER_RECEIVED) && (u.mcr & MCR_OUT2)) fake::raise_irq(u.irq_line);
    if (wake_in_ms < 0 && m.events.empty()) {
        std::fputs("fake host: the door waits for ever and nothing is to come\n", stderr);
        std::abort();
    }
    uint64_t target =
        wake_in_ms < 0 ? UINT64_MAX : m.ms + static_cast<uint64_t>(wake_in_ms > 0 ? wake_in_ms : 1);
    if (fake::run_next_event(target)) {
        // Everything else that happens at that moment too.
        while (fake::run_next_event(m.ms)) {}
    } else {
        m.ms = target;
    }
}

void host_random_seed(unsigned seed) { m.dos.random_seed = seed; }
int host_random(int /*n*/) {
    if (!m.dos.random_values.empty()) {
        int v = m.dos.random_values.front();
        m.dos.random_values.pop_front();
        return v;
    }
    return 0;
}

uint8_t host_dos_desqview_check() { return m.dos.desqview_al; }
uint8_t host_win_check() { return m.dos.win_al; }
void host_dos_version(uint8_t* major, uint8_t* minor) {
    *major = m.dos.major;
    *minor = m.dos.minor;
}
bool host_multitasking() { return m.dos.multitasking; }
void host_int15(uint16_t ax) { m.dos.int15_calls.push_back(ax); }
void host_int2f(uint16_t ax) { m.dos.int2f_calls.push_back(ax); }
void host_os2_idle() { ++m.dos.os2_idle_calls; }

void host_stdout_write(const char* text) {
    m.dos.stdout_text += text;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void host_stderr_write(const char* text) { m.dos.stderr_text += text; }
void host_keep_message(const char* text) { m.dos.kept_text += text; }

unsigned host_std_descriptors_fill() { return m.dos.closed_std_descriptors; }

bool host_stdin_read_line(char* buf, size_t size) {
    if (m.dos.stdin_lines.empty()) return false;
    std::string line = m.dos.stdin_lines.front();
    m.dos.stdin_lines.pop_front();
    size_t n = line.size() < size - 1 ? line.size() : size - 1;
    std::memcpy(buf, line.data(), n);
    buf[n] = '\0';
    return true;
}

void host_bell() { ++m.dos.bells; }

bool host_run_shell() {
    ++m.dos.shell_runs;
    return m.dos.shell ? m.dos.shell() : false;
}

bool host_file_trusted(const char*, char* why, size_t size) {
    std::snprintf(why, size, "%s", m.dos.untrusted.c_str());
    return m.dos.untrusted.empty();
}

bool host_start_after_exit(const char* const* argv, const char* run_lock, const char* wait_lock, char*,
                           size_t) {
    std::vector<std::string> words;
    for (const char* const* a = argv; *a; ++a) words.emplace_back(*a);
    words.emplace_back(run_lock);
    words.emplace_back(wait_lock);
    m.dos.started.push_back(words);
    return true;
}
