// DOS names on a case-sensitive file system.  A BBS configured under DOS
// names its directories in any case (C:\BBS\NODE1) and the door upper-cases
// what it is given, while the files on disk keep the case the BBS wrote.
#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only: DOS folds no other byte, and the
// locale the sysop's terminal runs in must not change which file is found.
bool same_ignoring_case(const char* a, const char* b, size_t b_len) {
    for (size_t i = 0; i < b_len; ++i) {
        if (a[i] == '\0' || ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return a[b_len] == '\0';
}

bool append(char* out, size_t size, size_t* len, const char* text, size_t n) {
    if (*len + n + 1 > size) return false;
    std::memcpy(out + *len, text, n);
    *len += n;
    out[*len] = '\0';
    return true;
}

// The name of `dir` (a resolved prefix, "" for the current directory) whose
// entry matches part without regard to case; of several, the first in byte
// order, so the choice does not depend on the order of the directory.
bool find_ignoring_case(const char* dir, const char* part, size_t part_len, char* found, size_t found_size) {
    DIR* d = opendir(dir[0] != '\0' ? dir : ".");
    if (d == nullptr) return false;
    bool any = false;
    while (const dirent* e = readdir(d)) {
        if (!same_ignoring_case(e->d_name, part, part_len)) continue;
        size_t n = std::strlen(e->d_name);
        if (n + 1 > found_size) continue;
        if (!any || std::strcmp(e->d_name, found) < 0) {
            std::memcpy(found, e->d_name, n + 1);
            any = true;
        }
    }
    closedir(d);
    return any;
}

}   // namespace

bool dos_resolve(const char* dos_name, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    size_t len = 0;
    const char* p = dos_name;
    bool rooted = false;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        p += 2;
        rooted = true;
    }
    if (is_separator(*p)) rooted = true;
    if (rooted && !append(out, size, &len, "/", 1)) return false;

    char found[256];
    while (*p != '\0') {
        while (is_separator(*p)) ++p;
        if (*p == '\0') break;
        const char* part = p;
        while (*p != '\0' && !is_separator(*p)) ++p;
        size_t part_len = static_cast<size_t>(p - part);

        size_t dir_len = len;
        if (len > 0 && out[len - 1] != '/' && !append(out, size, &len, "/", 1)) return false;
        size_t prefix_len = len;
        if (!append(out, size, &len, part, part_len)) return false;

        bool dots = (part_len == 1 && part[0] == '.') || (part_len == 2 && part[0] == '.' && part[1] == '.');
        struct stat st;
        if (dots || lstat(out, &st) == 0) continue;

        // No exact match: look in the directory for the same name in other case.
        char saved = out[dir_len];
        out[dir_len] = '\0';
        bool matched = find_ignoring_case(out, part, part_len, found, sizeof found);
        out[dir_len] = saved;
        len = prefix_len;
        out[len] = '\0';
        if (matched) {
            if (!append(out, size, &len, found, std::strlen(found))) return false;
        } else if (!append(out, size, &len, part, part_len)) {
            return false;
        }
    }
    // A trailing separator names a directory; keep it so the name still does.
    if (len > 0 && is_separator(dos_name[std::strlen(dos_name) - 1]) && out[len - 1] != '/' &&
        !append(out, size, &len, "/", 1))
        return false;
    return true;
}
