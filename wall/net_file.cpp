// skrivel.net: where the wall meets the FTN network.  Lines of "keyword
// value"; "#" begins a comment line.
#include "wall/wall_net.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "wall/wall.h"

namespace {

constexpr const char* NET_FILE = "skrivel.net";

bool take_area(const char* value, WallNet* n) {
    size_t len = std::strlen(value);
    if (len == 0 || len >= sizeof n->area || std::strpbrk(value, " \t")) return false;
    std::memcpy(n->area, value, len + 1);
    return true;
}
bool take_address(const char* value, FtnAddress* a) {
    return ftn_parse_address(value, std::strlen(value), a);
}
bool take_own(const char* value, WallNet* n) { return take_address(value, &n->address); }
bool take_uplink(const char* value, WallNet* n) { return take_address(value, &n->uplink); }
bool take_text(const char* value, char* out, size_t size) {
    size_t len = std::strlen(value);
    if (len == 0 || len >= size) return false;
    std::memcpy(out, value, len + 1);
    return true;
}
bool take_outbound(const char* value, WallNet* n) {
    return take_text(value, n->outbound, sizeof n->outbound);
}
bool take_messages(const char* value, WallNet* n) {
    return take_text(value, n->messages, sizeof n->messages);
}
bool take_origin(const char* value, WallNet* n) { return take_text(value, n->origin, sizeof n->origin); }
bool take_password(const char* value, WallNet* n) {
    return take_text(value, n->password, sizeof n->password) && !std::strpbrk(value, " \t");
}
// Words split at blanks, the first an absolute path: no shell ever reads it.
bool take_exec(const char* value, WallNet* n) {
    return value[0] == '/' && take_text(value, n->exec, sizeof n->exec);
}

struct Keyword {
    const char* name;
    bool (*take)(const char* value, WallNet* n);
    bool required;
    const char* wanted;   // what a good value is, for the message; never the value itself
};

constexpr Keyword KEYWORDS[] = {
    {"area", take_area, true, "an echo tag of up to 63 characters without blanks"},
    {"address", take_own, true, "an FTN address, zone:net/node[.point]"},
    {"uplink", take_uplink, true, "an FTN address, zone:net/node[.point]"},
    {"outbound", take_outbound, true, "a directory"},
    {"messages", take_messages, true, "a directory"},
    {"origin", take_origin, true, "a text of up to 79 characters"},
    {"password", take_password, false, "up to 8 characters without blanks"},
    {"exec", take_exec, false, "the absolute path of a program, and its arguments"},
};
constexpr size_t KEYWORD_COUNT = sizeof KEYWORDS / sizeof KEYWORDS[0];

char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r'))
        s[--n] = '\0';
    return s;
}

// "skrivel.net line N: " and what is wrong, the keyword named where it has one.
bool fail(char* error, size_t size, int line, const char* what, const char* word = "",
          const char* wanted = "") {
    int n = std::snprintf(error, size, "%s line %d: ", NET_FILE, line);
    if (n >= 0 && static_cast<size_t>(n) < size)
        std::snprintf(error + n, size - static_cast<size_t>(n), what, word, wanted);
    return false;
}

// The file's lines into wall_net.  Out of line: its record and line buffer
// are on the stack only while a network file is read, not below every file
// the wall opens after asking for this one.
[[gnu::noinline]] bool read_lines(HostFile* f, char* error, size_t size) {
    WallNet n;
    bool seen[KEYWORD_COUNT] = {};
    char buf[WALL_NET_PATH + 64];
    bool ok = true;
    for (int line = 1; ok && host_file_gets(buf, sizeof buf, f); ++line) {
        if (std::strchr(buf, '\n') == nullptr && !host_file_eof(f)) {
            ok = fail(error, size, line, "the line is too long");
            break;
        }
        char* text = trim(buf);
        if (*text == '\0' || *text == '#') continue;
        char* value = text + std::strcspn(text, " \t");
        if (*value) *value++ = '\0';
        value = trim(value);
        const Keyword* k = nullptr;
        for (const Keyword& each : KEYWORDS)
            if (strcasecmp(each.name, text) == 0) k = &each;
        if (!k) {
            ok = fail(error, size, line, "unknown keyword '%s'", text);
        } else if (seen[k - KEYWORDS]) {
            ok = fail(error, size, line, "%s is given twice", k->name);
        } else if (!k->take(value, &n)) {
            ok = fail(error, size, line, "%s needs %s", k->name, k->wanted);
        }
        if (k) seen[k - KEYWORDS] = true;
    }
    host_file_close(f);
    for (size_t i = 0; ok && i < KEYWORD_COUNT; ++i) {
        if (KEYWORDS[i].required && !seen[i]) {
            std::snprintf(error, size, "%s: %s is missing; it needs %s", NET_FILE, KEYWORDS[i].name,
                          KEYWORDS[i].wanted);
            ok = false;
        }
    }
    if (!ok) return false;
    n.on = true;
    wall_net = n;
    return true;
}

}   // namespace

bool wall_net_read(char* error, size_t size) {
    // Only a reading that succeeded fills the record, and it sets `on`: a
    // record without it is empty already, and its pages stay untouched.
    if (wall_net.on) wall_net = WallNet{};
    // Most walls have no network file: asking first looks for its name once.
    if (!host_file_exists(NET_FILE)) return true;
    HostFile* f = host_file_open(NET_FILE, "r");
    if (!f) {
        std::snprintf(error, size, "%s cannot be read: %s", NET_FILE, host_file_error());
        return false;
    }
    return read_lines(f, error, size);
}
