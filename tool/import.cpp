// import: the OneLiners of other systems, from the *.MSG area that the
// tosser fills, onto the wall; each message exactly once, whatever stops a
// run or runs beside it (import_memory.h says how).
//
// A run holds the wall's lock from its first look at the memory to its
// last write, so two runs (one after a mail session, one from cron) and the
// doors' saves take their turns.  It costs one replacement of the wall, one
// of the memory and one append to the log, however many messages it takes,
// and reads only the messages it has not passed before: the newest one it
// passed, read again, tells whether the tosser packed the area since (then
// every message is read once, and known by its key).
#include "tool/tool.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "door/door_info.h"
#include "platform/host.h"
#include "tool/import_memory.h"
#include "wall/wall.h"
#include "wall/wall_net.h"

namespace {

constexpr const char* IDS_FILE = "skrivel.ids";
// The new wall while a run has not yet put it in place; no save touches it.
constexpr const char* STAGED_WALL = "skrivel.dat.import";
// The memory covers at least this many messages, and never fewer than the
// area holds.
constexpr size_t IDS_KEPT = 1000;
// A OneLiner's message is a few hundred bytes; a file far larger is none.
constexpr size_t MESSAGE_LIMIT = 64 * 1024;
// A message still malformed when it has not been written for this long is
// no message the tosser is still writing.
constexpr int64_t HALF_WRITTEN_S = 10 * 60;
// A memory that is lost starts again from the newest messages.
constexpr size_t FRESH_START = 9;

struct Message {
    long number;
    std::string name;   // as on disk
};

// N.msg, in any case of the name.
bool note_message(const char* name, void* context) {
    auto* area = static_cast<std::vector<Message>*>(context);
    size_t digits = std::strspn(name, "0123456789");
    if (digits == 0 || digits > 9 || strcasecmp(name + digits, ".msg") != 0) return true;
    area->push_back({std::strtol(name, nullptr, 10), name});
    return true;
}

// The key a message is remembered by: its MSGID, or for one without, its
// author, date and text as CRC-32.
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

constexpr const char* STORED_FAULTS[] = {"", "shorter than a message header", "a name field without its end",
                                         "no end to its text"};

// One message as read: whole, with its key and body, or why it is not.
struct Read {
    std::string path;
    const char* fault = nullptr;
    std::string read_error;    // why a message that is there could not be read
    bool unreadable = false;   // the file is there, but could not be read
    std::string key;
    FtnMessage m;
    FtnBody body;
    std::vector<uint8_t> data;
};

// The same Read serves every message of a run: its buffer is made once.
void read_message(const std::string& dir, const Message& msg, Read* r) {
    r->path = dir + "/" + msg.name;
    r->fault = nullptr;
    r->read_error.clear();
    r->unreadable = false;
    r->key.clear();
    HostFile* f = host_file_open(r->path.c_str(), "rb");
    if (r->data.empty()) r->data.resize(MESSAGE_LIMIT + 1);
    size_t len = f ? host_file_read(r->data.data(), r->data.size(), f) : 0;
    if (!f || !host_file_close(f)) {
        r->read_error = host_file_error();
        r->fault = r->read_error.c_str();
        r->unreadable = host_file_exists(r->path.c_str());
    } else if (len > MESSAGE_LIMIT) r->fault = "too large for a message";
    else if (FtnStored s = ftn_decode_stored_message(r->data.data(), len, &r->m); s != FtnStored::ok)
        r->fault = STORED_FAULTS[static_cast<int>(s)];
    if (r->fault) return;
    ftn_read_body(r->m.text, r->m.text_len, &r->body);
    r->key = key_of(r->body, r->m);
}

struct Counts {
    int taken = 0, own = 0, seen = 0, other_area = 0, banned = 0, empty = 0, malformed = 0;
};

// Everything one run decides, and then does at once.
struct Run {
    ImportMemory memory;   // as read, then as it is to be written
    std::unordered_set<std::string> known;
    std::vector<ImportItem> items;   // the OneLiners to add, oldest first
    std::vector<std::string> passed;
    std::vector<long> retry;
    Counts counts;
    bool fresh = false;
    bool log = false;      // configuration line 6: the OneLiners taken are logged
    bool unread = false;   // a message could not be read: the next run reads it
};

bool own_message(const FtnBody& b, const FtnAddress& address) {
    return (b.has_msgid_address && b.msgid_address == address) ||
           (b.has_origin_address && b.origin_address == address);
}

// A whole message: taken, or skipped for its reason; its key is passed
// either way.  `wall` is the wall as it is on disk under the run's lock.
void decide(const WallNet& net, const WallFile& wall, const Read& r, bool may_take, Run* run) {
    Counts& c = run->counts;
    char author[DOOR_TEXT];
    ftn_to_cp437(r.body.charset, reinterpret_cast<const uint8_t*>(r.m.from), std::strlen(r.m.from), author,
                 sizeof author);
    int* skip = nullptr;
    if (*r.body.area && strcasecmp(r.body.area, net.area) != 0) skip = &c.other_area;
    else if (own_message(r.body, net.address)) skip = &c.own;
    else if (run->known.count(r.key) || !may_take || (run->fresh && wall_file_holds(wall, r.body.line)))
        skip = &c.seen;
    else if (*r.body.line == '\0') skip = &c.empty;
    else if (wall_name_banned(author)) skip = &c.banned;
    if (!run->known.count(r.key)) {
        run->known.insert(r.key);
        run->passed.push_back(r.key);
    }
    if (skip) {
        ++*skip;
        return;
    }
    char system[FTN_ADDRESS_TEXT] = "address unknown";
    if (r.body.has_msgid_address) ftn_format_address(r.body.msgid_address, system);
    else if (r.body.has_origin_address) ftn_format_address(r.body.origin_address, system);
    run->items.push_back({std::string(author) + " (" + system + ")", r.body.line, run->log});
    ++c.taken;
}

// A message that is not whole may be one the tosser is still writing: it is
// read again by the next run, until it has stood malformed for ten minutes.
// One that could not be read at all is read again whatever its age.
void half_written(const Read& r, const Message& msg, Run* run) {
    if (r.unreadable) {
        std::fprintf(stderr, "skrivel-wall: %s: could not be read, read again by the next import: %s\n",
                     r.path.c_str(), r.fault);
        run->retry.push_back(msg.number);
        run->unread = true;
        return;
    }
    int64_t age = host_file_age_s(r.path.c_str());
    if (age >= 0 && age < HALF_WRITTEN_S) {
        run->retry.push_back(msg.number);
        return;
    }
    std::fprintf(stderr, "skrivel-wall: %s: skipped: %s\n", r.path.c_str(), r.fault);
    ++run->counts.malformed;
}

// The messages of the area this run reads, oldest first.  When the newest
// message passed is still there under its number and key, only the ones
// after it and those to be read again; otherwise every one, and what was
// passed is known by the keys alone.
std::vector<Message> to_read(const char* messages, std::vector<Message>& area, ImportMemory* m) {
    auto at_last =
        std::find_if(area.begin(), area.end(), [&](const Message& x) { return x.number == m->last; });
    bool unchanged = false;
    if (!m->last_key.empty() && at_last != area.end()) {
        Read r;
        read_message(messages, *at_last, &r);
        unchanged = !r.fault && r.key == m->last_key;
    }
    auto later = area.begin();
    if (unchanged) {
        later = std::partition(area.begin(), area.end(), [&](const Message& x) {
            return x.number <= m->last &&
                   std::find(m->retry.begin(), m->retry.end(), x.number) == m->retry.end();
        });
    } else {
        m->last = 0;
        m->last_key.clear();
    }
    std::vector<Message> chosen(later, area.end());
    std::sort(chosen.begin(), chosen.end(),
              [](const Message& a, const Message& b) { return a.number < b.number; });
    return chosen;
}

void take_area(const WallNet& net, const WallFile& wall, std::vector<Message>& area, Run* run) {
    std::vector<Message> chosen = to_read(net.messages, area, &run->memory);
    // Afresh, only the newest messages may be taken; the rest are passed.
    size_t first_taken = run->fresh && chosen.size() > FRESH_START ? chosen.size() - FRESH_START : 0;
    Read r;
    for (size_t i = 0; i < chosen.size(); ++i) {
        read_message(net.messages, chosen[i], &r);
        if (r.fault) {
            half_written(r, chosen[i], run);
            continue;
        }
        decide(net, wall, r, i >= first_taken, run);
        if (chosen[i].number > run->memory.last) {
            run->memory.last = chosen[i].number;
            run->memory.last_key = r.key;
        }
    }
}

// The last run's OneLiners, where it was stopped before its wall was in
// place: added again, and logged unless the log has them already.
void recover(Run* run) {
    ImportPending& p = run->memory.pending;
    uint64_t staged = host_file_stamp(STAGED_WALL);
    if (staged != 0) host_file_remove(STAGED_WALL);
    if (p.staged == 0 || staged != p.staged) return;
    std::string records;
    std::vector<size_t> lengths;
    for (const ImportItem& item : p.items) {
        char record[WALL_LOG_RECORD];
        if (!item.logged) continue;
        lengths.push_back(wall_log_record(item.who.c_str(), item.text.c_str(), record, sizeof record));
        records.append(record, lengths.back());
    }
    int held = lengths.empty() ? 0
                               : wall_log_resume(p.log_offset, records.data(), lengths.data(),
                                                 static_cast<int>(lengths.size()));
    for (ImportItem item : p.items) {
        if (item.logged && held > 0) {
            item.logged = false;
            --held;
        }
        run->items.push_back(item);
    }
}

int fail(const char* what, const char* why) {
    std::fprintf(stderr, "skrivel-wall: %s: %s\n", what, why);
    return TOOL_EXIT_FAILED;
}

// Stage, remember, log, put in place: see import_memory.h.  `kept` is how
// many keys the memory keeps.
int commit(Run* run, size_t kept) {
    ImportMemory& m = run->memory;
    std::vector<const char*> texts;
    std::string records;
    for (const ImportItem& item : run->items) {
        texts.push_back(item.text.c_str());
        char record[WALL_LOG_RECORD];
        if (item.logged)
            records.append(record,
                           wall_log_record(item.who.c_str(), item.text.c_str(), record, sizeof record));
    }
    m.pending = ImportPending{};
    if (!texts.empty()) {
        if (!wall_stage(texts.data(), static_cast<int>(texts.size()), STAGED_WALL))
            return fail("skrivel.dat could not be rewritten", wall_error());
        m.pending.staged = host_file_stamp(STAGED_WALL);
        m.pending.log_offset = std::max<int64_t>(wall_log_size(), 0);
        m.pending.items = run->items;
    }
    m.retry = run->retry;
    m.keys.insert(m.keys.end(), run->passed.begin(), run->passed.end());
    if (!import_memory_write(IDS_FILE, m, kept)) {
        std::string why = host_file_error();
        host_file_remove(STAGED_WALL);
        return fail("skrivel.ids could not be written, so nothing was taken", why.c_str());
    }
    if (texts.empty()) return TOOL_EXIT_OK;
    int status = TOOL_EXIT_OK;
    if (!records.empty() && !wall_log_append(records.data(), records.size()))
        status = fail("taken, but skrivel.log could not be written", wall_error());
    if (!wall_commit(STAGED_WALL))
        return fail("skrivel.dat could not be rewritten; the next import adds what this one took",
                    wall_error());
    return status;
}

// Nothing new, nothing to read again, nothing left to finish: the memory
// stays as it is.
bool nothing_to_do(const Run& run, const ImportMemory& before) {
    return run.items.empty() && run.passed.empty() && run.retry == before.retry && !before.pending.staged &&
           run.memory.last == before.last && run.memory.last_key == before.last_key;
}

}   // namespace

