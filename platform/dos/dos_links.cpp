// Symbolic links, followed as the kernel follows them, but only those that
// belong to this process's effective user or to root.  In a door directory
// that belongs to the BBS's user, that user can make skrivel.dat a link to
// any file; the sysop's tool run as root must not then read that file into
// a web page or rewrite it with the wall.  Linux keeps the same rule for
// links in sticky directories such as /tmp.  The BBS's own links (a wall
// shared by the nodes) are the user's own and work as before.
#include "platform/dos/dos_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// As the kernel's own limit on the links of one lookup.
constexpr int MAX_LINKS = 40;

bool trusted(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

bool failed_with(int error) {
    errno = error;
    return dos_failed();
}

bool failed_because(int error, const char* why) {
    errno = error;
    return dos_failed(why);
}

// The first part of `rest` (up to a slash) into part; rest moves past it.
size_t take_part(const char*& rest, char* part, size_t size) {
    while (*rest == '/') ++rest;
    size_t n = std::strcspn(rest, "/");
    if (n >= size) n = size - 1;
    std::memcpy(part, rest, n);
    part[n] = '\0';
    rest += std::strcspn(rest, "/");
    while (*rest == '/') ++rest;
    return n;
}

// The resolved path so far, without links: "" is the current directory.
struct Resolved {
    char* out;
    size_t size;
    size_t len = 0;

    bool add(const char* part) {
        size_t need = len + (len > 0 && out[len - 1] != '/' ? 1 : 0) + std::strlen(part);
        if (need >= size) return false;
        if (len > 0 && out[len - 1] != '/') out[len++] = '/';
        std::memcpy(out + len, part, std::strlen(part) + 1);
        len = need;
        return true;
    }
    // Every part so far is a real directory, so ".." takes the last one off
    // unless there is none to take.
    bool up() {
        const char* last = std::strrchr(out, '/');
        const char* name = last ? last + 1 : out;
        if (len == 0 || std::strcmp(name, "..") == 0) return add("..");
        if (last == out) len = 1;
        else len = last ? static_cast<size_t>(last - out) : 0;
        out[len] = '\0';
        return true;
    }
};

// `r` ends in a link, added after `before` characters: the target goes in
// front of the parts still to look at (`p` in `rest`), and the link's own
// name goes, the target being read from the link's directory.  Out of line,
// so that a lookup that meets no link needs no room for a target.
[[gnu::noinline]] bool take_link(Resolved& r, size_t before, char (&rest)[PATH_MAX], const char*& p) {
    char target[PATH_MAX];
    ssize_t len = readlink(r.out, target, sizeof target - 1);
    if (len <= 0) return len == 0 ? failed_with(ENOENT) : dos_failed();
    const size_t n = static_cast<size_t>(len);
    const size_t left = std::strlen(p);
    if (n + 1 + left >= sizeof rest) return failed_with(ENAMETOOLONG);
    // The parts left move up behind the target, which goes in front.
    std::memmove(rest + n + (left ? 1 : 0), p, left + 1);
    if (left) rest[n] = '/';
    std::memcpy(rest, target, n);
    p = rest;
    r.len = before;
    r.out[r.len] = '\0';
    if (target[0] == '/') {
        r.len = 0;
        r.out[0] = '\0';
        r.add("/");
    }
    return true;
}

}   // namespace

bool dos_follow(const char* path, char* out, size_t size, bool* missing, struct stat* st) {
    // The parts still to look at; a link puts its target in front of them.
    char rest[PATH_MAX];
    if (std::strlen(path) >= sizeof rest || size == 0) return failed_with(ENAMETOOLONG);
    std::strcpy(rest, path);
    Resolved r{out, size};
    out[0] = '\0';
    if (rest[0] == '/') r.add("/");
    *missing = false;
    int links = 0;
    bool via_last_link = false;   // the parts left come from the target of the name's own link
    bool st_is_out = false;       // *st is what out names now
    const char* p = rest;
    while (*p != '\0') {
        char part[NAME_MAX + 1];
        size_t n = take_part(p, part, sizeof part);
        if (n == 0) break;
        bool last = *p == '\0';
        if (std::strcmp(part, ".") == 0) continue;
        if (std::strcmp(part, "..") == 0) {
            if (!r.up()) return failed_with(ENAMETOOLONG);
            st_is_out = false;
            continue;
        }
        size_t before = r.len;
        if (!r.add(part)) return failed_with(ENAMETOOLONG);
        if (lstat(out, st) != 0) {
            // A link whose target is missing stands for no file that may be
            // made: the share it points into may only be unmounted.
            if (errno == ENOENT && via_last_link) return failed_because(ENOENT, "the link points at nothing");
            if (errno != ENOENT || !last) return dos_failed();
            *missing = true;
            return true;
        }
        st_is_out = !S_ISLNK(st->st_mode);
        if (st_is_out) {
            if (!last && !S_ISDIR(st->st_mode)) return failed_with(ENOTDIR);
            continue;
        }
        if (!trusted(*st)) return failed_because(EACCES, "a link another user made is not followed");
        if (++links > MAX_LINKS) return failed_with(ELOOP);
        if (last) via_last_link = true;
        if (!take_link(r, before, rest, p)) return false;
    }
    // Nothing but "." parts: the current directory.
    if (r.len == 0 && !r.add(".")) return failed_with(ENAMETOOLONG);
    if (!st_is_out && lstat(out, st) != 0) return dos_failed();
    return true;
}
