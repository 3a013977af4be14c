// DOS file streams: names resolved as DOS would, and DOS text mode, in which
// CR LF ends a line on disk while the program sees a lone LF.  BBS software
// on this machine may write its drop files with either line end.
#include "platform/host.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

// The door's files are short and read once: a descriptor and one buffer,
// read(2) and write(2) straight, with none of a stdio stream's own look at
// the file.
constexpr size_t HOST_FILE_BUFFER = 4096;

struct HostFile {
    // The buffer is left as it is: only what a read puts there is used.
    HostFile(int descriptor, bool text_mode) : fd(descriptor), text(text_mode) {}
    int fd;
    bool text;
    bool failed = false;       // a read or write went wrong; reported again by host_file_close
    bool eof = false;          // a read found the end of the file
    size_t pos = 0, len = 0;   // what of buffer is read and not yet taken
    char buffer[HOST_FILE_BUFFER];
};

namespace {

struct OpenMode {
    const char* mode;
    int flags;
    bool text;
};

constexpr OpenMode OPEN_MODES[] = {
    {"r", O_RDONLY, true},
    {"rb", O_RDONLY, false},
    {"wx", O_WRONLY | O_CREAT | O_EXCL, true},
};

}   // namespace

bool dos_write_all(int fd, const void* data, size_t len) {
    const char* at = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd, at, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

size_t dos_to_crlf(const char* data, size_t len, char* out) {
    size_t used = 0;
    for (size_t i = 0; i < len; ++i) {
        if (data[i] == '\n') out[used++] = '\r';
        out[used++] = data[i];
    }
    return used;
}

int dos_open_regular(const char* path, int flags, mode_t mode) {
    char real[PATH_MAX];
    bool missing = false;
    struct stat st;
    if (!dos_follow(path, real, sizeof real, &missing, &st)) return -1;
    if (missing && (flags & O_CREAT) == 0) {
        errno = ENOENT;
        dos_failed();
        return -1;
    }
    if (!missing && !S_ISREG(st.st_mode)) {
        dos_failed("not a regular file");
        return -1;
    }
    // The links are followed already: one that appears since is refused.
    // Closed on exec, so the sysop's shell inherits no open file.
    int fd = open(real, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        // What a FIFO without a reader, a socket or a device without its
        // hardware answers: no words a sysop would take for the cause.
        if (errno == ENXIO || errno == ENODEV) dos_failed("not a regular file");
        else dos_failed();
        return -1;
    }
    // A directory is refused too: DOS cannot open one as a file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        dos_failed("not a regular file");
        close(fd);
        return -1;
    }
    // F_SETFL takes the status flags alone: those of the open but O_NONBLOCK.
    if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        dos_failed();
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// A name alone in the current directory has no link before its last part:
// what the lookup found of that part is all dos_follow would find.
bool in_current_dir(const char* path) { return std::strchr(path, '/') == nullptr; }

// The resolved path whose last part the lookup found a regular file,
// opened in one call that refuses a link anywhere on its way: there is then
// none for dos_follow to judge or follow.  -1, recording nothing, where that
// does not hold or the system has no such call (openat2, Linux 5.6);
// dos_open_regular goes the whole way and says why.
int open_linkless(const char* path, const DosLastPart& last, int flags) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    if (last.found != DosLastPart::there || !S_ISREG(last.st.st_mode)) return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int saved = errno;
    int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    struct stat st;
    if (fd >= 0 &&
        (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        close(fd);
        fd = -1;
    }
    errno = saved;
    return fd;
#else
    (void)path, (void)last, (void)flags;
    return -1;
#endif
}

// The regular file dos_name stands for, opened with flags, or -1 with the
// reason recorded.  A new name is made only through the whole way, which
// also judges the missing target of a link.
int open_named(const char* dos_name, int flags, mode_t mode = 0) {
    char path[PATH_MAX];
    DosLastPart last;
    if (!dos_resolve(dos_name, path, sizeof path, &last)) {
        dos_failed("name too long");
        return -1;
    }
    if ((flags & O_CREAT) == 0) {
        if (last.found == DosLastPart::absent && in_current_dir(path)) {
            errno = ENOENT;
            dos_failed();
            return -1;
        }
        int fd = open_linkless(path, last, flags);
        if (fd >= 0) return fd;
    }
    return dos_open_regular(path, flags, mode);
}

}   // namespace

