// The wall data file skrivel.dat, its rewriting on save, and the log.
#include "wall/wall.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "door/door.h"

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
    // A stored line and its line end.  A line of 78 characters, which only a
    // hand-made file holds, is written as 77: whole, it would read back as
    // two lines and push the OneLiners after it past the header's count.
    void add_line(const char* text) {
        char line[WALL_LINE - 1];
        size_t n = strnlen(text, sizeof line - 1);
        std::memcpy(line, text, n);
        line[n] = '\0';
        add(line);
        add("\n");
    }
};

void read_wall(HostFile* f) {
    lines_read = 0;
    if (wall_read_line(f, wall_header, WALL_LINE)) ++lines_read;
    for (auto& slot : wall_slots) {
        if (wall_read_line(f, slot, WALL_LINE)) ++lines_read;
    }
}

// While filling: the new count, "0", the slots held and the new OneLiner
// last, with no line end after it.
void compose_filling(Out& out, int held) {
    out.add_char(static_cast<char>('1' + held));
    out.add("0\n");
    for (int i = 0; i < held; ++i) out.add_line(wall_slots[i]);
    out.add(wall_new_line);
}

// Once full: the new OneLiner takes slot k, the oldest, and k moves on.
void compose_full(Out& out, int k) {
    out.add("9");
    out.add_char(static_cast<char>('0' + (k + 1) % WALL_SLOTS));
    out.add("\n");
    for (int i = 0; i < WALL_SLOTS; ++i) out.add_line(i == k ? wall_new_line : wall_slots[i]);
}

void compose(Out& out) {
    char h1 = wall_header[0];
    char h2 = h1 ? wall_header[1] : '\0';
    if (h1 >= '0' && h1 <= '8') {
        compose_filling(out, h1 - '0');
    } else if (h1 == '9' && h2 >= '0' && h2 <= '8') {
        compose_full(out, h2 - '0');
    } else {
        // A header that is no valid state: keep every line the file holds.
        // Nine of them make a full wall whose ring starts again at slot 0.
        int held = lines_read > 1 ? lines_read - 1 : 0;
        if (held < WALL_SLOTS) {
            compose_filling(out, held);
        } else {
            compose_full(out, 0);
        }
    }
}

// The sysop learns what failed and why; `what` names the caller (%s).
void report_failure(const char* what) {
    char text[sizeof door_info.user_name + 80];
    std::snprintf(text, sizeof text, what, door_info.user_name);
    door_report_failure(text, host_file_error());
}

}  // namespace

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

bool wall_load() {
    HostFile* f = host_file_open(DATA_FILE, "r");
    if (!f) {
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
    read_wall(f);
    host_file_close(f);
    return false;
}

// The wall on disk may have changed since start-up (another node saved), so
// the save re-reads it under the lock and adds to what it finds; the new file
// replaces the old only once it is complete.  A OneLiner that is not on the
// wall is not in the log either.
void wall_save() {
    door_set_color(11, 0);
    door_puts("OneLiner Saved.");
    int lock = host_file_lock(DATA_FILE);
    HostFile* f = host_file_open(DATA_FILE, "r");
    if (f) {
        read_wall(f);
        host_file_close(f);
    }
    char data[WALL_SLOTS * (WALL_LINE + 1) + WALL_NEW_LIMIT + 4];
    Out out{data, sizeof data};
    compose(out);
    if (host_file_replace(DATA_FILE, out.data, out.len)) {
        wall_log();
    } else {
        report_failure("The OneLiner of %s could not be stored in skrivel.dat");
        wall_write_pieces(NOT_STORED, std::size(NOT_STORED));
    }
    if (lock >= 0) host_file_unlock(lock);
}

void wall_log() {
    if (!wall_log_enabled) return;
    char record[WALL_RULE_WIDTH + sizeof door_info.user_name + WALL_NEW_LIMIT + 20];
    Out out{record, sizeof record};
    for (int i = 0; i < WALL_RULE_WIDTH; ++i) out.add("-");
    out.add("\nOneLiner by: ");
    out.add(door_info.user_name);
    out.add("\n");
    out.add(wall_new_line);
    out.add("\n");
    if (!host_file_append(LOG_FILE, out.data, out.len))
        report_failure("The OneLiner of %s could not be logged in skrivel.log");
}
