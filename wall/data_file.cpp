// The wall data file skrivel.dat, its rewriting on save, and the log.
#include "wall/wall_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "door/door.h"
#include "wall/wall_net.h"

namespace {

constexpr const char* DATA_FILE = "skrivel.dat";
constexpr const char* LOG_FILE = "skrivel.log";
// A data file as a save writes it: the header and nine lines, each with its
// line end.
constexpr size_t WALL_FILE_SIZE = WALL_SLOTS * (WALL_LINE + 1) + 4;

// Said on the line after "OneLiner Saved.", which the caller has already
// read when the new wall turns out not to be stored.
constexpr WallPiece NOT_STORED[] = {
    {12, 0, "\nSorry, Your OneLiner Could Not Be Stored!"},
};

// Lines of the data file that the last reading found, header included; a
// header that makes no sense is repaired from them.
int& lines_read = wall_record.lines_read;

// Why the wall could not be read or stored, for wall_error: a copy, as the
// file services' own text changes with the next call that fails.
char (&failure)[128] = wall_record.failure;

void note_failure(const char* why) { std::snprintf(failure, sizeof failure, "%s", why); }

// A save holds the lock for milliseconds, and the savers ahead of this one
// in the kernel's queue replace the file as they go.  A lock held while the
// file stays as it was for 10 seconds is a door stopped in the middle of its
// save, or a sysop's flock: no caller waits on it for ever, and the save
// fails as it would on a full disk.
constexpr int LOCK_STILL_TICKS = 182;   // 10 seconds of the BIOS clock
// How long one wait in the kernel lasts before the door looks up at the
// sysop's keys, the carrier and the time limit.
constexpr int LOCK_SLICE_MS = 100;
constexpr const char* LOCK_HELD = "another save held it locked for 10 seconds";

// Appends text to a bounded buffer; a full buffer drops the rest.
struct Out {
    char* data;
    size_t size;
    size_t len = 0;
    void add(const char* text) {
        while (*text && len + 1 < size) data[len++] = *text++;
        data[len] = '\0';
    }
    void add_char(char c) {
        char text[2] = {c, '\0'};
        add(text);
    }
    // A stored line.  One of 78 characters, which only a hand-made file
    // holds, is written as 77: whole, it would read back as two lines and
    // push the OneLiners after it past the header's count.
    void add_text(const char* text) {
        char line[WALL_LINE - 1];
        size_t n = strnlen(text, sizeof line - 1);
        std::memcpy(line, text, n);
        line[n] = '\0';
        add(line);
    }
};

void read_wall(HostFile* f) {
    lines_read = 0;
    if (wall_read_line(f, wall_header, WALL_LINE)) ++lines_read;
    for (auto& slot : wall_slots) {
        if (wall_read_line(f, slot, WALL_LINE)) ++lines_read;
    }
}

// The wall as a save sees it: how many OneLiners it holds, and the slot of
// the oldest, which the next OneLiner replaces once the wall is full.
struct Layout {
    int count;
    int oldest;
};

Layout layout() {
    char h1 = wall_header[0];
    char h2 = h1 ? wall_header[1] : '\0';
    if (h1 >= '0' && h1 <= '8') return {h1 - '0', 0};
    if (h1 == '9' && h2 >= '0' && h2 <= '8') return {WALL_SLOTS, h2 - '0'};
    // A header that is no valid state: every line the file holds counts.
    // Nine of them make a full wall whose ring starts again at slot 0.
    return {lines_read > 1 ? lines_read - 1 : 0, 0};
}

// While filling: the count, "0", the lines oldest first and no line end
// after the last; "00" alone when there are none.
void compose_filling(Out& out, const char* const* lines, int count) {
    out.add_char(static_cast<char>('0' + count));
    out.add("0");
    for (int i = 0; i < count; ++i) {
        out.add("\n");
        out.add_text(lines[i]);
    }
}

// The wall in memory with one OneLiner more, as a save makes it: while
// filling it takes the next slot; once full it takes slot k, the oldest,
// and k moves on.  true when the wall was still filling, which the file
// shows (below).
bool add_in_memory(const char* text) {
    Layout wall = layout();
    const bool filling = wall.count < WALL_SLOTS;
    std::snprintf(wall_slots[filling ? wall.count : wall.oldest], WALL_LINE, "%s", text);
    wall_header[0] = filling ? static_cast<char>('1' + wall.count) : '9';
    wall_header[1] = filling ? '0' : static_cast<char>('0' + (wall.oldest + 1) % WALL_SLOTS);
    wall_header[2] = '\0';
    lines_read = (filling ? wall.count + 1 : WALL_SLOTS) + 1;
    return filling;
}

// The wall in memory as the file holds it.  Written while the wall was
// filling: the count, "0" and the lines as above, so a wall that has just
// become full has no line end after its last line; written when it was
// already full: "9", k and the nine slots, each with its line end.
void compose_current(Out& out, bool filling) {
    Layout wall = layout();
    if (filling) {
        const char* lines[WALL_SLOTS];
        for (int i = 0; i < wall.count; ++i) lines[i] = wall_slots[i];
        compose_filling(out, lines, wall.count);
        return;
    }
    out.add("9");
    out.add_char(static_cast<char>('0' + wall.oldest));
    for (const auto& slot : wall_slots) {
        out.add("\n");
        out.add_text(slot);
    }
    out.add("\n");
}

// A wall missing OneLiner n is not full: the others, oldest first.
void compose_removal(Out& out, int n) {
    const char* lines[WALL_SLOTS];
    int kept = 0;
    for (int i = wall_count(); i >= 1; --i) {
        if (i != n) lines[kept++] = wall_slots[wall_newest_slot(i)];
    }
    compose_filling(out, lines, kept);
}

// The save's lock, waited for in the kernel's queue for as long as the wall
// keeps changing, with `between` run after each slice of the wait;
// HOST_FILE_BUSY once it has stood still for LOCK_STILL_TICKS.
int lock_wall(void (*between)()) {
    uint64_t stamp = host_file_stamp(DATA_FILE);
    uint16_t since = host_bios_ticks();
    for (;;) {
        int lock = host_file_lock(DATA_FILE, LOCK_SLICE_MS);
        if (lock != HOST_FILE_BUSY) return lock;
        if (uint64_t now = host_file_stamp(DATA_FILE); now != stamp) {
            stamp = now;
            since = host_bios_ticks();
        } else if (static_cast<uint16_t>(host_bios_ticks() - since) >= LOCK_STILL_TICKS) {
            return HOST_FILE_BUSY;
        }
        between();
    }
}

// The sysop's tool has no caller to hear: only a signal ends its wait.
void hear_signals() { host_wait(0); }

// The wall as it is on disk now.  A file that is there but cannot be read
// (no right to read it, no descriptor left, a link that is not followed)
// is an error, never an empty wall that a save would write over; only a
// missing file reads as nothing, leaving the wall in memory as it was.
bool read_current() { return wall_read() || !host_file_exists(DATA_FILE); }

// One record of three lines: the rule, who, and the OneLiner as typed.
size_t log_record(const char* who, const char* name, const char* text, char* record, size_t size) {
    Out out{record, size};
    for (int i = 0; i < WALL_RULE_WIDTH; ++i) out.add("-");
    out.add("\n");
    out.add(who);
    out.add(name);
    out.add("\n");
    out.add(text);
    out.add("\n");
    return out.len;
}

// Appended whole or not at all.
bool append_log(const char* who, const char* name, const char* text) {
    char record[WALL_LOG_RECORD];
    return host_file_append(LOG_FILE, record, log_record(who, name, text, record, sizeof record));
}

// The rest of a removal, under the lock: the file as it is now, without
// OneLiner n.
WallRemoval remove_locked(int n) {
    if (!read_current()) return WALL_REMOVE_FAILED;
    if (n < 1 || n > wall_count()) return WALL_REMOVE_NO_SUCH;
    char removed[WALL_LINE];
    std::memcpy(removed, wall_slots[wall_newest_slot(n)], sizeof removed);
    char data[WALL_FILE_SIZE];
    Out out{data, sizeof data};
    compose_removal(out, n);
    if (!host_file_replace(DATA_FILE, out.data, out.len)) {
        note_failure(host_file_error());
        return WALL_REMOVE_FAILED;
    }
    if (wall_log_enabled && !append_log("Removed by the sysop:", "", removed)) {
        note_failure(host_file_error());
        return WALL_REMOVED_NOT_LOGGED;
    }
    return WALL_REMOVED;
}

// The wall as it is now on disk, with `text` added; `lock` is what
// lock_wall gave.  A wall held locked too long, or one that is there but
// cannot be read, is not written; the reason is kept for wall_error.
bool store_new_line(int lock, const char* text) {
    if (lock == HOST_FILE_BUSY) {
        note_failure(LOCK_HELD);
        return false;
    }
    if (!read_current()) return false;
    const bool filling = add_in_memory(text);
    char data[WALL_FILE_SIZE];
    Out out{data, sizeof data};
    compose_current(out, filling);
    if (host_file_replace(DATA_FILE, out.data, out.len)) return true;
    note_failure(host_file_error());
    return false;
}

// The sysop learns what failed and why; `what` names the caller (%s).
void report_failure(const char* what, const char* why) {
    char text[sizeof door_info.user_name + 80];
    std::snprintf(text, sizeof text, what, door_logged_name());
    door_report_failure(text, why);
}

}   // namespace

