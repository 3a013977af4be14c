// Packets read back and *.MSG files written, with the door's own layout of
// their fields (wall/ftn_layout.h).
#include "tests/support/ftn_reader.h"

#include <cstring>

#include "wall/ftn_layout.h"

using namespace ftn_layout;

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
