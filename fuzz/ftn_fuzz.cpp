// The FTN readers under any bytes: a *.MSG file read as import reads it, and
// the same bytes as a packet.  What comes out stays inside what went in, and
// the OneLiner taken is one a caller could have typed: at most 76 bytes, no
// control byte.
#include "tests/support/ftn_reader.h"
#include "wall/ftn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void check_line(const char* line, size_t size) {
    size_t n = strnlen(line, size);
    if (n == size) std::abort();
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<uint8_t>(line[i]);
        if (c < 0x20 || c == 0x7F) std::abort();
    }
}

void check_text(const FtnMessage& m, const uint8_t* data, size_t size) {
    if (m.text < data || m.text + m.text_len > data + size) std::abort();
    FtnBody body;
    ftn_read_body(m.text, m.text_len, &body);
    check_line(body.line, sizeof body.line);
    if (std::strlen(body.line) > 76) std::abort();
    if (strnlen(body.msgid, sizeof body.msgid) == sizeof body.msgid) std::abort();
    if (strnlen(body.area, sizeof body.area) == sizeof body.area) std::abort();
    char name[81];
    ftn_to_cp437(body.charset, reinterpret_cast<const uint8_t*>(m.from), std::strlen(m.from), name,
                 sizeof name);
    check_line(name, sizeof name);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FtnMessage m;
    if (ftn_decode_stored_message(data, size, &m) == FtnStored::ok) check_text(m, data, size);

    FtnPacketHeader h;
    if (ftn_decode_packet_header(data, size, &h)) {
        size_t at = FTN_PACKET_HEADER;
        bool end = false;
        while (!end && at < size) {
            size_t took = ftn_decode_packed_message(data + at, size - at, &m, &end);
            if (took == 0) break;
            if (took > size - at) std::abort();
            if (!end) check_text(m, data, size);
            at += took;
        }
    }
    for (FtnCharset charset : {FtnCharset::utf8, FtnCharset::latin1, FtnCharset::cp437}) {
        char out[77];
        if (ftn_to_cp437(charset, data, size, out, sizeof out) > 76) std::abort();
        check_line(out, sizeof out);
    }
    return 0;
}
