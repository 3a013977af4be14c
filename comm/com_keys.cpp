// The caller's keys between the receive ring and the door.  Terminals and
// BBS lines send Enter as CR, CR LF, CR NUL or LF alone; the door reads one
// CR for each, as a telnet line already gives it.  A cursor-position report
// is the terminal's answer to a probe, never a key, whenever it comes: late,
// twice, or in pieces.
#include "comm/com_internal.h"

#include "platform/control_codes.h"

namespace {

constexpr int REPORT_DIGITS = 5;
// A report's pieces may come this far apart on a slow or busy line while a
// probe waits for it; a lone ESC of the caller's is his key once they have
// passed.  Otherwise only a late report is still on its way, which a
// terminal sends in one piece and a line splits by milliseconds, and the
// caller's ESC must act at once.
constexpr int HOLD_TICKS = 36;
constexpr int QUICK_HOLD_TICKS = 4;

int hold_ticks(const ComKeys& k) { return k.asking ? HOLD_TICKS : QUICK_HOLD_TICKS; }

void ready_put(ComKeys& k, uint8_t key) {
    k.ready[(k.ready_start + k.ready_count) % COM_KEYS_READY] = key;
    ++k.ready_count;
}

// Room for every key one byte from the line can give: what is held, and
// the byte itself.
bool has_room(const ComKeys& k) { return k.ready_count + COM_REPORT_MAX + 1 <= COM_KEYS_READY; }

// What the held bytes of ESC [ row ; column R say: whether `byte` goes on
// with them, and whether it ends them.
struct ReportStep {
    bool goes_on, ends;
};

ReportStep report_step(const ComKeys& k, uint8_t byte) {
    if (k.held_count == 1) return {byte == '[', false};
    int digits = 0, semicolons = 0;
    for (int i = 2; i < k.held_count; ++i) {
        if (k.held[i] == ';') {
            ++semicolons;
            digits = 0;
        } else {
            ++digits;
        }
    }
    if (byte >= '0' && byte <= '9') return {digits < REPORT_DIGITS, false};
    if (byte == ';') return {semicolons == 0 && digits > 0, false};
    return {byte == 'R' && digits > 0, byte == 'R' && digits > 0};
}

// The report ends: its column is noted when it has one.
void take_report(ComKeys& k) {
    int column = -1;
    for (int i = 2; i < k.held_count; ++i) {
        if (k.held[i] == ';') column = 0;
        else if (column >= 0) column = column * 10 + (k.held[i] - '0');
    }
    k.held_count = 0;
    if (column < 0) return;
    k.report_column = column;
    ++k.reports;
}

void take_key(ComKeys& k, uint8_t key, uint16_t now) {
    if (k.held_count > 0) {
        const ReportStep step = report_step(k, key);
        if (step.ends) return take_report(k);
        if (step.goes_on) {
            k.held[k.held_count++] = key;
            k.held_at = now;
            return;
        }
        com_keys_release(k);
    }
    if (key == ASCII_ESC) {
        k.held[k.held_count++] = key;
        k.held_at = now;
        return;
    }
    ready_put(k, key);
}

}   // namespace

void com_keys_take(ComKeys& k, uint8_t byte, uint16_t now) {
    const bool rest_of_enter = k.after_cr && (byte == ASCII_LF || byte == ASCII_NUL);
    k.after_cr = byte == ASCII_CR;
    if (rest_of_enter) return;
    take_key(k, byte == ASCII_LF ? ASCII_CR : byte, now);
}

void com_keys_release(ComKeys& k) {
    for (int i = 0; i < k.held_count; ++i) ready_put(k, k.held[i]);
    k.held_count = 0;
}

void com_keys_release_if_due(ComKeys& k, uint16_t now) {
    if (k.held_count > 0 && static_cast<uint16_t>(now - k.held_at) >= hold_ticks(k)) com_keys_release(k);
}

int com_keys_pop(ComKeys& k) {
    if (k.ready_count == 0) return -1;
    uint8_t key = k.ready[k.ready_start];
    k.ready_start = (k.ready_start + 1) % COM_KEYS_READY;
    --k.ready_count;
    return key;
}

int com_key_waiting() {
    while (has_room(com_keys) && com_byte_waiting())
        com_keys_take(com_keys, static_cast<uint8_t>(com_get_byte()), host_bios_ticks());
    com_keys_release_if_due(com_keys, host_bios_ticks());
    return com_keys.ready_count > 0;
}

int com_get_key() { return com_key_waiting() ? com_keys_pop(com_keys) : -1; }

int com_peek_key() { return com_key_waiting() ? com_keys.ready[com_keys.ready_start] : -1; }

int com_key_wake_ms() {
    if (com_keys.held_count == 0) return HOST_NO_DEADLINE;
    const int left = hold_ticks(com_keys) - static_cast<uint16_t>(host_bios_ticks() - com_keys.held_at);
    return com_ms_for_ticks(left < 1 ? 1 : left);
}
