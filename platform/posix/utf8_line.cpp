// A UTF-8 terminal's line: code page 437 glyphs out as UTF-8, bright colours
// as the bright colour numbers, and UTF-8 keys in as code page 437.
#include "platform/posix/utf8_line.h"

#include "platform/cp437.h"
#include "platform/control_codes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t CSI_OPEN = '[';
constexpr uint8_t SGR_FINAL = 'm';
constexpr int SGR_RESET = 0, SGR_BOLD = 1, SGR_NORMAL = 22;
constexpr int SGR_FG = 30, SGR_FG_LAST = 37, SGR_FG_EXTENDED = 38, SGR_FG_DEFAULT = 39;
constexpr int SGR_BG_EXTENDED = 48;
constexpr int SGR_BRIGHT_FG = 90;
constexpr int NUMBER_CAP = 9999;

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter and intermediate bytes.
bool is_inside(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }
// Text that is the same on the line: as a glyph, printable ASCII; as plain
// text, every byte below 80h but the ESC that begins a sequence.
bool goes_as_it_is(uint8_t b, bool glyphs) {
    return glyphs ? b >= ASCII_BLANK && b < ASCII_DEL : b < 0x80 && b != ASCII_ESC;
}

size_t put_number(uint8_t* out, int v) {
    size_t n = 0;
    if (v >= 10) out[n++] = static_cast<uint8_t>('0' + v / 10);
    out[n++] = static_cast<uint8_t>('0' + v % 10);
    return n;
}

size_t release_held(Utf8Line& u, uint8_t* out) {
    std::memcpy(out, u.held, u.held_len);
    size_t n = u.held_len;
    u.held_len = 0;
    return n;
}

// A foreground 30-37 of a colour sequence, as it stands in held.
struct Foreground {
    uint8_t start, end;
    uint8_t value;
};
// Each takes two digits and a semicolon at least.
constexpr size_t MOST_FOREGROUNDS = UTF8_HELD_BYTES / 3 + 1;

// A colour sequence as the terminal will take it: the parameters are walked
// in order, and the intensity at the end decides whether a foreground of
// this sequence is bright.  A change of intensity alone states the
// foreground again, since it no longer follows from bold.  An extended
// colour (38 or 48 and what follows) passes untouched.  A sequence with
// other bytes than digits and semicolons is no colour sequence this line
// knows, and goes as it came.
size_t send_colours(Utf8Line& u, uint8_t* out) {
    Foreground foregrounds[MOST_FOREGROUNDS];
    size_t given = 0;   // of foregrounds
    bool bold = u.bold;
    int8_t fg = u.fg;
    bool extended = false;
    size_t start = 0;
    int value = 0;   // an empty parameter is 0
    for (size_t i = 0; i <= u.held_len; ++i) {
        if (i < u.held_len && is_digit(u.held[i])) {
            value = std::min(value * 10 + (u.held[i] - '0'), NUMBER_CAP);
            continue;
        }
        if (i < u.held_len && u.held[i] != ';') return release_held(u, out);
        if (extended) continue;
        if (value == SGR_RESET) {
            bold = false;
            fg = -1;
        } else if (value == SGR_BOLD) {
            bold = true;
        } else if (value == SGR_NORMAL) {
            bold = false;
        } else if (value >= SGR_FG && value <= SGR_FG_LAST) {
            fg = static_cast<int8_t>(value - SGR_FG);
            foregrounds[given++] = {static_cast<uint8_t>(start), static_cast<uint8_t>(i),
                                    static_cast<uint8_t>(value)};
        } else if (value == SGR_FG_DEFAULT || value == SGR_FG_EXTENDED) {
            fg = -1;
            extended = value == SGR_FG_EXTENDED;
        } else if (value == SGR_BG_EXTENDED) {
            extended = true;
        }
        start = i + 1;
        value = 0;
    }
    // The held bytes as they came, but for each foreground made bright.
    size_t n = 0, copied = 0;
    for (size_t k = 0; k < given && bold; ++k) {
        const Foreground& f = foregrounds[k];
        std::memcpy(out + n, u.held + copied, f.start - copied);
        n += f.start - copied;
        n += put_number(out + n, f.value - SGR_FG + SGR_BRIGHT_FG);
        copied = f.end;
    }
    std::memcpy(out + n, u.held + copied, u.held_len - copied);
    n += u.held_len - copied;
    if (given == 0 && !extended && bold != u.bold && fg >= 0) {
        out[n++] = ';';
        n += put_number(out + n, fg + (bold ? SGR_BRIGHT_FG : SGR_FG));
    }
    u.bold = bold;
    u.fg = fg;
    u.held_len = 0;
    return n;
}

