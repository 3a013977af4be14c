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
#include "platform/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/dos_names.h"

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

bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Text mode: every line feed goes out as CR LF.
bool write_text(int fd, const char* data, size_t len) {
    char chunk[1024];
    size_t used = 0;
    for (size_t i = 0; i < len; ++i) {
        if (used + 2 > sizeof chunk) {
            if (!write_all(fd, chunk, used)) return false;
            used = 0;
        }
        if (data[i] == '\n') chunk[used++] = '\r';
        chunk[used++] = data[i];
    }
    return write_all(fd, chunk, used);
}

// The rename is made durable too, where the file system allows.
void sync_directory_of(const char* path) {
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%s", path);
    char* slash = std::strrchr(dir, '/');
    if (slash == dir) {
        dir[1] = '\0';
    } else if (slash) {
        *slash = '\0';
    } else {
        std::strcpy(dir, ".");
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A file without any write permission is read-only, as a DOS file with that
// attribute is: not even a superuser's door replaces it.
bool writable(const char* path, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

int create_beside(const char* path, char* temp, size_t size) {
    if (std::snprintf(temp, size, "%s.%ld", path, static_cast<long>(getpid())) >= static_cast<int>(size)) {
        return -1;
    }
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left behind by an earlier door with this process id that died mid-save.
        unlink(temp);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    return fd;
}

}  // namespace

bool host_file_replace(const char* dos_name, const char* data, size_t len) {
    char named[PATH_MAX];
    if (!dos_resolve(dos_name, named, sizeof named)) return false;
    // Through a symbolic link the file it points at is replaced, not the link.
    char path[PATH_MAX];
    struct stat old;
    bool exists = stat(named, &old) == 0;
    if (exists) {
        if (!realpath(named, path) || !writable(path, old)) return false;
    } else {
        std::snprintf(path, sizeof path, "%s", named);
    }

    char temp[PATH_MAX];
    int fd = create_beside(path, temp, sizeof temp);
    if (fd < 0) return false;
    bool ok = write_text(fd, data, len) && fsync(fd) == 0;
    if (ok && exists) ok = fchmod(fd, old.st_mode & 07777) == 0;
    // The file stays the BBS user's when the sysop's tool replaces it as
    // root, or no door could save again.  A user who may not give files
    // away keeps the new one, with the old one's permissions.
    if (ok && exists && (old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        ok = false;
    int lock = exists ? held_lock(old) : -1;
    if (ok && lock >= 0) ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) {
        unlink(temp);
        close(fd);
        return false;
    }
    sync_directory_of(path);
    if (lock >= 0) {
        close(lock_fds[lock]);
        lock_fds[lock] = fd;
    } else {
        close(fd);
    }
    return true;
}

int host_file_lock(const char* dos_name) {
    char path[PATH_MAX];
    if (!dos_resolve(dos_name, path, sizeof path)) return -1;
    int slot = 0;
    while (slot < MAX_LOCKS && lock_fds[slot] >= 0) ++slot;
    if (slot == MAX_LOCKS) return -1;
    for (;;) {
        // Some file systems lock only what is open for writing; a read-only
        // file is still locked through a descriptor for reading.
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        int r;
        do {
            r = flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        struct stat locked, named;
        if (r != 0 || fstat(fd, &locked) != 0) {
            close(fd);
            return -1;
        }
        if (stat(path, &named) == 0 && same_file(locked, named)) {
            lock_fds[slot] = fd;
            return slot;
        }
        close(fd);   // replaced while we waited: lock the new file
    }
}

void host_file_unlock(int handle) {
    if (handle < 0 || handle >= MAX_LOCKS || lock_fds[handle] < 0) return;
    close(lock_fds[handle]);
    lock_fds[handle] = -1;
}
