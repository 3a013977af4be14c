// A saved OneLiner out to the network: one echomail message in a Type-2+
// packet in the tosser's directory.
#include "wall/wall_net.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door.h"
#include "platform/host.h"

namespace {

// A packet of one OneLiner is far smaller: the header, the message's
// header, its names and some 500 bytes of text.
constexpr size_t PACKET_SIZE = 2048;

// The packet of one OneLiner from this system's settings: returns its
// length, 0 when it does not fit.
size_t packet_of(const WallNet& net, const HostNow& now, uint32_t serial, const char* author,
                 const char* text, uint8_t* out, size_t size) {
    const FtnDate date{now.year, now.month, now.day, now.hour, now.minute, now.second};
    FtnPacketHeader header{net.address, net.uplink, date, ""};
    std::memcpy(header.password, net.password, sizeof header.password);
    char body[PACKET_SIZE];
    FtnEcho echo{net.area, net.address, serial, now.utc_offset_minutes, text, net.origin};
    size_t body_len = ftn_compose_echo(echo, body, sizeof body);
    if (body_len == 0 || size < FTN_PACKET_HEADER + 2) return 0;
    FtnMessage m;
    std::snprintf(m.from, sizeof m.from, "%s", author);
    std::snprintf(m.to, sizeof m.to, "All");
    std::snprintf(m.subject, sizeof m.subject, "OneLiner");
    ftn_format_date(date, m.date);
    m.orig = net.address;
    m.dest = net.uplink;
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

// skrivel.seq: "last" and the serial of the newest packet, then "kept" and
// how many packets waited in the door's directory for an outbound that could
// not take them when it was written (the directory itself says which wait).
// Read and written under the wall's lock only, in place and always of the
// same length: a save pays no second replacement for it.  A machine that
// stops may lose its last write; the serial then starts again from the
// clock, which has moved on.
constexpr const char* SERIAL_FILE = "skrivel.seq";

struct Outgoing {
    uint32_t last = 0;
    int kept = 0;
};

Outgoing read_outgoing() {
    Outgoing o;
    HostFile* f = host_file_open(SERIAL_FILE, "r");
    if (!f) return o;
    char line[64];
    while (host_file_gets(line, sizeof line, f)) {
        if (std::strncmp(line, "last ", 5) == 0)
            o.last = static_cast<uint32_t>(std::strtoul(line + 5, nullptr, 16));
        if (std::strncmp(line, "kept ", 5) == 0) o.kept = std::atoi(line + 5);
    }
    host_file_close(f);
    return o;
}

bool write_outgoing(const Outgoing& o) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "last %08x\nkept %06d\n", o.last, o.kept);
    return host_file_overwrite(SERIAL_FILE, text, static_cast<size_t>(n));
}

// The next serial: the clock in sixteenths of a second, or one past the last
// when the clock says less (a burst of saves, a clock stepped back), so no
// two packets of this system share one.
uint32_t next_serial(const Outgoing& o) {
    HostNow now;
    host_now(&now);
    uint32_t clock = static_cast<uint32_t>(now.sixteenths);
    uint32_t after = o.last + 1;
    return clock > after ? clock : after;
}

// A packet waiting in the door's directory: "skrivel.SERIAL.pkt".
void kept_name(uint32_t serial, char* name) { std::snprintf(name, 24, "skrivel.%08x.pkt", serial); }
bool kept_serial(const char* name, uint32_t* serial) {
    unsigned value = 0;
    char tail[8] = "";
    if (std::strlen(name) != 20 || std::sscanf(name, "skrivel.%8x%7s", &value, tail) != 2 ||
        std::strcmp(tail, ".pkt") != 0)
        return false;
    *serial = value;
    return true;
}

constexpr int KEPT_AT_ONCE = 64;
struct KeptList {
    uint32_t serials[KEPT_AT_ONCE];
    int n = 0;
};

bool note_kept(const char* name, void* context) {
    auto* list = static_cast<KeptList*>(context);
    uint32_t serial;
    if (kept_serial(name, &serial) && list->n < KEPT_AT_ONCE) list->serials[list->n++] = serial;
    return true;
}

// A file read whole into packet (PACKET_SIZE bytes); 0 when it cannot be.
size_t read_packet(const char* name, uint8_t* packet) {
    HostFile* f = host_file_open(name, "rb");
    if (!f) return 0;
    size_t len = host_file_read(packet, PACKET_SIZE, f);
    return host_file_close(f) ? len : 0;
}

// An outbound on another file system takes a kept packet as a copy: a save
// or import stopped before it removed the packet leaves the same bytes there
// under the packet's name.
bool sent_before(const char* outbound, const char* name, const char* final_name) {
    char path[WALL_NET_PATH + 24];
    std::snprintf(path, sizeof path, "%s/%s", outbound, final_name);
    uint8_t kept[PACKET_SIZE], there[PACKET_SIZE];
    size_t len = read_packet(name, kept);
    return len > 0 && read_packet(path, there) == len && std::memcmp(there, kept, len) == 0;
}

