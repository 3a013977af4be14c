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

// Each byte's glyph as it goes on the line, in four bytes that one store
// puts: its UTF-8, then their count.  Made the first time a run is sent.
struct Coded {
    uint8_t bytes[CP437_UTF8_MAX];
    uint8_t len;
};
static_assert(sizeof(Coded) == 4);
Coded glyph_bytes[256];   // the door is one thread

const Coded* coded_glyphs() {
    if (glyph_bytes[0].len != 0) return glyph_bytes;
    for (int b = 0; b < 256; ++b) {
        char glyph[CP437_UTF8_MAX];
        const int len = cp437_utf8(static_cast<uint8_t>(b), glyph);
        std::memcpy(glyph_bytes[b].bytes, glyph, static_cast<size_t>(len));
        glyph_bytes[b].len = static_cast<uint8_t>(len);
    }
    return glyph_bytes;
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

// The door sends the same few colour sequences over and over: one of eight
// to sixteen bytes after ESC [, its final byte included, is worked out once
// for the intensity and colour before it and found again by its bytes.  One
// that begins with a reset, as all the door's own do, owes nothing to them.
// Two may share their first eight bytes and so their place, as 33;40 and
// 33;41 do: each place holds two, the one last worked out first.
constexpr size_t KNOWN_FIRST = WORD, KNOWN_MOST = 2 * WORD;
constexpr size_t KNOWN_PLACES = 32, KNOWN_WAYS = 2;
struct KnownSequence {
    uint64_t first, second;   // its bytes, as load_word reads them
    uint64_t second_mask;     // the bytes of second that are its own
    uint8_t len;              // 0 in a slot not yet used
    bool resets;
    bool bold_before, bold;
    int8_t fg_before, fg;
    uint8_t out_len;
    // What goes after ESC [: its parameters, brightened and with a colour
    // added, and its final byte.
    uint8_t out[KNOWN_MOST + 8];
};
KnownSequence known[KNOWN_PLACES][KNOWN_WAYS];

// A colour sequence whose first parameter is 0, empty or not.
bool begins_with_reset(const uint8_t* params, size_t len) {
    size_t i = 0;
    while (i < len && params[i] == '0') ++i;
    if (i < len && params[i] != ';') return false;
    return std::all_of(params, params + len, [](uint8_t b) { return is_digit(b) || b == ';'; });
}

KnownSequence* known_place(uint64_t first) {
    return known[(first * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(KNOWN_PLACES))];
}

// Whether k is the sequence of these bytes, worked out for this line.
bool is_known(const KnownSequence& k, const Utf8Line& u, uint64_t first, uint64_t second) {
    return k.len != 0 && k.first == first && ((k.second ^ second) & k.second_mask) == 0 &&
           (k.resets || (k.bold_before == u.bold && k.fg_before == u.fg));
}

// A sequence whole after its bracket, not known: worked out, and known from
// now on if it can be.  Returns the bytes taken, 0 when it is not whole.
size_t send_new_sequence(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* o, size_t& put,
                         KnownSequence* place, uint64_t first, uint64_t second) {
    const size_t most = std::min(n, 1 + UTF8_HELD_BYTES + 1);
    size_t i = 1;
    while (i < most && is_inside(in[i])) ++i;
    if (i == most || !is_final(in[i])) return 0;
    const bool bold_before = u.bold;
    const int8_t fg_before = u.fg;
    size_t made =
        in[i] == SGR_FINAL ? send_colours(u, in + 1, i - 1, o + 1) : put_as_is(in + 1, i - 1, o + 1);
    o[1 + made++] = in[i];
    u.output = Utf8Output::text;
    put += 1 + made;
    if (i >= KNOWN_FIRST && i <= KNOWN_MOST) {
        const size_t in_second = i - WORD;
        place[1] = place[0];
        KnownSequence& k = place[0];
        k = {.first = first,
             .second = second,
             .second_mask = in_second == WORD ? ~uint64_t{0} : (uint64_t{1} << (8 * in_second)) - 1,
             .len = static_cast<uint8_t>(i),
             .resets = in[i] == SGR_FINAL && begins_with_reset(in + 1, i - 1),
             .bold_before = bold_before,
             .bold = u.bold,
             .fg_before = fg_before,
             .fg = u.fg,
             .out_len = static_cast<uint8_t>(made),
             .out = {}};
        std::memcpy(k.out, o + 1, made);
    }
    return i + 1;
}

// At the bracket after an ESC: a sequence whole among the door's bytes goes
// at once, as it would at its final byte had it been held.  Returns the
// bytes taken, 0 when it is not whole there or the bracket finds no room.
inline size_t send_whole_sequence(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out, size_t& put,
                                  size_t last) {
    if (in[0] != CSI_OPEN || put + 1 > last) return 0;
    uint8_t* o = out + put;
    o[0] = CSI_OPEN;
    // The bytes after the bracket, as many as a known sequence has; where
    // fewer follow, zeros, which no sequence has.
    uint8_t window[KNOWN_MOST] = {};
    const uint8_t* after = in + 1;
    if (n <= KNOWN_MOST) after = static_cast<uint8_t*>(std::memcpy(window, in + 1, n - 1));
    const uint64_t first = load_word(after), second = load_word(after + WORD);
    KnownSequence* place = known_place(first);
    const KnownSequence* found = is_known(place[0], u, first, second)   ? &place[0]
                                 : is_known(place[1], u, first, second) ? &place[1]
                                                                        : nullptr;
    if (found == nullptr) return send_new_sequence(u, in, n, o, put, place, first, second);
    const KnownSequence& k = *found;
    std::memcpy(o + 1, k.out, sizeof k.out);
    put += 1 + k.out_len;
    u.bold = k.bold;
    u.fg = k.fg;
    u.output = Utf8Output::text;
    return 1 + k.len;
}

// Text into out from put, each byte while put <= last, and the sequences in
// it that are whole there; it ends at the ESC of one that is not (wall text
// has none).  ASCII goes eight bytes at a time, and so does a glyph
// repeated, as in a rule or a frame's edge.  Returns the bytes taken.
template <bool glyphs>
size_t send_text_run(Utf8Line& u, const uint8_t* in, size_t n, uint8_t* out, size_t& put, size_t last) {
    const Coded* coded = coded_glyphs();   // for plain text, of 80h-FFh alone
    size_t t = 0, q = put;
    while (t < n && q <= last) {
        // The bytes that may go before the room is looked at again: a byte
        // makes three at most, and so does a sequence, on the whole.
        const size_t end = t + std::min(n - t, (last - q) / CP437_UTF8_MAX + 1);
        while (t < end) {
            const uint8_t b = in[t];
            if (!glyphs && b < 0x80) {
                if (b == ASCII_ESC) {
                    out[q] = b;
                    size_t after = q + 1;
                    const size_t k =
                        t + 1 < n ? send_whole_sequence(u, in + t + 1, n - t - 1, out, after, last) : 0;
                    if (k == 0) {   // the text ends here
                        n = t;
                        break;
                    }
                    t += 1 + k;
                    q = after;
                    continue;
                }
                if (end - t < WORD) {
                    out[q++] = b;
                    ++t;
                    continue;
                }
                const size_t k = plain_lead(load_word(in + t));
                std::memcpy(out + q, in + t, WORD);   // the room holds UTF8_MOST_OUT
                t += k;
                q += k;
                continue;
            }
            if (end - t >= WORD && load_word(in + t) == b * EVERY_BYTE) {
                const Coded c = coded[b];
                for (size_t i = 0; i < WORD; ++i, q += c.len) std::memcpy(out + q, &c, sizeof c);
                t += WORD;
                continue;
            }
            const Coded c = coded[b];
            std::memcpy(out + q, &c, sizeof c);
            q += c.len;
            ++t;
        }
    }
    put = q;
    return t;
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
        taken += send_text_run<true>(u, in + taken, n - taken, out, put, last);
        *made = put;
        return taken;
    }
    while (taken < n && put <= last) {
        if (u.output == Utf8Output::text) {
            taken += send_text_run<false>(u, in + taken, n - taken, out, put, last);
            if (taken == n || put > last) break;
            put += send_text(u, in[taken++], out + put);   // the ESC
            continue;
        }
        if (u.output == Utf8Output::escape) {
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
