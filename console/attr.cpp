// PC text attributes and ANSI SGR: the sequence that gives a far terminal
// an attribute, and what one SGR parameter makes of an attribute.
#include "console/console_internal.h"

#include <array>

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

}   // namespace

// The sequence starts with a full reset and names both colours, so that the
// far terminal ends up in this attribute whatever it showed before.
char* attr_to_ansi(TextAttr attr, char* buffer) {
    char* p = buffer;
    *p++ = '\x1b';
    *p++ = '[';
    *p++ = '0';
    if (attr & ATTR_BLINK) {
        *p++ = ';';
        *p++ = '5';
    }
    if (attr & ATTR_BRIGHT) {
        *p++ = ';';
        *p++ = '1';
    }
    *p++ = ';';
    *p++ = '3';
    *p++ = ANSI_DIGIT[attr & 7];
    *p++ = ';';
    *p++ = '4';
    *p++ = ANSI_DIGIT[(attr >> 4) & 7];
    *p++ = 'm';
    *p = '\0';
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