// The UTF-8 of each glyph 80h-FFh, made the first time it is sent: a rule
// or a frame sends the same few glyphs over and over.
struct GlyphBytes {
    uint8_t len;   // 0 until made
    uint8_t bytes[3];
};
GlyphBytes high_glyphs[0x80];

size_t put_high_glyph(uint8_t byte, uint8_t* out) {
    GlyphBytes& g = high_glyphs[byte - 0x80];
    if (g.len == 0) {
        char made[4];
        g.len = static_cast<uint8_t>(cp437_utf8(byte, made));
        std::memcpy(g.bytes, made, g.len);
    }
    std::memcpy(out, g.bytes, sizeof g.bytes);   // the room holds UTF8_MOST_OUT
    return g.len;
}

// ASCII and control bytes as they are, 80h-FFh the UTF-8 of its glyph.
size_t utf8_of_cp437(uint8_t byte, uint8_t* out) {
    if (byte < 0x80) {
        out[0] = byte;
        return 1;
    }
    return static_cast<size_t>(cp437_utf8(byte, reinterpret_cast<char*>(out)));
}

size_t send_text(Utf8Line& u, uint8_t byte, uint8_t* out) {
    if (byte == ASCII_ESC) u.output = Utf8Output::escape;
    return utf8_of_cp437(byte, out);
}

// A byte that cannot belong to the sequence ends it: what was held goes out
// as it came, and the byte as text.
size_t break_sequence(Utf8Line& u, uint8_t byte, uint8_t* out) {
    size_t n = release_held(u, out);
    u.output = Utf8Output::text;
    return n + send_text(u, byte, out + n);
}

size_t send_in_sequence(Utf8Line& u, uint8_t byte, uint8_t* out) {
    if (is_final(byte)) {
        size_t n = byte == SGR_FINAL ? send_colours(u, out) : release_held(u, out);
        out[n++] = byte;
        u.output = Utf8Output::text;
        return n;
    }
    if (!is_inside(byte)) return break_sequence(u, byte, out);
    if (u.held_len == UTF8_HELD_BYTES) {
        size_t n = release_held(u, out);
        out[n++] = byte;
        u.output = Utf8Output::passing;
        return n;
    }
    u.held[u.held_len++] = byte;
    return 0;
}

// The rest of a sequence too long to hold.
size_t send_passing(Utf8Line& u, uint8_t byte, uint8_t* out) {
    if (!is_final(byte) && !is_inside(byte)) {
        u.output = Utf8Output::text;
        return send_text(u, byte, out);
    }
    if (is_final(byte)) u.output = Utf8Output::text;
    out[0] = byte;
    return 1;
}

}   // namespace

size_t utf8_send_glyph(Utf8Line& u, uint8_t byte, uint8_t* out) {
    // Nothing the door sends in the middle of its own sequence is text; one
    // left unfinished goes out as it came.
    size_t n = u.held_len != 0 ? release_held(u, out) : 0;
    u.output = Utf8Output::text;
    return n + static_cast<size_t>(cp437_utf8(byte, reinterpret_cast<char*>(out + n)));
}

