// PC text attributes and ANSI SGR: the sequence that gives a far terminal
// an attribute, and what one SGR parameter makes of an attribute.
#include "console/console_internal.h"

#include <array>
#include <cstring>

namespace {

// The ANSI colour digit of each PC colour: the PC numbers its colours blue,
// green, red from bit 0 up, ANSI red, green, blue.
constexpr char ANSI_DIGIT[] = "04261537";

// The PC foreground of each ANSI colour number, the inverse of ANSI_DIGIT.
constexpr std::array<uint8_t, 8> SGR_FG = [] {
    std::array<uint8_t, 8> table{};
    for (int pc = 0; pc < 8; ++pc) table[ANSI_DIGIT[pc] - '0'] = static_cast<uint8_t>(pc);
    return table;
}();

// The same colours in the background bits (4-6) of an attribute.
constexpr std::array<uint8_t, 8> SGR_BG = [] {
    std::array<uint8_t, 8> table{};
    for (int n = 0; n < 8; ++n) table[n] = static_cast<uint8_t>(SGR_FG[n] << 4);
    return table;
}();

constexpr TextAttr ATTR_BLINK = 0x80;
constexpr TextAttr ATTR_BRIGHT = 0x08;
constexpr TextAttr ATTR_NORMAL = 0x07;

// Each attribute's sequence, NUL-terminated, and its length: made when the
// program is built, so that a colour change is a copy, with nothing
// formatted and no strlen, from read-only data no waiting door holds as its
// own.
struct AnsiSequence {
    char bytes[ATTR_ANSI_BYTES];
    uint8_t len;
};

constexpr std::array<AnsiSequence, 256> ANSI_SEQUENCES = [] {
    std::array<AnsiSequence, 256> table{};
    for (int attr = 0; attr < 256; ++attr) {
        AnsiSequence& sequence = table[attr];
        int n = 0;
        auto put = [&](char c) { sequence.bytes[n++] = c; };
        put('\x1b');
        put('[');
        put('0');
        if ((attr & ATTR_BLINK) != 0) {
            put(';');
            put('5');
        }
        if ((attr & ATTR_BRIGHT) != 0) {
            put(';');
            put('1');
        }
        put(';');
        put('3');
        put(ANSI_DIGIT[attr & 7]);
        put(';');
        put('4');
        put(ANSI_DIGIT[(attr >> 4) & 7]);
        put('m');
        sequence.len = static_cast<uint8_t>(n);
    }
    return table;
}();

}   // namespace

// The sequence starts with a full reset and names both colours, so that the
// far terminal ends up in this attribute whatever it showed before.
size_t attr_ansi_sequence(TextAttr attr, char* out) {
    const AnsiSequence& sequence = ANSI_SEQUENCES[attr];
    std::memcpy(out, sequence.bytes, sizeof sequence.bytes);
    return sequence.len;
}

char* attr_to_ansi(TextAttr attr, char* buffer) {
    attr_ansi_sequence(attr, buffer);
    return buffer;
}

// Parameters the PC attribute cannot show (underline, reverse, hidden, the
// resets of single attributes, default colours) leave it as it is.
TextAttr attr_apply_sgr(TextAttr attr, int n) {
    if (n == 0) return ATTR_NORMAL;
    if (n == 1) return attr | ATTR_BRIGHT;
    if (n == 5) return attr | ATTR_BLINK;
    if (n >= 30 && n <= 37) return static_cast<TextAttr>((attr & 0xF8) | SGR_FG[n - 30]);
    if (n >= 40 && n <= 47) return static_cast<TextAttr>((attr & 0x8F) | SGR_BG[n - 40]);
    return attr;
}
