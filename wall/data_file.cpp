// The wall data file skrivel.dat, its rewriting on save, and the log.
#include "wall/wall_internal.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "door/door.h"
#include "wall/wall_net.h"

char wall_header[WALL_LINE];
char wall_slots[WALL_SLOTS][WALL_LINE];
char wall_new_line[WALL_NEW_LIMIT];

namespace {

constexpr const char* DATA_FILE = "skrivel.dat";
constexpr const char* LOG_FILE = "skrivel.log";

// Said on the line after "OneLiner Saved.", which the caller has already
// read when the new wall turns out not to be stored.
constexpr WallPiece NOT_STORED[] = {
    {12, 0, "\nSorry, Your OneLiner Could Not Be Stored!"},
};

// Lines of the data file that the last reading found, header included; a
// header that makes no sense is repaired from them.
int lines_read = 0;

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

// Once full: the new OneLiner takes slot k, the oldest, and k moves on.
void compose_full(Out& out, int k) {
    out.add("9");
    out.add_char(static_cast<char>('0' + (k + 1) % WALL_SLOTS));
    for (int i = 0; i < WALL_SLOTS; ++i) {
        out.add("\n");
        out.add_text(i == k ? wall_new_line : wall_slots[i]);
    }
    out.add("\n");
}

void compose_save(Out& out) {
    Layout wall = layout();
    if (wall.count == WALL_SLOTS) {
        compose_full(out, wall.oldest);
        return;
    }
    const char* lines[WALL_SLOTS + 1];
    for (int i = 0; i < wall.count; ++i) lines[i] = wall_slots[i];
    lines[wall.count] = wall_new_line;
    compose_filling(out, lines, wall.count + 1);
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

// One record of three lines: the rule, who, and the OneLiner as typed,
// appended whole or not at all.
bool append_log(const char* who, const char* name, const char* text) {
    char record[WALL_RULE_WIDTH + sizeof door_info.user_name + WALL_LINE + 40];
    Out out{record, sizeof record};
    for (int i = 0; i < WALL_RULE_WIDTH; ++i) out.add("-");
    out.add("\n");
    out.add(who);
    out.add(name);
    out.add("\n");
    out.add(text);
    out.add("\n");
    return host_file_append(LOG_FILE, out.data, out.len);
}

// The rest of a removal, under the lock: the file as it is now, without
// OneLiner n.
WallRemoval remove_locked(int n) {
    HostFile* f = host_file_open(DATA_FILE, "r");
    if (!f) return WALL_REMOVE_NO_FILE;
    read_wall(f);
    host_file_close(f);
    if (n < 1 || n > wall_count()) return WALL_REMOVE_NO_SUCH;
    char removed[WALL_LINE];
    std::memcpy(removed, wall_slots[wall_newest_slot(n)], sizeof removed);
    char data[WALL_SLOTS * (WALL_LINE + 1) + 4];
    Out out{data, sizeof data};
    compose_removal(out, n);
    if (!host_file_replace(DATA_FILE, out.data, out.len)) return WALL_REMOVE_FAILED;
    if (wall_log_enabled) append_log("Removed by the sysop:", "", removed);
    return WALL_REMOVED;
}

// The wall as it is now on disk, with wall_new_line added.  Called under
// the lock.
bool store_new_line() {
    HostFile* f = host_file_open(DATA_FILE, "r");
    if (f) {
        read_wall(f);
        host_file_close(f);
    }
    char data[WALL_SLOTS * (WALL_LINE + 1) + WALL_NEW_LIMIT + 4];
    Out out{data, sizeof data};
    compose_save(out);
    return host_file_replace(DATA_FILE, out.data, out.len);
}

// The sysop learns what failed and why; `what` names the caller (%s).
void report_failure(const char* what) {
    char text[sizeof door_info.user_name + 80];
    std::snprintf(text, sizeof text, what, door_info.user_name);
    door_report_failure(text, host_file_error());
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
    if (!f) return false;
    read_wall(f);
    host_file_close(f);
    return true;
}

bool wall_load() {
    if (wall_read()) return false;
    // Only where nothing has the name: a file that cannot be read, or
    // something that is no file, is never written over.
    HostFile* created = host_file_open(DATA_FILE, "wx");
    if (created) {
        host_file_write(created, "00", 2);
        host_file_close(created);
    }
    std::strcpy(wall_header, "00");
    std::memset(wall_slots, 0, sizeof wall_slots);
    lines_read = 1;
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
// wall is not in the log either.
void wall_save() {
    door_set_color(11, 0);
    door_puts("OneLiner Saved.");
    int lock = host_file_lock(DATA_FILE);
    if (store_new_line()) {
        door_note_saved();
        wall_log();
        wall_net_post(door_info.user_name, wall_new_line);
    } else {
        report_failure("The OneLiner of %s could not be stored in skrivel.dat");
        wall_write_pieces(NOT_STORED, std::size(NOT_STORED));
    }
    if (lock >= 0) host_file_unlock(lock);
}

WallAdd wall_add(const char* text, const char* author, const char* system) {
    std::snprintf(wall_new_line, sizeof wall_new_line, "%s", text);
    int lock = host_file_lock(DATA_FILE);
    WallAdd result = store_new_line() ? WALL_ADDED : WALL_ADD_FAILED;
    if (result == WALL_ADDED && wall_log_enabled) {
        char who[sizeof door_info.user_name + FTN_ADDRESS_TEXT + 4];
        std::snprintf(who, sizeof who, "%s (%s)", author, system);
        if (!append_log("OneLiner by: ", who, wall_new_line)) result = WALL_ADDED_UNLOGGED;
    }
    if (lock >= 0) host_file_unlock(lock);
    return result;
}

void wall_log() {
    if (wall_log_enabled && !append_log("OneLiner by: ", door_info.user_name, wall_new_line))
        report_failure("The OneLiner of %s could not be logged in skrivel.log");
}

// The lock would create a missing file: a wall that is not there has
// nothing to remove.  A removal that cannot take the lock does not go on
// unlocked, as a caller's save must.
WallRemoval wall_remove(int n) {
    if (!host_file_exists(DATA_FILE)) return WALL_REMOVE_NO_FILE;
    int lock = host_file_lock(DATA_FILE);
    if (lock < 0) return WALL_REMOVE_FAILED;
    WallRemoval result = remove_locked(n);
    host_file_unlock(lock);
    return result;
}
