// careful_save - the floor of a caller's save: one save of a OneLiner made
// as carefully as the door makes it, and nothing else.
//
//   careful_save NAME TEXT
//
// In the door's directory: takes the wall's lock (a blocking flock on
// skrivel.dat, then the check that the locked file is still the one at the
// name, opening and locking again when a save replaced it meanwhile), reads
// the wall, writes the new wall beside it under a name of its own, fsyncs
// it, moves the lock onto it, renames it over the old one, fsyncs the
// directory, and appends the log's record of three lines with O_APPEND and
// fsyncs it.  Before it starts it writes one
// byte to standard output and waits for the end of standard input, so that
// many of them, started beforehand, save in the same moment.  Exit code 0
// when the save is done, 1 with the failed step on standard error.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const WALL = "skrivel.dat";
const char* const LOG = "skrivel.log";
constexpr int SLOTS = 9;

[[noreturn]] void fail(const char* step) {
    std::fprintf(stderr, "careful_save: %s: %s\n", step, std::strerror(errno));
    _exit(1);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock on the file the name stands for, waited for in the kernel's queue.
int lock_wall(struct stat* locked) {
    for (;;) {
        int fd = open(WALL, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) fail("open the wall");
        if (flock(fd, LOCK_EX) != 0) fail("lock the wall");
        struct stat named;
        if (fstat(fd, locked) != 0) fail("fstat the wall");
        if (stat(WALL, &named) == 0 && same_file(*locked, named)) return fd;
        close(fd);
    }
}

std::string read_all(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open the wall to read");
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    if (n < 0) fail("read the wall");
    close(fd);
    return bytes;
}

// The data file's lines, CR LF or LF ended.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The wall with `text` added, in the data file's form: while filling the
// count, "0" and the lines oldest first without a line end after the last;
// once full the new line takes the oldest's slot and the ring moves on.
std::string compose(const std::vector<std::string>& lines, const std::string& text) {
    const std::string header = lines.empty() ? "00" : lines[0];
    const char h1 = header.empty() ? '0' : header[0], h2 = header.size() > 1 ? header[1] : '0';
    std::string out;
    if (h1 == '9' && h2 >= '0' && h2 <= '8') {
        const int k = h2 - '0';
        out = "9" + std::string(1, static_cast<char>('0' + (k + 1) % SLOTS));
        for (int i = 0; i < SLOTS; ++i)
            out += "\r\n" + (i == k ? text : 1 + i < static_cast<int>(lines.size()) ? lines[1 + i] : "");
        return out + "\r\n";
    }
    const int count = h1 >= '0' && h1 <= '8' ? h1 - '0' : 0;
    out = std::string(1, static_cast<char>('0' + count + 1)) + "0";
    for (int i = 0; i < count; ++i)
        out += "\r\n" + (1 + i < static_cast<int>(lines.size()) ? lines[1 + i] : "");
    return out + "\r\n" + text;
}

void write_all(int fd, const std::string& bytes, const char* step) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(step);
        done += static_cast<size_t>(n);
    }
}

// The new wall under "skrivel.dat.<pid>.<16 hex digits>", made durable and
// locked, renamed over the old; the lock held from now on is the new file's.
int replace_wall(int lock, const struct stat& old, const std::string& bytes) {
    unsigned long long random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) fail("getrandom");
    char temp[64];
    std::snprintf(temp, sizeof temp, "%s.%ld.%016llx", WALL, static_cast<long>(getpid()), random);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail("create the new wall");
    write_all(fd, bytes, "write the new wall");
    if (fsync(fd) != 0) fail("fsync the new wall");
    if (fchmod(fd, old.st_mode & 07777) != 0) fail("fchmod the new wall");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) fail("lock the new wall");
    if (rename(temp, WALL) != 0) fail("rename");
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) fail("fsync the directory");
    close(dir);
    close(lock);
    return fd;
}

void append_log(const std::string& name, const std::string& text) {
    const std::string record = std::string(78, '-') + "\r\nOneLiner by: " + name + "\r\n" + text + "\r\n";
    int fd = open(LOG, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) fail("open the log");
    ssize_t n = write(fd, record.data(), record.size());
    if (n != static_cast<ssize_t>(record.size())) fail("append to the log");
    if (fsync(fd) != 0) fail("fsync the log");
    if (close(fd) != 0) fail("close the log");
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: careful_save NAME TEXT\n");
        return 2;
    }
    char c = 'r';
    if (write(STDOUT_FILENO, &c, 1) != 1) fail("say ready");
    while (read(STDIN_FILENO, &c, 1) > 0) {}
    struct stat old;
    int lock = lock_wall(&old);
    lock = replace_wall(lock, old, compose(lines_of(read_all(WALL)), argv[2]));
    append_log(argv[1], argv[2]);
    close(lock);
    return 0;
}
