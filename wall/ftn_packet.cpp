// FTN addresses, packet headers and the two message headers: the packed
// message of a packet and the stored message of a *.MSG file.
#include "wall/ftn.h"
#include "wall/ftn_layout.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace ftn_layout;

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

// A name cut to its field, the NUL after it.
size_t put_name(uint8_t* out, const char* name, size_t field) {
    size_t n = strnlen(name, field - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
    return n + 1;
}

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// FTSC's code for a program that has none of its own.
constexpr int PRODUCT_CODE = 0xFE;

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