bool wall_read_line(HostFile* f, char* buf, int size) {
    buf[0] = '\0';
    if (!f || !host_file_gets(buf, size, f)) {
        buf[0] = '\0';
        return false;
    }
    size_t len = std::strlen(buf);
    if (len > 0 && buf[len - 1] == '\n') buf[len - 1] = '\0';
    return true;
}

bool wall_read() {
    HostFile* f = host_file_open(DATA_FILE, "r");
    if (!f) {
        note_failure(host_file_error());
        return false;
    }
    read_wall(f);
    // A read that failed part way is no shorter wall, which a save would
    // write back without the lines it missed.
    if (host_file_close(f)) return true;
    note_failure(host_file_error());
    return false;
}

const char* wall_error() { return failure; }

bool wall_load() {
    wall_unreadable = false;
    if (wall_read()) return false;
    std::strcpy(wall_header, "00");
    std::memset(wall_slots, 0, sizeof wall_slots);
    lines_read = 1;
    // Only where nothing has the name: a file that cannot be read, or
    // something that is no file, is never written over.
    if (host_file_exists(DATA_FILE)) {
        wall_unreadable = true;
        report_failure("The wall skrivel.dat could not be read", failure);
        return false;
    }
    HostFile* created = host_file_open(DATA_FILE, "wx");
    if (created) {
        host_file_write(created, "00", 2);
        host_file_close(created);
    }
    return true;
}