namespace {

// The well-formed lead bytes and the range of the byte after each, so that
// an overlong form, a surrogate or a code above 10FFFFh breaks off at its
// second byte.
struct Lead {
    uint8_t first, last;                 // the lead bytes of this row
    uint8_t bits;                        // the code's bits in the lead byte
    uint8_t need;                        // the bytes that follow it
    uint8_t second_first, second_last;   // what the byte after it may be
};
constexpr Lead LEADS[] = {
    {0xC2, 0xDF, 0x1F, 1, 0x80, 0xBF}, {0xE0, 0xE0, 0x0F, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 0x0F, 2, 0x80, 0xBF},
    {0xED, 0xED, 0x0F, 2, 0x80, 0x9F}, {0xEE, 0xEF, 0x0F, 2, 0x80, 0xBF}, {0xF0, 0xF0, 0x07, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 0x07, 3, 0x80, 0xBF}, {0xF4, 0xF4, 0x07, 3, 0x80, 0x8F},
};
constexpr uint8_t CONTINUATION_FIRST = 0x80, CONTINUATION_LAST = 0xBF;

bool begin_character(Utf8Line& u, uint8_t byte) {
    for (const Lead& lead : LEADS) {
        if (byte < lead.first || byte > lead.last) continue;
        u.code = byte & lead.bits;
        u.need = lead.need;
        u.next_first = lead.second_first;
        u.next_last = lead.second_last;
        u.taken[0] = byte;
        u.taken_len = 1;
        return true;
    }
    return false;
}

void receive(Utf8Line& u, uint8_t byte, uint8_t* out, size_t& count) {
    if (u.need > 0) {
        if (byte >= u.next_first && byte <= u.next_last) {
            u.code = (u.code << 6) | (byte & 0x3F);
            u.taken[u.taken_len++] = byte;
            u.next_first = CONTINUATION_FIRST;
            u.next_last = CONTINUATION_LAST;
            if (--u.need > 0) return;
            u.taken_len = 0;
            const int cp437 = cp437_byte(u.code);
            if (cp437 >= 0) out[count++] = static_cast<uint8_t>(cp437);
            return;
        }
        // Broken off: no UTF-8 after all, so each byte is the PC's own.
        for (size_t i = 0; i < u.taken_len; ++i) out[count++] = u.taken[i];
        u.need = 0;
        u.taken_len = 0;
    }
    if (byte >= 0x80 && begin_character(u, byte)) return;
    out[count++] = byte;
}

}   // namespace

size_t utf8_send(Utf8Line& u, uint8_t byte, uint8_t* out) {
    switch (u.output) {
    case Utf8Output::text: return send_text(u, byte, out);
    case Utf8Output::escape:
        if (byte == CSI_OPEN) {
            u.output = Utf8Output::sequence;
            out[0] = byte;
            return 1;
        }
        u.output = Utf8Output::text;
        return send_text(u, byte, out);
    case Utf8Output::sequence: return send_in_sequence(u, byte, out);
    case Utf8Output::passing: return send_passing(u, byte, out);
    }
    return 0;
}

// Most of what the door sends is text that stays text: printable ASCII is
// its own glyph, and as plain text so is every control byte but the ESC that
// begins a sequence; 80h-FFh is the UTF-8 of its glyph either way.  That,
// and the parameters of its colour sequences, held until the final byte, are
// done here, the rest by utf8_send.  A byte is taken only while
// UTF8_MOST_OUT of the room are left before it.
size_t utf8_send_run(Utf8Line& u, bool glyphs, const uint8_t* in, size_t n, uint8_t* out, size_t room,
                     size_t* made) {
    size_t taken = 0, put = 0;
    *made = 0;
    if (room < UTF8_MOST_OUT) return 0;
    const size_t last = room - UTF8_MOST_OUT;   // the most put may be before a byte
    while (taken < n && put <= last) {
        if (u.output == Utf8Output::text) {
            // In locals, as every store to out could be a store to u.
            size_t t = taken, q = put;
            for (; t < n && q <= last; ++t) {
                const uint8_t byte = in[t];
                if (byte >= 0x80) q += put_high_glyph(byte, out + q);
                else if (goes_as_it_is(byte, glyphs)) out[q++] = byte;
                else break;
            }
            taken = t;
            put = q;
            if (taken == n || put > last) break;
        }
        if (!glyphs && u.output == Utf8Output::sequence) {
            size_t held = u.held_len;
            while (taken < n && held < UTF8_HELD_BYTES && is_inside(in[taken])) u.held[held++] = in[taken++];
            u.held_len = held;
            if (taken == n) break;
        }
        const uint8_t byte = in[taken++];
        put += glyphs ? utf8_send_glyph(u, byte, out + put) : utf8_send(u, byte, out + put);
    }
    *made = put;
    return taken;
}

size_t utf8_receive(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) receive(u, in[i], out, count);
    return count;
}
