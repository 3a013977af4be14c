// A UTF-8 terminal's line: code page 437 glyphs out as UTF-8, bright colours
// as the bright colour numbers, and UTF-8 keys in as code page 437.
#include "platform/posix/utf8_line.h"

#include "platform/cp437.h"
#include "platform/control_codes.h"

#include <algorithm>
#include <bit>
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
size_t put_number(uint8_t* out, int v) {
    size_t n = 0;
    if (v >= 10) out[n++] = static_cast<uint8_t>('0' + v / 10);
    out[n++] = static_cast<uint8_t>('0' + v % 10);
    return n;
}

size_t put_as_is(const uint8_t* bytes, size_t n, uint8_t* out) {
    std::memcpy(out, bytes, n);
    return n;
}

size_t release_held(Utf8Line& u, uint8_t* out) {
    size_t n = put_as_is(u.held, u.held_len, out);
    u.held_len = 0;
    return n;
}

// A foreground 30-37 of a colour sequence, as it stands in its parameters.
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
size_t send_colours(Utf8Line& u, const uint8_t* params, size_t len, uint8_t* out) {
    Foreground foregrounds[MOST_FOREGROUNDS];
    size_t given = 0;   // of foregrounds
    bool bold = u.bold;
    int8_t fg = u.fg;
    bool extended = false;
    size_t start = 0;
    int value = 0;   // an empty parameter is 0
    for (size_t i = 0; i <= len; ++i) {
        if (i < len && is_digit(params[i])) {
            value = std::min(value * 10 + (params[i] - '0'), NUMBER_CAP);
            continue;
        }
        if (i < len && params[i] != ';') return put_as_is(params, len, out);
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
    // The parameters as they came, but for each foreground made bright.
    size_t n = 0, copied = 0;
    for (size_t k = 0; k < given && bold; ++k) {
        const Foreground& f = foregrounds[k];
        std::memcpy(out + n, params + copied, f.start - copied);
        n += f.start - copied;
        n += put_number(out + n, f.value - SGR_FG + SGR_BRIGHT_FG);
        copied = f.end;
    }
    std::memcpy(out + n, params + copied, len - copied);
    n += len - copied;
    if (given == 0 && !extended && bold != u.bold && fg >= 0) {
        out[n++] = ';';
        n += put_number(out + n, fg + (bold ? SGR_BRIGHT_FG : SGR_FG));
    }
    u.bold = bold;
    u.fg = fg;
    return n;
}

// Each byte as it goes on the line, in four bytes that one store puts:
// the UTF-8 of its glyph, then their count.  Made once, the first time a
// run is sent.
struct Coded {
    uint8_t bytes[CP437_UTF8_MAX];
    uint8_t len;
};
static_assert(sizeof(Coded) == 4);
struct CodedBytes {
    Coded text[256];     // as plain text: below 80h as it is, but ESC (count 0)
    Coded glyphs[256];   // as wall text: every byte its glyph
};

CodedBytes coded;   // the door is one thread

const CodedBytes& coded_bytes() {
    if (coded.glyphs[0].len != 0) return coded;
    for (int b = 0; b < 256; ++b) {
        char glyph[CP437_UTF8_MAX];
        const int len = cp437_utf8(static_cast<uint8_t>(b), glyph);
        std::memcpy(coded.glyphs[b].bytes, glyph, static_cast<size_t>(len));
        coded.glyphs[b].len = static_cast<uint8_t>(len);
        if (b >= 0x80) coded.text[b] = coded.glyphs[b];
        else if (b != ASCII_ESC) coded.text[b] = {{static_cast<uint8_t>(b)}, 1};
    }
    return coded;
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
        size_t n =
            byte == SGR_FINAL ? send_colours(u, u.held, u.held_len, out) : put_as_is(u.held, u.held_len, out);
        u.held_len = 0;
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

namespace {

constexpr size_t WORD = 8;
constexpr uint64_t EVERY_BYTE = 0x0101010101010101;
constexpr uint64_t HIGH_BITS = 0x8080808080808080;

// Eight bytes, the first the lowest, whatever the machine's byte order.
uint64_t load_word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// How many of eight bytes of plain text, from the first, go as they are:
// those before the first that is 80h or more or an ESC.  A mark for an ESC
// may be false, but only above a true one, so the lowest mark is right.
size_t plain_lead(uint64_t w) {
    const uint64_t esc = w ^ (EVERY_BYTE * ASCII_ESC);
    const uint64_t stops = (w | ((esc - EVERY_BYTE) & ~esc)) & HIGH_BITS;
    return stops == 0 ? WORD : static_cast<size_t>(std::countr_zero(stops)) / 8;
}

// Text into out from put, each byte while put <= last, up to the ESC that
// begins a sequence (wall text has none).  ASCII goes eight bytes at a time,
// and so does a glyph repeated, as in a rule or a frame's edge.  Returns the
// bytes taken.
template <bool glyphs>
size_t send_text_run(const uint8_t* in, size_t n, uint8_t* out, size_t& put, size_t last) {
    const Coded* coded = glyphs ? coded_bytes().glyphs : coded_bytes().text;
    size_t t = 0, q = put;
    while (t < n && q <= last) {
        // The bytes that may go before the room is looked at again.
        const size_t end = t + std::min(n - t, (last - q) / CP437_UTF8_MAX + 1);
        while (t < end) {
            const uint8_t b = in[t];
            if (end - t >= WORD) {
                const uint64_t w = load_word(in + t);
                const size_t k = glyphs || b >= 0x80 ? 0 : plain_lead(w);
                if (k > 0) {
                    std::memcpy(out + q, in + t, WORD);
                    t += k;
                    q += k;
                    continue;
                }
                if (w == b * EVERY_BYTE) {
                    const Coded c = coded[b];
                    for (size_t i = 0; i < WORD; ++i, q += c.len) std::memcpy(out + q, &c, sizeof c);
                    t += WORD;
                    continue;
                }
            }
            const Coded c = coded[b];
            if (c.len == 0) {   // the ESC: the text ends here
                n = t;
                break;
            }
            std::memcpy(out + q, &c, sizeof c);
            q += c.len;
            ++t;
        }
    }
    put = q;
    return t;
}

// A control sequence found whole among the door's bytes, ESC [ to its final
// byte, goes at once, as it would at its final byte had it been held, where
// its ESC and bracket would have gone.  Returns its length, 0 when it is not
// whole there.
size_t send_whole_sequence(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out, size_t& put, size_t last) {
    if (n < 3 || in[1] != CSI_OPEN || last - put < 2) return 0;
    const size_t most = std::min(n, 2 + UTF8_HELD_BYTES + 1);
    size_t i = 2;
    while (i < most && is_inside(in[i])) ++i;
    if (i == most || !is_final(in[i])) return 0;
    uint8_t* o = out + put;
    o[0] = ASCII_ESC;
    o[1] = CSI_OPEN;
    size_t k = 2;
    k += in[i] == SGR_FINAL ? send_colours(u, in + 2, i - 2, o + k) : put_as_is(in + 2, i - 2, o + k);
    o[k++] = in[i];
    put += k;
    return i + 1;
}

}   // namespace

// Most of what the door sends is text that stays text, and colour sequences
// whole within the run: those are done here, the rest by utf8_send.  A byte
// is taken only while UTF8_MOST_OUT of the room are left before it.
size_t utf8_send_run(Utf8Line& u, bool glyphs, const uint8_t* in, size_t n, uint8_t* out, size_t room,
                     size_t* made) {
    size_t taken = 0, put = 0;
    *made = 0;
    if (room < UTF8_MOST_OUT || n == 0) return 0;
    const size_t last = room - UTF8_MOST_OUT;   // the most put may be before a byte
    if (glyphs) {
        // Every byte is a glyph once a sequence left unfinished is out.
        if (u.held_len != 0) put = utf8_send_glyph(u, in[taken++], out);
        u.output = Utf8Output::text;
        taken += send_text_run<true>(in + taken, n - taken, out, put, last);
        *made = put;
        return taken;
    }
    while (taken < n && put <= last) {
        if (u.output == Utf8Output::text) {
            taken += send_text_run<false>(in + taken, n - taken, out, put, last);
            if (taken == n || put > last) break;
            const size_t k = send_whole_sequence(u, in + taken, n - taken, out, put, last);
            taken += k;
            if (k > 0) continue;
        }
        if (u.output == Utf8Output::sequence) {
            size_t held = u.held_len;
            while (taken < n && held < UTF8_HELD_BYTES && is_inside(in[taken])) u.held[held++] = in[taken++];
            u.held_len = held;
            if (taken == n) break;
        }
        put += utf8_send(u, in[taken++], out + put);
    }
    *made = put;
    return taken;
}

size_t utf8_receive(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) receive(u, in[i], out, count);
    return count;
}
