// Files handed to another program through a directory, and the names a
// directory holds: the network's packets out and its messages in.
#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace {

HostDrop drop_failed(const char* why = nullptr) {
    if (why) dos_failed(why);
    else dos_failed();
    return HOST_DROP_FAILED;
}

// The directory named in DOS form, its links followed as every door file's
// are (only those of this user or of root), into dir.
bool resolve_dir(const char* dos_dir, char* dir, size_t size) {
    char named[PATH_MAX];
    if (!dos_resolve(dos_dir, named, sizeof named)) return dos_failed("name too long");
    bool missing = false;
    struct stat st;
    if (!dos_follow(named, dir, size, &missing, &st)) return false;
    if (missing) return dos_failed(std::strerror(ENOENT));
    if (!S_ISDIR(st.st_mode)) return dos_failed(std::strerror(ENOTDIR));
    return true;
}

}   // namespace

// The link, unlike a rename, never replaces a file of the same name that
// the other program has not taken yet.  The name comes only once every byte
// is written, so the other program never reads less than the whole.  The
// file is not forced to the disk first: that would cost a caller's save
// half as much again, and a machine that stops before the disk has it loses
// the packet alone (a tosser sets a torn one aside), never the wall.
HostDrop host_file_drop(const char* dos_dir, const char* name, const void* data, size_t len) {
    char dir[PATH_MAX];
    if (!resolve_dir(dos_dir, dir, sizeof dir)) return HOST_DROP_FAILED;
    char final_path[PATH_MAX], temp[PATH_MAX];
    if (std::snprintf(final_path, sizeof final_path, "%s/%s", dir, name) >=
            static_cast<int>(sizeof final_path) ||
        std::snprintf(temp, sizeof temp, "%s/%s.%ld.tmp", dir, name, static_cast<long>(getpid())) >=
            static_cast<int>(sizeof temp))
        return drop_failed("name too long");
    unlink(temp);
    // A packet carries the link's password: never readable by everyone.
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) return drop_failed();
    bool ok = dos_write_all(fd, data, len);
    if (!ok) dos_failed();
    if (close(fd) != 0 && ok) ok = dos_failed();
    HostDrop result = HOST_DROP_FAILED;
    if (ok) {
        if (link(temp, final_path) == 0) result = HOST_DROPPED;
        else if (errno == EEXIST) result = HOST_DROP_TAKEN;
        else dos_failed();
    }
    unlink(temp);
    return result;
}

HostDrop host_file_move(const char* dos_name, const char* dos_dir, const char* name) {
    char from[PATH_MAX], dir[PATH_MAX], to[PATH_MAX];
    if (!dos_resolve(dos_name, from, sizeof from)) return drop_failed("name too long");
    if (!resolve_dir(dos_dir, dir, sizeof dir)) return HOST_DROP_FAILED;
    if (std::snprintf(to, sizeof to, "%s/%s", dir, name) >= static_cast<int>(sizeof to))
        return drop_failed("name too long");
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return HOST_DROPPED;
    if (errno == EEXIST) return HOST_DROP_TAKEN;
    // Another file system, or one that cannot rename without replacing.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) return drop_failed();
    int fd = dos_open_regular(from, O_RDONLY);
    if (fd < 0) return HOST_DROP_FAILED;
    std::vector<char> data;
    char block[4096];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) data.insert(data.end(), block, block + n);
    if (n < 0) dos_failed();
    close(fd);
    if (n < 0) return HOST_DROP_FAILED;
    HostDrop dropped = host_file_drop(dos_dir, name, data.data(), data.size());
    if (dropped == HOST_DROPPED && unlink(from) != 0) return drop_failed();
    return dropped;
}

bool host_dir_names(const char* dos_dir, bool (*each)(const char* name, void* context), void* context) {
    char dir[PATH_MAX];
    if (!resolve_dir(dos_dir, dir, sizeof dir)) return false;
    DIR* d = opendir(dir);
    if (d == nullptr) return dos_failed();
    // readdir ends the same way at the end and on an error; errno tells.
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!each(e->d_name, context)) {
            errno = 0;
            break;
        }
    }
    bool read_whole = errno == 0 || dos_failed();
    closedir(d);
    return read_whole;
}
