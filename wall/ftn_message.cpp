// An echomail message's text: the lines the door writes around a OneLiner,
// and what import reads out of another system's message.
#include "wall/ftn.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace {

// The origin line, its leading blank included, is at most 79 characters.
constexpr size_t ORIGIN_LINE = 79;

struct Out {
    char* data;
    size_t size;
    size_t len = 0;
    bool full = false;
    void add(const char* text, size_t n) {
        if (len + n > size) {
            full = true;
            return;
        }
        std::memcpy(data + len, text, n);
        len += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
};

// A line of the text: from p up to the next CR (or LF: a text file that went
// through a Unix tool), without it.
struct Line {
    const uint8_t* p;
    size_t len;
    bool starts(const char* prefix) const {
        size_t n = std::strlen(prefix);
        return len >= n && std::memcmp(p, prefix, n) == 0;
    }
    const char* chars() const { return reinterpret_cast<const char*>(p); }
};

size_t line_end(const uint8_t* text, size_t len, size_t from) {
    while (from < len && text[from] != '\r' && text[from] != '\n') ++from;
    return from;
}

void copy_field(const Line& line, size_t skip, char* out, size_t size) {
    size_t n = line.len - skip;
    while (n > 0 && line.p[skip] == ' ') {
        ++skip;
        --n;
    }
    if (n > size - 1) n = size - 1;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = line.p[skip + i];
        out[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    out[n] = '\0';
}

// FTS-5003's identifiers that import reads; any other is taken as code page
// 437, as a message without the kludge is.
constexpr struct {
    const char* name;
    FtnCharset charset;
} CHARSETS[] = {
    {"UTF-8", FtnCharset::utf8},     {"CP437", FtnCharset::cp437}, {"IBMPC", FtnCharset::cp437},
    {"LATIN-1", FtnCharset::latin1}, {"ASCII", FtnCharset::cp437},
};

FtnCharset charset_of(const Line& kludge) {
    char name[16];
    copy_field(kludge,
               std::strlen("\x01"
                           "CHRS:"),
               name, sizeof name);
    char* blank = std::strchr(name, ' ');
    if (blank) *blank = '\0';
    for (const auto& c : CHARSETS)
        if (strcasecmp(name, c.name) == 0) return c.charset;
    return FtnCharset::cp437;
}

// The address in a MSGID's value: its first word.
bool msgid_address(const char* msgid, FtnAddress* out) {
    const char* blank = std::strchr(msgid, ' ');
    return ftn_parse_address(msgid, blank ? static_cast<size_t>(blank - msgid) : std::strlen(msgid), out);
}

// The address in parentheses at the end of an origin line.
bool origin_address(const Line& line, FtnAddress* out) {
    size_t end = line.len;
    while (end > 0 && line.p[end - 1] == ' ') --end;
    if (end == 0 || line.p[end - 1] != ')') return false;
    size_t open = end - 1;
    while (open > 0 && line.p[open - 1] != '(') --open;
    if (open == 0) return false;
    return ftn_parse_address(line.chars() + open, end - 1 - open, out);
}

bool blank_line(const Line& line) {
    for (size_t i = 0; i < line.len; ++i)
        if (line.p[i] != ' ' && line.p[i] != '\t') return false;
    return true;
}

// One character of UTF-8 at text[*i]; moves *i past it.  A byte that starts
// no valid sequence is one character of its own, with no glyph.
char32_t utf8_char(const uint8_t* text, size_t len, size_t* i) {
    uint8_t b = text[(*i)++];
    if (b < 0x80) return b;
    int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (more < 0 || b >= 0xF5) return 0xFFFD;
    char32_t c = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (*i >= len || (text[*i] & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (text[(*i)++] & 0x3F);
    }
    static constexpr char32_t LEAST[] = {0, 0x80, 0x800, 0x10000};
    if (c < LEAST[more] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0xFFFD;
    return c;
}

// The byte the PC draws for a character: ASCII as itself, the rest from
// the code page's glyphs, "?" for what it has none of.
int cp437_of(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    int b = cp437_byte(c);
    return b >= 0 ? b : '?';
}

}   // namespace

size_t ftn_to_cp437(FtnCharset charset, const uint8_t* text, size_t len, char* out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < len && n + 1 < size;) {
        int b = charset == FtnCharset::utf8     ? cp437_of(utf8_char(text, len, &i))
                : charset == FtnCharset::latin1 ? cp437_of(text[i++])
                                                : text[i++];
        if (b < 0x20 || b == 0x7F) continue;
        out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
    return n;
}

size_t ftn_compose_echo(const FtnEcho& e, char* out, size_t size) {
    char address[FTN_ADDRESS_TEXT];
    ftn_format_address(e.address, address);
    char kludges[FTN_AREA + 160];
    int offset = e.utc_offset < 0 ? -e.utc_offset : e.utc_offset;
    std::snprintf(kludges, sizeof kludges,
                  "AREA:%s\r\x01MSGID: %s %08x\r\x01"
                  "CHRS: CP437 2\r\x01TZUTC: %s%02d%02d\r\x01PID: %s\r",
                  e.area, address, e.serial, e.utc_offset < 0 ? "-" : "", offset / 60 % 100, offset % 60,
                  FTN_PRODUCT);
    // The origin's text gives way to the address, which a reader needs.
    char origin[ORIGIN_LINE + 2];
    size_t room = ORIGIN_LINE - std::strlen(" * Origin:  ()") - std::strlen(address);
    std::snprintf(origin, sizeof origin, " * Origin: %.*s (%s)\r", static_cast<int>(room), e.origin, address);
    Out o{out, size};
    o.add(kludges);
    o.add(e.text);
    o.add("\r--- ");
    o.add(FTN_PRODUCT);
    o.add("\r");
    o.add(origin);
    return o.full ? 0 : o.len;
}

void ftn_read_body(const uint8_t* text, size_t len, FtnBody* body) {
    *body = FtnBody{};
    bool have_line = false;
    Line first{nullptr, 0};
    for (size_t at = 0; at < len;) {
        size_t end = line_end(text, len, at);
        Line line{text + at, end - at};
        bool first_line = at == 0;
        at = end < len ? end + 1 : end;
        if (first_line && line.starts("AREA:")) {
            copy_field(line, 5, body->area, sizeof body->area);
        } else if (line.starts("\x01")) {
            // The kludges, before the text or after it.
            if (line.starts("\x01MSGID:")) {
                copy_field(line, 7, body->msgid, sizeof body->msgid);
                body->has_msgid_address = msgid_address(body->msgid, &body->msgid_address);
            } else if (line.starts("\x01"
                                   "CHRS:")) {
                body->charset = charset_of(line);
            }
        } else if (!have_line) {
            first = line;
            have_line = true;
        } else if (line.starts(" * Origin:")) {
            body->has_origin_address = origin_address(line, &body->origin_address);
        }
    }
    if (have_line && !blank_line(first))
        ftn_to_cp437(body->charset, first.p, first.len, body->line, sizeof body->line);
}
