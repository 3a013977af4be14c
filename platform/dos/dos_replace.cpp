// Replacing a file as a whole, and the lock that serialises the nodes of a
// multi-node BBS rewriting it.
//
// The lock is flock on the file itself, so no extra file appears beside the
// door's own.  Because host_file_replace renames a new file over the name,
// the file a waiting node has locked may no longer be the one the name
// stands for; host_file_lock therefore checks, once it holds the lock, that
// the name still refers to the locked file, and starts again if not.  A node
// that holds the lock while it replaces the file moves its lock onto the new
// file before the rename, so a node arriving just after the rename finds the
// new file locked too and waits for the whole save to end.
//
// Only a regular file, or a link to one, is replaced.  The new content is
// written under a name nobody can foresee, created exclusively, so no one
// can block a save by putting something there first; a saver that was killed
// before its rename leaves that file behind, and the next save, holding the
// lock, removes it once its process is gone.
#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr int MAX_LOCKS = 4;
int lock_fds[MAX_LOCKS] = {-1, -1, -1, -1};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock held on the file `target` stands for, or -1.
int held_lock(const struct stat& target) {
    for (int i = 0; i < MAX_LOCKS; ++i) {
        struct stat held;
        if (lock_fds[i] >= 0 && fstat(lock_fds[i], &held) == 0 && same_file(held, target)) return i;
    }
    return -1;
}

bool write_text(int fd, const char* data, size_t len) {
    char* text = new (std::nothrow) char[2 * len + 1];
    if (text == nullptr) {
        errno = ENOMEM;
        return false;
    }
    bool ok = dos_write_all(fd, text, dos_to_crlf(data, len, text));
    delete[] text;
    return ok;
}

// The directory part of path ("." for none) into dir; returns the name part.
const char* split_path(const char* path, char* dir, size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(dir, size, ".");
        return path;
    }
    int n = slash == path ? 1 : static_cast<int>(slash - path);
    std::snprintf(dir, size, "%.*s", n, path);
    return slash + 1;
}