int wall_count() { return layout().count; }

int wall_newest_slot(int n) {
    Layout wall = layout();
    return (wall.oldest + wall.count - n) % WALL_SLOTS;
}

// The wall on disk may have changed since start-up (another node saved), so
// the save re-reads it under the lock and adds to what it finds; the new file
// replaces the old only once it is complete.  A OneLiner that is not on the
// wall is not in the log either.  A lock that cannot be had at all (a file
// system without locks) does not stop the save; one that another save
// holds for too long does.
void wall_save() {
    door_set_color(11, 0);
    door_puts("OneLiner Saved.");
    int lock = lock_wall(door_hear_ends);
    if (store_new_line(lock, wall_new_line)) {
        door_note_saved();
        wall_log();
        wall_net_post(door_info.user_name, wall_new_line);
    } else {
        report_failure("The OneLiner of %s could not be stored in skrivel.dat", failure);
        wall_write_pieces(NOT_STORED, std::size(NOT_STORED));
    }
    if (lock >= 0) host_file_unlock(lock);
}

int wall_lock() {
    int lock = lock_wall(hear_signals);
    if (lock < 0) note_failure(lock == HOST_FILE_BUSY ? LOCK_HELD : host_file_error());
    return lock;
}

bool wall_stage(const char* const* texts, int n, const char* staged_name) {
    if (!read_current()) return false;
    bool filling = false;
    for (int i = 0; i < n; ++i) filling = add_in_memory(texts[i]);
    char data[WALL_FILE_SIZE];
    Out out{data, sizeof data};
    compose_current(out, filling);
    if (host_file_stage(DATA_FILE, staged_name, out.data, out.len)) return true;
    note_failure(host_file_error());
    return false;
}

bool wall_commit(const char* staged_name) {
    if (host_file_commit(staged_name, DATA_FILE)) return true;
    note_failure(host_file_error());
    return false;
}

bool wall_holds(const char* text) {
    for (int n = 1; n <= wall_count(); ++n)
        if (std::strcmp(wall_slots[wall_newest_slot(n)], text) == 0) return true;
    return false;
}

size_t wall_log_record(const char* who, const char* text, char* record, size_t size) {
    return log_record("OneLiner by: ", who, text, record, size);
}

int64_t wall_log_size() { return host_file_size(LOG_FILE); }

int wall_log_resume(int64_t offset, const char* records, const size_t* lengths, int n) {
    // The log is text: each line feed is a CR LF on the disk.
    auto on_disk = [](const char* text, size_t len) {
        return static_cast<int64_t>(len) + std::count(text, text + len, '\n');
    };
    int held = 0;
    for (; held < n && host_file_holds_at(LOG_FILE, offset, records, lengths[held]); ++held) {
        offset += on_disk(records, lengths[held]);
        records += lengths[held];
    }
    if (held == n) return held;
    const int64_t tail = host_file_size(LOG_FILE) - offset;
    if (tail <= 0 || tail >= on_disk(records, lengths[held])) return held;
    size_t piece = 0;
    while (on_disk(records, piece + 1) <= tail) ++piece;
    if (host_file_holds_at(LOG_FILE, offset, records, piece)) host_file_truncate(LOG_FILE, offset);
    return held;
}

bool wall_log_append(const char* records, size_t len) {
    if (host_file_append(LOG_FILE, records, len)) return true;
    note_failure(host_file_error());
    return false;
}

void wall_log() {
    if (wall_log_enabled && !append_log("OneLiner by: ", door_logged_name(), wall_new_line))
        report_failure("The OneLiner of %s could not be logged in skrivel.log", host_file_error());
}

// The lock would create a missing file: a wall that is not there has
// nothing to remove.  A removal that cannot take the lock does not go on
// unlocked, as a caller's save must.
WallRemoval wall_remove(int n) {
    if (!host_file_exists(DATA_FILE)) return WALL_REMOVE_NO_FILE;
    int lock = wall_lock();
    if (lock < 0) return WALL_REMOVE_FAILED;
    WallRemoval result = remove_locked(n);
    host_file_unlock(lock);
    return result;
}