// One kept packet into the outbound under its own name; false with the
// reason recorded when it must wait longer.
bool send_kept(const char* outbound, uint32_t serial) {
    char name[24], final_name[16];
    kept_name(serial, name);
    std::snprintf(final_name, sizeof final_name, "%08x.pkt", serial);
    HostDrop moved = host_file_move(name, outbound, final_name);
    if (moved == HOST_DROP_TAKEN && sent_before(outbound, name, final_name)) return host_file_remove(name);
    return moved == HOST_DROPPED;
}

// The kept packets, oldest first, as far as the outbound takes them; how
// many were sent.  o->kept is what is left.  The door's directory, not the
// count in skrivel.seq, says which wait: a run stopped before it wrote the
// count leaves them all the same.
int send_all_kept(const char* outbound, Outgoing* o, const char** why) {
    int sent = 0;
    for (;;) {
        KeptList list;
        // Not knowing whether any wait, the new packet waits behind them.
        if (!host_dir_names(".", note_kept, &list)) {
            *why = host_file_error();
            o->kept = std::max(o->kept, 1);
            return sent;
        }
        std::sort(list.serials, list.serials + list.n);
        for (int i = 0; i < list.n; ++i) {
            if (!send_kept(outbound, list.serials[i])) {
                *why = host_file_error();
                o->kept = list.n - i;
                return sent;
            }
            ++sent;
        }
        if (list.n < KEPT_AT_ONCE) break;
    }
    o->kept = 0;
    return sent;
}

void tell_sent(const char* outbound, int sent) {
    if (sent == 0) return;
    char text[WALL_NET_PATH + 80];
    std::snprintf(text, sizeof text, "%d packet%s kept for the network now written to %s", sent,
                  sent == 1 ? "" : "s", outbound);
    door_report_note(text);
}

// The new packet into the outbound, or while it cannot take it (or kept
// packets still wait there) into the door's directory; the sysop learns of
// a packet kept, and of one lost.
void post_packet(const char* outbound, const char* author, const uint8_t* packet, size_t len, Outgoing* o,
                 const char* why) {
    char name[24];
    std::snprintf(name, sizeof name, "%08x.pkt", o->last);
    if (o->kept == 0) {
        if (host_file_drop(outbound, name, packet, len) == HOST_DROPPED) return;
        why = host_file_error();
    }
    char reason[WALL_NET_PATH + 160];
    std::snprintf(reason, sizeof reason, "%s", why);
    char what[DOOR_TEXT + WALL_NET_PATH + 120];
    kept_name(o->last, name);
    if (host_file_drop(".", name, packet, len) == HOST_DROPPED) {
        ++o->kept;
        std::snprintf(
            what, sizeof what,
            "The OneLiner of %s could not be sent to %s yet: its packet waits in the door's directory "
            "for the next save or import",
            author, outbound);
    } else {
        std::snprintf(what, sizeof what,
                      "The OneLiner of %s could not be sent to the network: no packet in %s", author,
                      outbound);
    }
    door_report_failure(what, reason);
}

}   // namespace

// Under the wall's lock, so the serial is taken by one save at a time.  The
// kept packets go first, and while any still waits the new one waits
// behind it: the network gets them in the order they were saved.
void wall_net_post(const WallNet& net, const char* author, const char* text) {
    if (!net.on) return;
    Outgoing o = read_outgoing();
    const char* why = "";
    tell_sent(net.outbound, send_all_kept(net.outbound, &o, &why));
    HostNow now;
    host_now(&now);
    o.last = next_serial(o);
    uint8_t packet[PACKET_SIZE];
    size_t len = packet_of(net, now, o.last, author, text, packet, sizeof packet);
    char what[DOOR_TEXT + WALL_NET_PATH + 80];
    if (len > 0) {
        post_packet(net.outbound, author, packet, len, &o, why);
    } else {
        std::snprintf(what, sizeof what, "The OneLiner of %s could not be sent to the network", author);
        door_report_failure(what, "it does not fit in a packet");
    }
    if (!write_outgoing(o)) {
        std::snprintf(what, sizeof what, "The serial of the packets could not be kept in %s", SERIAL_FILE);
        door_report_failure(what, host_file_error());
    }
}

void wall_net_send_kept(const WallNet& net) {
    if (!net.on) return;
    Outgoing o = read_outgoing();
    const int kept_before = o.kept;
    const char* why = "";
    int sent = send_all_kept(net.outbound, &o, &why);
    tell_sent(net.outbound, sent);
    if (o.kept > 0) {
        char what[WALL_NET_PATH + 80];
        std::snprintf(what, sizeof what, "Packets kept for the network could not yet be written to %s",
                      net.outbound);
        door_report_failure(what, why);
    }
    if (sent > 0 || o.kept != kept_before) write_outgoing(o);
}
