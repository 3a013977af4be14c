// A saved OneLiner out to the network: one echomail message in a Type-2+
// packet in the tosser's directory.
#include "wall/wall_net.h"

#include <cstdio>
#include <cstring>

#include "door/door.h"
#include "platform/host.h"
#include "wall/wall.h"

namespace {

// A packet of one OneLiner is far smaller: the header, the message's
// header, its names and some 500 bytes of text.
constexpr size_t PACKET_SIZE = 2048;
// Names the tosser may be leaving in the directory at the same moment.
constexpr int NAME_ATTEMPTS = 64;

}   // namespace

size_t wall_net_packet(const HostNow& now, uint32_t serial, const char* author, const char* text,
                       uint8_t* out, size_t size) {
    const FtnDate date{now.year, now.month, now.day, now.hour, now.minute, now.second};
    FtnPacketHeader header{wall_net.address, wall_net.uplink, date, ""};
    std::memcpy(header.password, wall_net.password, sizeof header.password);
    char body[PACKET_SIZE];
    FtnEcho echo{wall_net.area, wall_net.address, serial, now.utc_offset_minutes, text, wall_net.origin};
    size_t body_len = ftn_compose_echo(echo, body, sizeof body);
    if (body_len == 0 || size < FTN_PACKET_HEADER + 2) return 0;
    FtnMessage m;
    std::snprintf(m.from, sizeof m.from, "%s", author);
    std::snprintf(m.to, sizeof m.to, "All");
    std::snprintf(m.subject, sizeof m.subject, "OneLiner");
    ftn_format_date(date, m.date);
    m.orig = wall_net.address;
    m.dest = wall_net.uplink;
    m.text = reinterpret_cast<const uint8_t*>(body);
    m.text_len = body_len;
    ftn_encode_packet_header(header, out);
    size_t n = ftn_encode_packed_message(m, out + FTN_PACKET_HEADER, size - FTN_PACKET_HEADER - 2);
    if (n == 0) return 0;
    n += FTN_PACKET_HEADER;
    out[n++] = 0;   // the packet's end: a message of type 0
    out[n++] = 0;
    return n;
}

// The serial comes from the clock in sixteenths of a second, which wraps
// only after eight years, and the packet takes the same eight digits as
// its name: a name still in the directory moves both on, so two saves in
// one moment (under the wall's lock, one after the other) differ.
void wall_net_post(const char* author, const char* text) {
    if (!wall_net.on) return;
    HostNow now;
    host_now(&now);
    uint32_t serial = static_cast<uint32_t>(now.sixteenths);
    uint8_t packet[PACKET_SIZE];
    HostDrop result = HOST_DROP_FAILED;
    const char* why = "the OneLiner does not fit in a packet";
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt, ++serial) {
        size_t len = wall_net_packet(now, serial, author, text, packet, sizeof packet);
        if (len == 0) break;
        char name[16];
        std::snprintf(name, sizeof name, "%08x.pkt", serial);
        result = host_file_drop(wall_net.outbound, name, packet, len);
        why = result == HOST_DROP_TAKEN ? "no free packet name" : host_file_error();
        if (result != HOST_DROP_TAKEN) break;
    }
    if (result == HOST_DROPPED) return;
    char what[DOOR_TEXT + WALL_NET_PATH + 80];
    std::snprintf(what, sizeof what, "The OneLiner of %s could not be sent to the network: no packet in %s",
                  author, wall_net.outbound);
    door_report_failure(what, why);
}
