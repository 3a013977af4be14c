// The telnet rules of a socket line under any bytes from the peer, read in
// pieces of any size.  The first byte gives the size of the reads.  A
// finding is more keys than bytes read, a wire past its end, or keys that,
// sent back through the codec and read by a fresh one, come out otherwise.
#include "platform/posix/telnet.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check_wire(const TelnetLine& t) {
    if (t.wire_start + t.wire_len > TELNET_WIRE_BYTES) std::abort();
}

// The keys as the door would send them, then read as the peer's would be.
// A CR is left out: its NUL or LF is the sender's to add.
void check_round_trip(const std::vector<uint8_t>& keys) {
    if (std::find(keys.begin(), keys.end(), 13) != keys.end()) return;
    auto sender = std::make_unique<TelnetLine>();
    auto reader = std::make_unique<TelnetLine>();
    std::vector<uint8_t> back(keys.size());
    size_t got = 0;
    for (size_t sent = 0; sent < keys.size();) {
        sent += telnet_send(*sender, keys.data() + sent, keys.size() - sent);
        check_wire(*sender);
        std::vector<uint8_t> out(sender->wire_len);
        size_t n = telnet_receive(*reader, sender->wire + sender->wire_start, sender->wire_len, out.data());
        if (got + n > back.size()) std::abort();
        std::copy(out.begin(), out.begin() + static_cast<long>(n), back.begin() + static_cast<long>(got));
        got += n;
        telnet_sent(*sender, sender->wire_len);
    }
    if (got != keys.size() || !std::equal(keys.begin(), keys.end(), back.begin())) std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto line = std::make_unique<TelnetLine>();
    telnet_start(*line);
    const size_t piece = data[0] % 64 + 1;
    std::vector<uint8_t> keys;
    uint8_t out[64];
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        const size_t got = telnet_receive(*line, data + at, n, out);
        if (got > n) std::abort();
        keys.insert(keys.end(), out, out + got);
        check_wire(*line);
        // The socket takes some of the answers now and then.
        if (data[at] & 1) telnet_sent(*line, line->wire_len / 2 + 1);
    }
    check_round_trip(keys);
    return 0;
}