int tool_import() {
    char error[WALL_NET_PATH + 120];
    if (!wall_net_read(error, sizeof error)) {
        std::fprintf(stderr, "skrivel-wall: %s\n", error);
        return TOOL_EXIT_FAILED;
    }
    const WallNet& net = wall_record.net;
    if (!net.on) {
        std::fprintf(stderr, "skrivel-wall: no skrivel.net here: import needs the network file\n");
        return TOOL_EXIT_FAILED;
    }
    std::vector<Message> area;
    if (!host_dir_names(net.messages, note_message, &area)) {
        std::fprintf(stderr, "skrivel-wall: cannot read the messages directory %s: %s\n", net.messages,
                     host_file_error());
        return TOOL_EXIT_FAILED;
    }
    int lock = wall_lock();
    if (lock < 0) return fail("skrivel.dat could not be locked", wall_error());
    Run run;
    run.fresh = !import_memory_read(IDS_FILE, &run.memory);
    run.log = wall_record.log_enabled;
    for (const std::string& key : run.memory.keys) run.known.insert(key);
    if (!wall_read() && host_file_exists("skrivel.dat")) {
        host_file_unlock(lock);
        return fail("skrivel.dat could not be read", wall_error());
    }
    const ImportMemory before = run.memory;
    recover(&run);
    take_area(net, wall_record.file, area, &run);
    int status = nothing_to_do(run, before) ? TOOL_EXIT_OK : commit(&run, std::max(IDS_KEPT, area.size()));
    if (run.unread) status = TOOL_EXIT_FAILED;
    wall_net_send_kept(net);
    host_file_unlock(lock);
    const Counts& c = run.counts;
    int skipped = c.own + c.seen + c.other_area + c.banned + c.empty + c.malformed;
    std::printf(
        "Took %d OneLiner%s, skipped %d (own %d, taken before %d, other area %d, banned %d, empty %d, "
        "malformed %d).\n",
        c.taken, c.taken == 1 ? "" : "s", skipped, c.own, c.seen, c.other_area, c.banned, c.empty,
        c.malformed);
    return status;
}
