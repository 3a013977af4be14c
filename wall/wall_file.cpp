// skrivel.dat's bytes and the wall they hold (wall_file.h).
#include "wall/wall_file.h"

#include <cstdio>
#include <cstring>

namespace {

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

// One fixed-width read from bytes[*at]: up to the line end, which it takes,
// but at most WALL_LINE - 1 characters (a CR LF is one).  false after the
// end.
bool read_line(const char* bytes, size_t len, size_t* at, char* line) {
    size_t n = 0;
    if (*at >= len) {
        line[0] = '\0';
        return false;
    }
    while (n < WALL_LINE - 1 && *at < len) {
        char c = bytes[(*at)++];
        if (c == '\r' && *at < len && bytes[*at] == '\n') c = bytes[(*at)++];
        if (c == '\n') break;
        line[n++] = c;
    }
    line[n] = '\0';
    return true;
}

// The wall as a save sees it: how many OneLiners it holds, and the slot of
// the oldest, which the next OneLiner replaces once the wall is full.
struct Layout {
    int count;
    int oldest;
};

Layout layout(const WallFile& wall) {
    char h1 = wall.header[0];
    char h2 = h1 ? wall.header[1] : '\0';
    if (h1 >= '0' && h1 <= '8') return {h1 - '0', 0};
    if (h1 == '9' && h2 >= '0' && h2 <= '8') return {WALL_SLOTS, h2 - '0'};
    return {wall.lines > 1 ? wall.lines - 1 : 0, 0};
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

// One OneLiner more, as a save adds it: while filling it takes the next
// slot; once full it takes slot k, the oldest, and k moves on.  true when
// the wall was still filling, which the file shows.
bool add_one(WallFile* wall, const char* text) {
    Layout l = layout(*wall);
    const bool filling = l.count < WALL_SLOTS;
    std::snprintf(wall->slots[filling ? l.count : l.oldest], WALL_LINE, "%s", text);
    wall->header[0] = filling ? static_cast<char>('1' + l.count) : '9';
    wall->header[1] = filling ? '0' : static_cast<char>('0' + (l.oldest + 1) % WALL_SLOTS);
    wall->header[2] = '\0';
    wall->lines = (filling ? l.count + 1 : WALL_SLOTS) + 1;
    return filling;
}

}   // namespace

void wall_file_decode(const char* bytes, size_t len, WallFile* wall) {
    size_t at = 0;
    wall->lines = 0;
    if (read_line(bytes, len, &at, wall->header)) ++wall->lines;
    for (auto& slot : wall->slots)
        if (read_line(bytes, len, &at, slot)) ++wall->lines;
}

int wall_file_count(const WallFile& wall) { return layout(wall).count; }

int wall_file_newest_slot(const WallFile& wall, int n) {
    Layout l = layout(wall);
    return (l.oldest + l.count - n) % WALL_SLOTS;
}

bool wall_file_holds(const WallFile& wall, const char* text) {
    for (int n = 1; n <= wall_file_count(wall); ++n)
        if (std::strcmp(wall.slots[wall_file_newest_slot(wall, n)], text) == 0) return true;
    return false;
}

// Written while the wall was filling, the filling form, so a wall that has
// just become full has no line end after its last line; written when it was
// already full: "9", k and the nine slots, each with its line end.
size_t wall_file_add(WallFile* wall, const char* const* texts, int n, char* out, size_t size) {
    bool filling = layout(*wall).count < WALL_SLOTS;
    for (int i = 0; i < n; ++i) filling = add_one(wall, texts[i]);
    Out o{out, size};
    Layout l = layout(*wall);
    if (filling) {
        const char* lines[WALL_SLOTS];
        for (int i = 0; i < l.count; ++i) lines[i] = wall->slots[i];
        compose_filling(o, lines, l.count);
        return o.len;
    }
    o.add("9");
    o.add_char(static_cast<char>('0' + l.oldest));
    for (const auto& slot : wall->slots) {
        o.add("\n");
        o.add_text(slot);
    }
    o.add("\n");
    return o.len;
}

size_t wall_file_remove(const WallFile& wall, int n, char* out, size_t size) {
    const char* lines[WALL_SLOTS];
    int kept = 0;
    for (int i = wall_file_count(wall); i >= 1; --i)
        if (i != n) lines[kept++] = wall.slots[wall_file_newest_slot(wall, i)];
    Out o{out, size};
    compose_filling(o, lines, kept);
    return o.len;
}
