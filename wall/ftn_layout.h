// ftn_layout.h - the byte layouts of FTS-0001's packet header (with
// FSC-0048's fields), packed message and stored message: each field's
// offset, and the little-endian numbers and NUL-ended names they hold.
// ftn_packet.cpp writes and reads the formats with these; nothing else of
// the program needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ftn_layout {

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A NUL-terminated name of at most size bytes, the NUL included, at data;
// copied into out (size bytes).  Returns the bytes taken, 0 without a NUL.
inline size_t take_name(const uint8_t* data, size_t len, char* out, size_t size) {
    const void* nul = std::memchr(data, 0, len < size ? len : size);
    if (nul == nullptr) return 0;
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    std::memcpy(out, data, n);
    out[n] = '\0';
    return n + 1;
}

// A fixed field read only up to its NUL: a writer may leave anything after it.
inline bool fixed_name(const uint8_t* data, char* out, size_t field) {
    return take_name(data, field, out, field) != 0;
}

// The offsets of the packet header (FTS-0001, with FSC-0048's fields at 34
// and beyond) and of the two message headers.
enum FtnPacketField {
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
enum FtnPackedField {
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
enum FtnStoredField {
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
constexpr int POINT_NET = 0xFFFF;   // the origin net of a point's packet

}   // namespace ftn_layout
