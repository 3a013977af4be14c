// DOS names on a case-sensitive file system.  A BBS configured under DOS
// names its directories in any case (C:\BBS\NODE1) and the door upper-cases
// what it is given, while the files on disk keep the case the BBS wrote.
#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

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

// The names of the directory read last, for the lookups that follow: a
// start looks for several names that are missing in their own case (the
// network file, the ban list) in one directory.  They serve while the
// directory is the same one with the same times, and only when it last
// changed in a clock tick before the reading began, so that any change since
// has given it another time.
struct Listing {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    std::string names;   // each followed by a NUL
};
Listing listing;

// A directory this large is read again for each lookup rather than kept.
constexpr size_t LISTING_MAX = 64 * 1024;

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool listing_serves(const char* dir) {
    struct stat st;
    return listing.valid && stat(dir, &st) == 0 && st.st_dev == listing.dev && st.st_ino == listing.ino &&
           same(st.st_mtim, listing.mtime) && same(st.st_ctim, listing.ctime);
}

// Every name of the open directory fd, appended to listing.names; false
// when a read failed.  On Linux straight into a small buffer of its own:
// opendir would take 32 KB of the heap for the few names of a door
// directory.
bool read_names(int fd) {
#if defined(__linux__)
    alignas(dirent64) char entries[2048];
    ssize_t got;
    while ((got = getdents64(fd, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            listing.names.append(e->d_name, std::strlen(e->d_name) + 1);
            at += e->d_reclen;
        }
    }
    return got == 0;
#else
    DIR* d = fdopendir(dup(fd));
    if (d == nullptr) return false;
    errno = 0;
    while (const dirent* e = readdir(d)) listing.names.append(e->d_name, std::strlen(e->d_name) + 1);
    const bool read_all = errno == 0;
    closedir(d);
    return read_all;
#endif
}

bool read_listing(const char* dir) {
    listing.valid = false;
    listing.names.clear();
    // The clock the file times come from, as it stood at its last tick.
    timespec began;
    clock_gettime(CLOCK_REALTIME_COARSE, &began);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Kept only when read whole, and only for as long as the times hold.
    if (read_names(fd) && fstat(fd, &st) == 0) {
        listing.valid = before(st.st_mtim, began) && before(st.st_ctim, began);
        listing.dev = st.st_dev;
        listing.ino = st.st_ino;
        listing.mtime = st.st_mtim;
        listing.ctime = st.st_ctim;
    }
    close(fd);
    return true;
}

// The name of `dir` (a resolved prefix, "" for the current directory) whose
// entry matches part without regard to case; of several, the first in byte
// order, so the choice does not depend on the order of the directory.
bool find_ignoring_case(const char* dir, const char* part, size_t part_len, char* found, size_t found_size) {
    if (dir[0] == '\0') dir = ".";
    if (!listing_serves(dir) && !read_listing(dir)) return false;
    bool any = false;
    for (const char* name = listing.names.c_str(); name < listing.names.c_str() + listing.names.size();
         name += std::strlen(name) + 1) {
        if (!same_ignoring_case(name, part, part_len)) continue;
        size_t n = std::strlen(name);
        if (n + 1 > found_size) continue;
        if (!any || std::strcmp(name, found) < 0) {
            std::memcpy(found, name, n + 1);
            any = true;
        }
    }
    if (listing.names.size() > LISTING_MAX) listing = Listing{};
    return any;
}

}   // namespace

bool dos_resolve(const char* dos_name, char* out, size_t size, DosLastPart* last) {
    DosLastPart unused;
    if (last == nullptr) last = &unused;
    last->found = DosLastPart::unknown;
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
        last->found = DosLastPart::unknown;
        if (dots) continue;
        if (lstat(out, &last->st) == 0) {
            last->found = DosLastPart::there;
            continue;
        }
        const bool not_there = errno == ENOENT;

        // No exact match: look in the directory for the same name in other case.
        char saved = out[dir_len];
        out[dir_len] = '\0';
        bool matched = find_ignoring_case(out, part, part_len, found, sizeof found);
        out[dir_len] = saved;
        len = prefix_len;
        out[len] = '\0';
        if (matched) {
            if (!append(out, size, &len, found, std::strlen(found))) return false;
        } else {
            if (!append(out, size, &len, part, part_len)) return false;
            if (not_there) last->found = DosLastPart::absent;
        }
    }
    // A trailing separator names a directory; keep it so the name still does.
    if (len > 0 && is_separator(dos_name[std::strlen(dos_name) - 1])) {
        last->found = DosLastPart::unknown;
        if (out[len - 1] != '/' && !append(out, size, &len, "/", 1)) return false;
    }
    return true;
}
