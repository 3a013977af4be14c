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

// Said on the line after "OneLiner Saved.", which the caller has already
// read when the new wall turns out not to be stored.
constexpr WallPiece NOT_STORED[] = {
    {12, 0, "\nSorry, Your OneLiner Could Not Be Stored!"},
};

// Why the wall could not be read or stored, for wall_error: a copy, as the
// file services' own text changes with the next call that fails.
constinit char (&failure)[128] = wall_record.failure;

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
    char rule[WALL_RULE_WIDTH + 1];
    std::memset(rule, '-', WALL_RULE_WIDTH);
    rule[WALL_RULE_WIDTH] = '\0';
    int n = std::snprintf(record, size, "%s\n%s%s\n%s\n", rule, who, name, text);
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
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
    const size_t len = wall_file_remove(wall_record.file, n, data, sizeof data);
    if (!host_file_replace(DATA_FILE, data, len)) {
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
    char data[WALL_FILE_SIZE];
    const size_t len = wall_file_add(&wall_record.file, &text, 1, data, sizeof data);
    if (host_file_replace(DATA_FILE, data, len)) return true;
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
    HostFile* f = host_file_open(DATA_FILE, "rb");
    if (!f) {
        note_failure(host_file_error());
        return false;
    }
    char bytes[WALL_FILE_READ];
    const size_t len = host_file_read(bytes, sizeof bytes, f);
    // A read that failed part way is no shorter wall, which a save would
    // write back without the lines it missed.
    if (!host_file_close(f)) {
        note_failure(host_file_error());
        return false;
    }
    wall_file_decode(bytes, len, &wall_record.file);
    return true;
}

const char* wall_error() { return failure; }

bool wall_load() {
    wall_unreadable = false;
    if (wall_read()) return false;
    wall_record.file = WallFile{};
    std::strcpy(wall_header, "00");
    wall_record.file.lines = 1;
    // Only where nothing has the name: a file that cannot be read, or
    // something that is no file, is never written over.  Nodes started
    // together on a new directory all find no wall, and one makes it: the
    // others read the one it made.
    HostFile* created = host_file_exists(DATA_FILE) ? nullptr : host_file_open(DATA_FILE, "wx");
    if (created) {
        host_file_write(created, "00", 2);
        host_file_close(created);
        return true;
    }
    // Where the door cannot make one, the wall is empty, as a new one.
    if (!host_file_exists(DATA_FILE)) return true;
    if (wall_read()) return false;
    wall_unreadable = true;
    report_failure("The wall skrivel.dat could not be read", failure);
    return false;
}

int wall_count() { return wall_file_count(wall_record.file); }

int wall_newest_slot(int n) { return wall_file_newest_slot(wall_record.file, n); }

// The wall on disk may have changed since start-up (another node saved), so
// the save re-reads it under the lock and adds to what it finds; the new file
// replaces the old only once it is complete.  A OneLiner that is not on the
// wall is not in the log either.  A lock that cannot be had at all (a file
// system without locks) does not stop the save; one that another save
// holds for too long does.
void wall_save(const char* text) {
    door_set_color(11, 0);
    door_puts("OneLiner Saved.");
    int lock = lock_wall(door_hear_ends);
    if (store_new_line(lock, text)) {
        door_note_saved();
        wall_log(text);
        wall_net_post(wall_record.net, door_info.user_name, text);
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
    char data[WALL_FILE_SIZE];
    const size_t len = wall_file_add(&wall_record.file, texts, n, data, sizeof data);
    if (host_file_stage(DATA_FILE, staged_name, data, len)) return true;
    note_failure(host_file_error());
    return false;
}

bool wall_commit(const char* staged_name) {
    if (host_file_commit(staged_name, DATA_FILE)) return true;
    note_failure(host_file_error());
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

void wall_log(const char* text) {
    if (wall_log_enabled && !append_log("OneLiner by: ", door_logged_name(), text))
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
