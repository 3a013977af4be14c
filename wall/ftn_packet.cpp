// FTN addresses, packet headers and the two message headers: the packed
// message of a packet and the stored message of a *.MSG file.
#include "wall/ftn.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A decimal number 0-65535 at text[*i]; moves *i past it.
bool number(const char* text, size_t len, size_t* i, int* out) {
    long v = 0;
    size_t start = *i;
    while (*i < len && text[*i] >= '0' && text[*i] <= '9' && *i - start < 6)
        v = v * 10 + (text[(*i)++] - '0');
    if (*i == start || v > 0xFFFF) return false;
    *out = static_cast<int>(v);
    return true;
}

bool expect(const char* text, size_t len, size_t* i, char c) {
    if (*i >= len || text[*i] != c) return false;
    ++*i;
    return true;
}

// A NUL-terminated name of at most size bytes, the NUL included, at data;
// copied into out (size bytes).  Returns the bytes taken, 0 without a NUL.
size_t take_name(const uint8_t* data, size_t len, char* out, size_t size) {
    const void* nul = std::memchr(data, 0, len < size ? len : size);
    if (nul == nullptr) return 0;
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    std::memcpy(out, data, n);
    out[n] = '\0';
    return n + 1;
}

// A name cut to its field, the NUL after it.
size_t put_name(uint8_t* out, const char* name, size_t field) {
    size_t n = strnlen(name, field - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
    return n + 1;
}

// A fixed field read only up to its NUL: a writer may leave anything after it.
bool fixed_name(const uint8_t* data, char* out, size_t field) {
    return take_name(data, field, out, field) != 0;
}

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The offsets of the packet header (FTS-0001, with FSC-0048's fields at 34
// and beyond) and of the two message headers.
enum PacketField {
    P_ORIG_NODE = 0,
    P_DEST_NODE = 2,
    P_YEAR = 4,
    P_MONTH = 6,
    P_DAY = 8,
    P_HOUR = 10,
    P_MINUTE = 12,
    P_SECOND = 14,
    P_BAUD = 16,
    P_TYPE = 18,
    P_ORIG_NET = 20,
    P_DEST_NET = 22,
    P_PRODUCT_LOW = 24,
    P_REVISION_MAJOR = 25,
    P_PASSWORD = 26,
    P_QORIG_ZONE = 34,
    P_QDEST_ZONE = 36,
    P_AUX_NET = 38,
    P_CAPABILITY_COPY = 40,
    P_PRODUCT_HIGH = 42,
    P_REVISION_MINOR = 43,
    P_CAPABILITY = 44,
    P_ORIG_ZONE = 46,
    P_DEST_ZONE = 48,
    P_ORIG_POINT = 50,
    P_DEST_POINT = 52,
};
enum PackedField {
    M_TYPE = 0,
    M_ORIG_NODE = 2,
    M_DEST_NODE = 4,
    M_ORIG_NET = 6,
    M_DEST_NET = 8,
    M_ATTRIBUTES = 10,
    M_COST = 12,
    M_DATE = 14,
    M_NAMES = 34
};
enum StoredField {
    S_FROM = 0,
    S_TO = 36,
    S_SUBJECT = 72,
    S_DATE = 144,
    S_TIMES_READ = 164,
    S_DEST_NODE = 166,
    S_ORIG_NODE = 168,
    S_COST = 170,
    S_ORIG_NET = 172,
    S_DEST_NET = 174,
    S_DEST_ZONE = 176,
    S_ORIG_ZONE = 178,
    S_DEST_POINT = 180,
    S_ORIG_POINT = 182,
    S_REPLY_TO = 184,
    S_ATTRIBUTES = 186,
    S_NEXT_REPLY = 188
};

constexpr int CAPABILITY_2PLUS = 0x0001;
// FTSC's code for a program that has none of its own.
constexpr int PRODUCT_CODE = 0xFE;
constexpr int POINT_NET = 0xFFFF;

}   // namespace

bool operator==(const FtnAddress& a, const FtnAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool ftn_parse_address(const char* text, size_t len, FtnAddress* out) {
    FtnAddress a;
    size_t i = 0;
    if (!number(text, len, &i, &a.zone) || !expect(text, len, &i, ':') || !number(text, len, &i, &a.net) ||
        !expect(text, len, &i, '/') || !number(text, len, &i, &a.node))
        return false;
    if (i < len && text[i] == '.' && (++i, !number(text, len, &i, &a.point))) return false;
    if (i < len && text[i] != '@') return false;
    *out = a;
    return true;
}

int ftn_format_address(const FtnAddress& a, char* out) {
    if (a.point != 0)
        return std::snprintf(out, FTN_ADDRESS_TEXT, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
    return std::snprintf(out, FTN_ADDRESS_TEXT, "%d:%d/%d", a.zone, a.net, a.node);
}

void ftn_format_date(const FtnDate& d, char* out) {
    int month = d.month >= 1 && d.month <= 12 ? d.month - 1 : 0;
    auto two = [](int v) { return static_cast<unsigned>(v < 0 ? 0 : v) % 100u; };
    char text[32];
    std::snprintf(text, sizeof text, "%02u %s %02u  %02u:%02u:%02u", two(d.day), MONTHS[month], two(d.year),
                  two(d.hour), two(d.minute), two(d.second));
    std::memcpy(out, text, FTN_DATE - 1);
    out[FTN_DATE - 1] = '\0';
}

// A point's packet names its boss's net in AuxNet and -1 in the origin
// net, so a Type-2 reader sees a packet from no node it would mistake.
void ftn_encode_packet_header(const FtnPacketHeader& h, uint8_t* out) {
    std::memset(out, 0, FTN_PACKET_HEADER);
    put16(out + P_ORIG_NODE, h.orig.node);
    put16(out + P_DEST_NODE, h.dest.node);
    put16(out + P_YEAR, h.date.year);
    put16(out + P_MONTH, h.date.month - 1);
    put16(out + P_DAY, h.date.day);
    put16(out + P_HOUR, h.date.hour);
    put16(out + P_MINUTE, h.date.minute);
    put16(out + P_SECOND, h.date.second);
    put16(out + P_TYPE, 2);
    put16(out + P_ORIG_NET, h.orig.point != 0 ? POINT_NET : h.orig.net);
    put16(out + P_DEST_NET, h.dest.net);
    out[P_PRODUCT_LOW] = PRODUCT_CODE;
    out[P_REVISION_MAJOR] = 2;
    std::memcpy(out + P_PASSWORD, h.password, strnlen(h.password, FTN_PASSWORD));
    put16(out + P_QORIG_ZONE, h.orig.zone);
    put16(out + P_QDEST_ZONE, h.dest.zone);
    put16(out + P_AUX_NET, h.orig.point != 0 ? h.orig.net : 0);
    // The capability word's copy is byte-swapped, so that a header whose
    // two agree was written for Type-2+.
    out[P_CAPABILITY_COPY] = 0;
    out[P_CAPABILITY_COPY + 1] = CAPABILITY_2PLUS;
    out[P_PRODUCT_HIGH] = 0;
    out[P_REVISION_MINOR] = 1;
    put16(out + P_CAPABILITY, CAPABILITY_2PLUS);
    put16(out + P_ORIG_ZONE, h.orig.zone);
    put16(out + P_DEST_ZONE, h.dest.zone);
    put16(out + P_ORIG_POINT, h.orig.point);
    put16(out + P_DEST_POINT, h.dest.point);
}

bool ftn_decode_packet_header(const uint8_t* data, size_t len, FtnPacketHeader* h) {
    if (len < FTN_PACKET_HEADER || get16(data + P_TYPE) != 2) return false;
    *h = FtnPacketHeader{};
    h->orig = {get16(data + P_QORIG_ZONE), get16(data + P_ORIG_NET), get16(data + P_ORIG_NODE), 0};
    h->dest = {get16(data + P_QDEST_ZONE), get16(data + P_DEST_NET), get16(data + P_DEST_NODE), 0};
    h->date = {get16(data + P_YEAR), get16(data + P_MONTH) + 1, get16(data + P_DAY),
               get16(data + P_HOUR), get16(data + P_MINUTE),    get16(data + P_SECOND)};
    std::memcpy(h->password, data + P_PASSWORD, FTN_PASSWORD);
    h->password[FTN_PASSWORD] = '\0';
    int capability = get16(data + P_CAPABILITY);
    int copy = data[P_CAPABILITY_COPY] << 8 | data[P_CAPABILITY_COPY + 1];
    if ((capability & CAPABILITY_2PLUS) && capability == copy) {
        h->orig.zone = get16(data + P_ORIG_ZONE);
        h->dest.zone = get16(data + P_DEST_ZONE);
        h->orig.point = get16(data + P_ORIG_POINT);
        h->dest.point = get16(data + P_DEST_POINT);
        if (h->orig.net == POINT_NET) h->orig.net = get16(data + P_AUX_NET);
    }
    return true;
}

size_t ftn_encode_packed_message(const FtnMessage& m, uint8_t* out, size_t size) {
    if (size < M_NAMES + FTN_TO + FTN_FROM + FTN_SUBJECT + m.text_len + 1) return 0;
    std::memset(out, 0, M_NAMES);
    put16(out + M_TYPE, 2);
    put16(out + M_ORIG_NODE, m.orig.node);
    put16(out + M_DEST_NODE, m.dest.node);
    put16(out + M_ORIG_NET, m.orig.net);
    put16(out + M_DEST_NET, m.dest.net);
    put16(out + M_ATTRIBUTES, m.attributes);
    std::memcpy(out + M_DATE, m.date, strnlen(m.date, FTN_DATE - 1));
    size_t n = M_NAMES;
    n += put_name(out + n, m.to, FTN_TO);
    n += put_name(out + n, m.from, FTN_FROM);
    n += put_name(out + n, m.subject, FTN_SUBJECT);
    std::memcpy(out + n, m.text, m.text_len);
    n += m.text_len;
    out[n++] = 0;
    return n;
}

size_t ftn_decode_packed_message(const uint8_t* data, size_t len, FtnMessage* m, bool* end) {
    *end = false;
    if (len >= 2 && get16(data) == 0) {
        *end = true;
        return 2;
    }
    if (len < M_NAMES || get16(data + M_TYPE) != 2) return 0;
    *m = FtnMessage{};
    m->orig = {0, get16(data + M_ORIG_NET), get16(data + M_ORIG_NODE), 0};
    m->dest = {0, get16(data + M_DEST_NET), get16(data + M_DEST_NODE), 0};
    m->attributes = get16(data + M_ATTRIBUTES);
    if (!fixed_name(data + M_DATE, m->date, FTN_DATE)) return 0;
    size_t n = M_NAMES;
    struct {
        char* field;
        size_t size;
    } names[] = {{m->to, FTN_TO}, {m->from, FTN_FROM}, {m->subject, FTN_SUBJECT}};
    for (auto& name : names) {
        size_t took = take_name(data + n, len - n, name.field, name.size);
        if (took == 0) return 0;
        n += took;
    }
    const void* nul = std::memchr(data + n, 0, len - n);
    if (nul == nullptr) return 0;
    m->text = data + n;
    m->text_len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - m->text);
    return n + m->text_len + 1;
}

FtnStored ftn_decode_stored_message(const uint8_t* data, size_t len, FtnMessage* m) {
    if (len < FTN_STORED_HEADER) return FtnStored::short_header;
    *m = FtnMessage{};
    if (!fixed_name(data + S_FROM, m->from, FTN_FROM) || !fixed_name(data + S_TO, m->to, FTN_TO) ||
        !fixed_name(data + S_SUBJECT, m->subject, FTN_SUBJECT) ||
        !fixed_name(data + S_DATE, m->date, FTN_DATE))
        return FtnStored::bad_name;
    m->orig = {get16(data + S_ORIG_ZONE), get16(data + S_ORIG_NET), get16(data + S_ORIG_NODE),
               get16(data + S_ORIG_POINT)};
    m->dest = {get16(data + S_DEST_ZONE), get16(data + S_DEST_NET), get16(data + S_DEST_NODE),
               get16(data + S_DEST_POINT)};
    m->attributes = get16(data + S_ATTRIBUTES);
    const uint8_t* text = data + FTN_STORED_HEADER;
    const void* nul = std::memchr(text, 0, len - FTN_STORED_HEADER);
    if (nul == nullptr) return FtnStored::no_terminator;
    m->text = text;
    m->text_len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
    return FtnStored::ok;
}

size_t ftn_encode_stored_message(const FtnMessage& m, uint8_t* out, size_t size) {
    if (size < FTN_STORED_HEADER + m.text_len + 1) return 0;
    std::memset(out, 0, FTN_STORED_HEADER);
    // The header is zeroed: each field keeps a NUL after its name.
    std::memcpy(out + S_FROM, m.from, strnlen(m.from, FTN_FROM - 1));
    std::memcpy(out + S_TO, m.to, strnlen(m.to, FTN_TO - 1));
    std::memcpy(out + S_SUBJECT, m.subject, strnlen(m.subject, FTN_SUBJECT - 1));
    std::memcpy(out + S_DATE, m.date, strnlen(m.date, FTN_DATE - 1));
    constexpr struct {
        int offset;
        int FtnAddress::*part;
        bool orig;
    } ADDRESS_FIELDS[] = {
        {S_ORIG_ZONE, &FtnAddress::zone, true},  {S_ORIG_NET, &FtnAddress::net, true},
        {S_ORIG_NODE, &FtnAddress::node, true},  {S_ORIG_POINT, &FtnAddress::point, true},
        {S_DEST_ZONE, &FtnAddress::zone, false}, {S_DEST_NET, &FtnAddress::net, false},
        {S_DEST_NODE, &FtnAddress::node, false}, {S_DEST_POINT, &FtnAddress::point, false},
    };
    for (const auto& f : ADDRESS_FIELDS) put16(out + f.offset, (f.orig ? m.orig : m.dest).*f.part);
    put16(out + S_ATTRIBUTES, m.attributes);
    std::memcpy(out + FTN_STORED_HEADER, m.text, m.text_len);
    out[FTN_STORED_HEADER + m.text_len] = 0;
    return FTN_STORED_HEADER + m.text_len + 1;
}