HostFile* host_file_open(const char* dos_name, const char* mode) {
    const OpenMode* how = nullptr;
    for (const OpenMode& m : OPEN_MODES) {
        if (std::strcmp(m.mode, mode) == 0) how = &m;
    }
    if (how == nullptr) {
        dos_failed("unknown mode");
        return nullptr;
    }
    int fd = open_named(dos_name, how->flags, 0666);
    if (fd < 0) return nullptr;
    HostFile* f = new (std::nothrow) HostFile(fd, how->text);
    if (f == nullptr) {
        dos_failed("out of memory");
        close(fd);
    }
    return f;
}

bool host_file_close(HostFile* f) {
    bool ok = close(f->fd) == 0 && !f->failed;
    if (!ok && !f->failed) dos_failed();
    delete f;
    return ok;
}

namespace {

// Up to size bytes from the file itself; 0 at its end or on a failure,
// which is recorded once.
size_t read_some(HostFile* f, char* into, size_t size) {
    if (f->eof || f->failed) return 0;
    ssize_t n;
    do {
        n = read(f->fd, into, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) f->eof = true;
    else {
        dos_failed();
        f->failed = true;
    }
    return 0;
}

// The next byte, or -1 at the end of the file or on a failure.
int next_byte(HostFile* f) {
    if (f->pos == f->len) {
        f->pos = 0;
        f->len = read_some(f, f->buffer, sizeof f->buffer);
        if (f->len == 0) return -1;
    }
    return static_cast<unsigned char>(f->buffer[f->pos++]);
}

}   // namespace

// A read that failed ends what the file gives as its end would; the reader
// learns which from host_file_close.
char* host_file_gets(char* buf, int size, HostFile* f) {
    int n = 0;
    while (n < size - 1) {
        int c = next_byte(f);
        if (c < 0) break;
        if (c == '\r' && f->text) {
            int next = next_byte(f);
            if (next == '\n') c = '\n';
            else if (next >= 0) --f->pos;   // it came from the buffer, just taken
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = '\0';
    return buf;
}

bool host_file_eof(HostFile* f) { return f->eof; }

size_t host_file_read(void* buf, size_t size, HostFile* f) {
    char* into = static_cast<char*>(buf);
    size_t n = std::min(size, f->len - f->pos);
    std::memcpy(into, f->buffer + f->pos, n);
    f->pos += n;
    while (n < size) {
        size_t got = read_some(f, into + n, size - n);
        if (got == 0) break;
        n += got;
    }
    return n;
}

// Each call goes out whole before it returns, as a text file's lines are
// written one at a time and must be on the disk when the writer says so.
bool host_file_write(HostFile* f, const char* data, size_t len) {
    bool ok = true;
    if (!f->text) ok = dos_write_all(f->fd, data, len);
    // A text file's line ends become CR LF through the buffer, in pieces of
    // which each, doubled at the most, fills it.
    for (size_t at = 0; at < len && ok && f->text;) {
        const size_t piece = std::min(len - at, sizeof f->buffer / 2);
        ok = dos_write_all(f->fd, f->buffer, dos_to_crlf(data + at, piece, f->buffer));
        at += piece;
    }
    if (!ok) {
        dos_failed();
        f->failed = true;
    }
    return ok;
}

namespace {

// What the file dos_name stands for is, as stat gives it; false when it
// cannot be looked at.
bool look_at(const char* dos_name, struct stat* st) {
    int fd = open_named(dos_name, O_RDONLY);
    bool ok = fd >= 0 && fstat(fd, st) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// data in text mode, each line feed a CR LF, in a buffer of its own.
struct TextBytes {
    char* bytes;
    size_t size = 0;
    TextBytes(const char* data, size_t len) : bytes(new (std::nothrow) char[2 * len + 1]) {
        if (bytes) size = dos_to_crlf(data, len, bytes);
    }
    ~TextBytes() { delete[] bytes; }
    TextBytes(const TextBytes&) = delete;
    TextBytes& operator=(const TextBytes&) = delete;
};

}   // namespace

// One write, so that a record never lands between the pieces of another
// writer's; what a full disk cut short is taken off again.
bool host_file_append(const char* dos_name, const char* data, size_t len) {
    TextBytes text(data, len);
    if (text.bytes == nullptr) return dos_failed("out of memory");
    int fd = open_named(dos_name, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = write(fd, text.bytes, text.size);
    } while (n < 0 && errno == EINTR);
    bool ok = true;
    if (n < 0) {
        ok = dos_failed();
    } else if (n != static_cast<ssize_t>(text.size)) {
        ok = dos_failed("the disk took only part of the record");
        // O_APPEND left the offset at the end of what this write added.
        off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= n && ftruncate(fd, end - n) != 0) dos_failed();
    } else if (fsync(fd) != 0) {
        ok = dos_failed();
    }
    if (close(fd) != 0 && ok) ok = dos_failed();
    return ok;
}

int64_t host_file_size(const char* dos_name) {
    struct stat st;
    return look_at(dos_name, &st) ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t host_file_age_s(const char* dos_name) {
    struct stat st;
    return look_at(dos_name, &st) ? static_cast<int64_t>(time(nullptr) - st.st_mtime) : -1;
}

bool host_file_holds_at(const char* dos_name, int64_t offset, const char* data, size_t len) {
    TextBytes want(data, len);
    char* got = new (std::nothrow) char[want.size + 1];
    int fd = want.bytes && got ? open_named(dos_name, O_RDONLY) : -1;
    const bool same = fd >= 0 && pread(fd, got, want.size, offset) == static_cast<ssize_t>(want.size) &&
                      std::memcmp(want.bytes, got, want.size) == 0;
    if (fd >= 0) close(fd);
    delete[] got;
    return same;
}

bool host_file_overwrite(const char* dos_name, const char* data, size_t len) {
    TextBytes text(data, len);
    if (text.bytes == nullptr) return dos_failed("out of memory");
    int fd = open_named(dos_name, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = pwrite(fd, text.bytes, text.size, 0);
    } while (n < 0 && errno == EINTR);
    bool ok = (n == static_cast<ssize_t>(text.size) && ftruncate(fd, static_cast<off_t>(text.size)) == 0) ||
              dos_failed();
    if (close(fd) != 0 && ok) ok = dos_failed();
    return ok;
}

bool host_file_truncate(const char* dos_name, int64_t size) {
    int fd = open_named(dos_name, O_WRONLY);
    if (fd < 0) return false;
    bool ok = (ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0) || dos_failed();
    close(fd);
    return ok;
}

bool host_file_remove(const char* dos_name) {
    char path[PATH_MAX];
    if (!dos_resolve(dos_name, path, sizeof path)) return dos_failed("name too long");
    return unlink(path) == 0 || errno == ENOENT || dos_failed();
}

namespace {

// Out of line, so that a name found missing at once needs no room for
// another path on the stack.
[[gnu::noinline]] bool followed_exists(const char* path) {
    char real[PATH_MAX];
    bool missing = false;
    struct stat st;
    if (dos_follow(path, real, sizeof real, &missing, &st)) return !missing;
    return lstat(path, &st) == 0;
}

}   // namespace

// A name that stands for something this process may not follow or open
// (a link of another user's, a link to nothing) is there all the same:
// nothing may be made in its place.
bool host_file_exists(const char* dos_name) {
    char path[PATH_MAX];
    DosLastPart last;
    if (!dos_resolve(dos_name, path, sizeof path, &last)) return false;
    if (last.found == DosLastPart::absent && in_current_dir(path)) return false;
    return followed_exists(path);
}