// The rename is made durable too, where the file system allows.
void sync_directory_of(const char* path) {
    char dir[PATH_MAX];
    split_path(path, dir, sizeof dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A file without any write permission is read-only, as a DOS file with that
// attribute is: not even a superuser's door replaces it.
bool writable(const char* path, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return dos_failed("the file is read-only");
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 || dos_failed();
}

// The new content is written under "<name>.<pid>.<16 hex digits>": the
// random part makes the name one that nobody can foresee and block, the
// process id says whose file it is.
constexpr int TEMP_RANDOM_DIGITS = 16;
constexpr int TEMP_ATTEMPTS = 8;

int create_beside(const char* path, char* temp, size_t size) {
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            if (errno == EINTR) continue;
            dos_failed();
            return -1;
        }
        if (std::snprintf(temp, size, "%s.%ld.%0*llx", path, static_cast<long>(getpid()), TEMP_RANDOM_DIGITS,
                          static_cast<unsigned long long>(random)) >= static_cast<int>(size)) {
            dos_failed("name too long");
            return -1;
        }
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    dos_failed();
    return -1;
}

// The process id in a temporary name of `base`, or 0 when `entry` is none.
long temp_owner(const char* entry, const char* base) {
    size_t n = std::strlen(base);
    if (std::strncmp(entry, base, n) != 0 || entry[n] != '.') return 0;
    const char* p = entry + n + 1;
    char* end = nullptr;
    if (*p < '1' || *p > '9') return 0;
    long pid = std::strtol(p, &end, 10);
    if (*end != '.' || pid > INT_MAX) return 0;
    const char* digits = end + 1;
    bool random_part = std::strlen(digits) == TEMP_RANDOM_DIGITS &&
                       std::strspn(digits, "0123456789abcdef") == TEMP_RANDOM_DIGITS;
    return random_part ? pid : 0;
}

// A saver killed in the middle of a save leaves its temporary file behind.
// Called under the lock, where no live saver of this file writes one; a file
// whose process still runs is left alone all the same.
void remove_dead_savers_files(const char* path) {
    char dir[PATH_MAX];
    const char* base = split_path(path, dir, sizeof dir);
    DIR* d = opendir(dir);
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        long pid = temp_owner(e->d_name, base);
        if (pid == 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

}   // namespace

namespace {

// The file a replacement of dos_name puts its content in place of.
struct Target {
    char path[PATH_MAX];
    bool exists;
    struct stat old;
};

bool find_target(const char* dos_name, Target* t) {
    char named[PATH_MAX];
    if (!dos_resolve(dos_name, named, sizeof named)) return dos_failed("name too long");
    // Through a symbolic link the file it points at is replaced, not the
    // link; but only a regular file is, so that a link to a device never
    // turns the device into a file, and a link to nothing (a share not
    // mounted) is never replaced by a file of this node's own.
    bool missing = false;
    if (!dos_follow(named, t->path, sizeof t->path, &missing, &t->old)) return false;
    t->exists = !missing;
    if (t->exists) {
        if (!S_ISREG(t->old.st_mode)) return dos_failed("not a regular file");
        if (!writable(t->path, t->old)) return false;
    }
    return true;
}

// The new content in fd, on the disk, with the old file's permissions and,
// where this process may give it away, its owner.
bool fill(int fd, const Target& t, const char* data, size_t len) {
    bool ok = write_text(fd, data, len) && fsync(fd) == 0;
    if (ok && t.exists) ok = fchmod(fd, t.old.st_mode & 07777) == 0;
    // The file stays the BBS user's when the sysop's tool replaces it as
    // root, or no door could save again.  A user who may not give files
    // away keeps the new one, with the old one's permissions.
    if (ok && t.exists && (t.old.st_uid != geteuid() || t.old.st_gid != getegid()) &&
        fchown(fd, t.old.st_uid, t.old.st_gid) != 0 && errno != EPERM)
        ok = false;
    return ok || dos_failed();
}

// The filled file at `from`, open as fd, renamed over the target.  A lock
// this process holds on the target moves onto the new file first, so a node
// arriving just after the rename finds the new file locked too.  fd is
// closed or kept as the lock.
bool put_in_place(int fd, const char* from, const Target& t) {
    int lock = t.exists ? held_lock(t.old) : -1;
    bool ok = lock < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok) ok = rename(from, t.path) == 0;
    if (!ok) {
        dos_failed();
        close(fd);
        return false;
    }
    sync_directory_of(t.path);
    if (lock >= 0) {
        close(lock_fds[lock]);
        lock_fds[lock] = fd;
    } else {
        close(fd);
    }
    return true;
}

}   // namespace

bool host_file_replace(const char* dos_name, const char* data, size_t len) {
    Target t;
    if (!find_target(dos_name, &t)) return false;
    if (t.exists && held_lock(t.old) >= 0) remove_dead_savers_files(t.path);
    char temp[PATH_MAX];
    int fd = create_beside(t.path, temp, sizeof temp);
    if (fd < 0) return false;
    if (!fill(fd, t, data, len)) {
        close(fd);
        unlink(temp);
        return false;
    }
    if (put_in_place(fd, temp, t)) return true;
    unlink(temp);
    return false;
}

bool host_file_stage(const char* dos_name, const char* staged_name, const char* data, size_t len) {
    Target t;
    char staged[PATH_MAX];
    if (!find_target(dos_name, &t)) return false;
    if (!dos_resolve(staged_name, staged, sizeof staged)) return dos_failed("name too long");
    unlink(staged);
    int fd = open(staged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return dos_failed();
    bool ok = fill(fd, t, data, len);
    if (close(fd) != 0 && ok) ok = dos_failed();
    if (!ok) unlink(staged);
    return ok;
}

bool host_file_commit(const char* staged_name, const char* dos_name) {
    Target t;
    char staged[PATH_MAX];
    if (!find_target(dos_name, &t)) return false;
    if (!dos_resolve(staged_name, staged, sizeof staged)) return dos_failed("name too long");
    int fd = dos_open_regular(staged, O_RDONLY);
    return fd >= 0 && put_in_place(fd, staged, t);
}

int host_file_lock(const char* dos_name, int wait_ms) {
    char path[PATH_MAX];
    int slot = 0;
    while (slot < MAX_LOCKS && lock_fds[slot] >= 0) ++slot;
    if (slot == MAX_LOCKS || !dos_resolve(dos_name, path, sizeof path)) {
        dos_failed(slot == MAX_LOCKS ? "too many locks" : "name too long");
        return -1;
    }
    for (;;) {
        // Some file systems lock only what is open for writing; a read-only
        // file is still locked through a descriptor for reading.
        int fd = dos_open_regular(path, O_RDWR | O_CREAT, 0666);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = dos_open_regular(path, O_RDONLY);
        if (fd < 0) return -1;
        struct stat locked, named;
        if (!dos_lock_wait(fd, wait_ms)) {
            bool busy = errno == EWOULDBLOCK;
            if (!busy) dos_failed();
            close(fd);
            return busy ? HOST_FILE_BUSY : -1;
        }
        if (fstat(fd, &locked) != 0) {
            dos_failed();
            close(fd);
            return -1;
        }
        if (stat(path, &named) == 0 && same_file(locked, named)) {
            lock_fds[slot] = fd;
            return slot;
        }
        // Replaced while this node waited: the saver that replaced it holds
        // the new file's lock, and the wait goes on there, in its queue.
        close(fd);
    }
}

uint64_t host_file_stamp(const char* dos_name) {
    char path[PATH_MAX];
    struct stat st;
    if (!dos_resolve(dos_name, path, sizeof path) || stat(path, &st) != 0) return 0;
    uint64_t stamp = static_cast<uint64_t>(st.st_ino) * 0x9E3779B97F4A7C15u;
    stamp ^=
        static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    stamp ^= static_cast<uint64_t>(st.st_size) << 40;
    return stamp | 1;
}

void host_file_unlock(int handle) {
    if (handle < 0 || handle >= MAX_LOCKS || lock_fds[handle] < 0) return;
    close(lock_fds[handle]);
    lock_fds[handle] = -1;
}
