// A UTF-8 caller's line under any bytes: the door's on the way out, the
// caller's on the way in, each in pieces of any size.  The first byte gives
// the size of the pieces and where the door's bytes end.  A finding is more
// out of one byte than the line keeps room for, a line that is not valid
// UTF-8, more keys than bytes read and held, text without escape sequences that
// does not come back as it went, or the door's bytes handed over in pieces
// that make another line than one by one.
#include "platform/posix/utf8_line.h"
#include "tests/support/utf8_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> receive_in_pieces(const std::vector<uint8_t>& in, size_t piece) {
    Utf8Line line;
    std::vector<uint8_t> keys;
    std::vector<uint8_t> buffer;
    for (size_t at = 0; at < in.size(); at += piece) {
        const size_t n = std::min(piece, in.size() - at);
        const size_t room = n + utf8_held(line);
        buffer.assign(room + 1, 0xAA);
        const size_t got = utf8_receive(line, in.data() + at, n, buffer.data());
        if (got > room || buffer[room] != 0xAA) std::abort();
        keys.insert(keys.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    }
    return keys;
}

// The door's bytes as the UART model hands them over: a piece at a time,
// each into a room that may end before the piece does.
std::vector<uint8_t> send_in_pieces(const std::vector<uint8_t>& door, size_t piece) {
    Utf8Line line;
    std::vector<uint8_t> wire;
    std::vector<uint8_t> room(UTF8_MOST_OUT + piece);
    for (size_t at = 0; at < door.size(); at += piece) {
        const size_t n = std::min(piece, door.size() - at);
        for (size_t taken = 0; taken < n;) {
            size_t made = 0;
            taken += utf8_send_run(line, false, door.data() + at + taken, n - taken, room.data(), room.size(),
                                   &made);
            if (made > room.size()) std::abort();
            wire.insert(wire.end(), room.begin(), room.begin() + static_cast<long>(made));
        }
    }
    return wire;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 16 + 1;
    const size_t door_end = 1 + (size - 1) * (data[0] >> 4) / 15;
    const std::vector<uint8_t> door(data + 1, data + door_end);
    const std::vector<uint8_t> typed(data + door_end, data + size);

    Utf8Line line;
    std::vector<uint8_t> wire;
    uint8_t out[UTF8_MOST_OUT + 1];
    for (uint8_t b : door) {
        out[UTF8_MOST_OUT] = 0xAA;
        const size_t n = utf8_send(line, b, out);
        if (n > UTF8_MOST_OUT || out[UTF8_MOST_OUT] != 0xAA) std::abort();
        wire.insert(wire.end(), out, out + n);
    }
    if (!valid_utf8(wire.data(), wire.size())) std::abort();
    if (send_in_pieces(door, piece * piece) != wire) std::abort();   // runs short and long
    if (std::find(door.begin(), door.end(), 27) == door.end() && receive_in_pieces(wire, piece) != door)
        std::abort();

    receive_in_pieces(typed, piece);
    return 0;
}
