// import: the OneLiners of other systems, from the *.MSG area that the
// tosser fills, onto the wall.
//
// What has been taken is kept in skrivel.ids in the door's directory: the
// number of the last message read, so a run reads only the messages written
// since, and the MSGIDs of the last OneLiners taken, so a message tossed a
// second time (a re-scan, a dupe the tosser's dupe base missed, the same
// message from two uplinks) is not taken again under its new number.  The
// file is locked for the whole run: two runs at once (binkd may start one
// per session) take each message once.
#include "tool/tool.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_info.h"
#include "platform/host.h"
#include "wall/wall.h"
#include "wall/wall_net.h"

namespace {

constexpr const char* IDS_FILE = "skrivel.ids";
constexpr size_t IDS_KEPT = 1000;
// A OneLiner's message is a few hundred bytes; a file far larger is none.
constexpr size_t MESSAGE_LIMIT = 64 * 1024;

struct Taken {
    long last = 0;                  // the highest message number read
    std::vector<std::string> ids;   // oldest first
};

void read_taken(Taken* t) {
    HostFile* f = host_file_open(IDS_FILE, "r");
    if (!f) return;
    char line[FTN_MSGID + 8];
    if (host_file_gets(line, sizeof line, f) && std::strncmp(line, "last ", 5) == 0)
        t->last = std::strtol(line + 5, nullptr, 10);
    while (host_file_gets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        if (*line) t->ids.emplace_back(line);
    }
    host_file_close(f);
}

bool write_taken(const Taken& t) {
    std::string text = "last " + std::to_string(t.last) + "\n";
    size_t from = t.ids.size() > IDS_KEPT ? t.ids.size() - IDS_KEPT : 0;
    for (size_t i = from; i < t.ids.size(); ++i) text += t.ids[i] + "\n";
    return host_file_replace(IDS_FILE, text.data(), text.size());
}

bool seen(const Taken& t, const std::string& id) {
    return std::find(t.ids.begin(), t.ids.end(), id) != t.ids.end();
}

struct Area {
    std::vector<std::pair<long, std::string>> messages;   // number, name as on disk
    long highest = 0;
};

// N.msg, in any case of the name.
bool note_message(const char* name, void* context) {
    auto* area = static_cast<Area*>(context);
    size_t digits = std::strspn(name, "0123456789");
    if (digits == 0 || digits > 9 || strcasecmp(name + digits, ".msg") != 0) return true;
    long n = std::strtol(name, nullptr, 10);
    area->messages.emplace_back(n, name);
    area->highest = std::max(area->highest, n);
    return true;
}

// The key a message without a MSGID is remembered by: its author, date and
// text, as CRC-32.
std::string key_of(const FtnBody& body, const FtnMessage& m) {
    if (*body.msgid) return body.msgid;
    uint32_t crc = 0xFFFFFFFF;
    auto add = [&crc](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    };
    add(reinterpret_cast<const uint8_t*>(m.from), std::strlen(m.from));
    add(reinterpret_cast<const uint8_t*>(m.date), std::strlen(m.date));
    add(m.text, m.text_len);
    char key[24];
    std::snprintf(key, sizeof key, "no-msgid %08x", ~crc);
    return key;
}

struct Counts {
    int taken = 0, own = 0, seen = 0, other_area = 0, banned = 0, empty = 0, malformed = 0;
};

enum class Outcome { taken, skipped, failed };

constexpr const char* STORED_FAULTS[] = {"", "shorter than a message header", "a name field without its end",
                                         "no end to its text"};

Outcome take_message(const std::string& path, Taken* t, Counts* c) {
    HostFile* f = host_file_open(path.c_str(), "rb");
    std::vector<uint8_t> data(MESSAGE_LIMIT + 1);
    size_t len = f ? host_file_read(data.data(), data.size(), f) : 0;
    if (f) host_file_close(f);
    const char* fault = nullptr;
    FtnMessage m;
    if (!f) fault = host_file_error();
    else if (len > MESSAGE_LIMIT) fault = "too large for a message";
    else if (FtnStored s = ftn_decode_stored_message(data.data(), len, &m); s != FtnStored::ok)
        fault = STORED_FAULTS[static_cast<int>(s)];
    if (fault) {
        std::fprintf(stderr, "skrivel-wall: %s: skipped: %s\n", path.c_str(), fault);
        ++c->malformed;
        return Outcome::skipped;
    }
    FtnBody body;
    ftn_read_body(m.text, m.text_len, &body);
    std::string key = key_of(body, m);
    char author[DOOR_TEXT];
    ftn_to_cp437(body.charset, reinterpret_cast<const uint8_t*>(m.from), std::strlen(m.from), author,
                 sizeof author);
    int* skip = nullptr;
    if (*body.area && strcasecmp(body.area, wall_net.area) != 0) skip = &c->other_area;
    else if (body.has_address && body.address == wall_net.address) skip = &c->own;
    else if (seen(*t, key)) skip = &c->seen;
    else if (*body.line == '\0') skip = &c->empty;
    else if (wall_name_banned(author)) skip = &c->banned;
    if (skip) {
        ++*skip;
        return Outcome::skipped;
    }
    char system[FTN_ADDRESS_TEXT] = "address unknown";
    if (body.has_address) ftn_format_address(body.address, system);
    WallAdd added = wall_add(body.line, author, system);
    if (added == WALL_ADD_FAILED) return Outcome::failed;
    if (added == WALL_ADDED_UNLOGGED)
        std::fprintf(stderr, "skrivel-wall: %s: taken, but skrivel.log could not be written: %s\n",
                     path.c_str(), host_file_error());
    t->ids.push_back(key);
    ++c->taken;
    return Outcome::taken;
}

}   // namespace

int tool_import() {
    char error[WALL_NET_PATH + 120];
    if (!wall_net_read(error, sizeof error)) {
        std::fprintf(stderr, "skrivel-wall: %s\n", error);
        return TOOL_EXIT_FAILED;
    }
    if (!wall_net.on) {
        std::fprintf(stderr, "skrivel-wall: no skrivel.net here: import needs the network file\n");
        return TOOL_EXIT_FAILED;
    }
    int lock = host_file_lock(IDS_FILE);
    Taken t;
    read_taken(&t);
    Area area;
    if (!host_dir_names(wall_net.messages, note_message, &area)) {
        std::fprintf(stderr, "skrivel-wall: cannot read the messages directory %s: %s\n", wall_net.messages,
                     host_file_error());
        if (lock >= 0) host_file_unlock(lock);
        return TOOL_EXIT_FAILED;
    }
    // An area renumbered or emptied by its maintenance starts lower than
    // the last number read: every message is new to the numbers then, and
    // the MSGIDs alone tell what was taken.
    if (area.highest < t.last) t.last = 0;
    std::sort(area.messages.begin(), area.messages.end());
    Counts c;
    int status = TOOL_EXIT_OK;
    for (const auto& [number, name] : area.messages) {
        if (number <= t.last) continue;
        Outcome o = take_message(std::string(wall_net.messages) + "/" + name, &t, &c);
        if (o == Outcome::failed) {
            std::fprintf(stderr, "skrivel-wall: skrivel.dat could not be rewritten: %s; the rest waits\n",
                         host_file_error());
            status = TOOL_EXIT_FAILED;
            break;
        }
        t.last = number;
        // Remembered at once: a run stopped half way takes nothing twice.
        if (o == Outcome::taken && !write_taken(t)) break;
    }
    if (!write_taken(t)) {
        std::fprintf(stderr, "skrivel-wall: %s could not be written: %s\n", IDS_FILE, host_file_error());
        status = TOOL_EXIT_FAILED;
    }
    if (lock >= 0) host_file_unlock(lock);
    int skipped = c.own + c.seen + c.other_area + c.banned + c.empty + c.malformed;
    std::printf(
        "Took %d OneLiner%s, skipped %d (own %d, taken before %d, other area %d, banned %d, empty %d, "
        "malformed %d).\n",
        c.taken, c.taken == 1 ? "" : "s", skipped, c.own, c.seen, c.other_area, c.banned, c.empty,
        c.malformed);
    return status;
}
