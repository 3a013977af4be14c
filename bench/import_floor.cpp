// import_floor - the floor of an import: what taking the new messages of a
// *.MSG area must cost at the least, and nothing else.
//
//   import_floor AREA MEMORY
//
// In the door's directory: reads MEMORY (its first line the highest message
// number taken, then one MSGID a line), lists AREA and keeps the names
// numbered above it, reads those files (the author, the MSGID, and the text
// line after the kludges), and then, under the wall's lock taken as a save
// takes it, replaces skrivel.dat with the newest nine and MEMORY with the
// new MSGIDs added (each written beside, fsynced, renamed over, the
// directory fsynced), and appends every new record to skrivel.log in one
// write, fsynced.  Exit code 0, or 1 with the failed step on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const WALL = "skrivel.dat";
const char* const LOG = "skrivel.log";
constexpr int SLOTS = 9;
constexpr size_t HEADER = 190;   // a stored message's header

[[noreturn]] void fail(const std::string& step) {
    std::fprintf(stderr, "import_floor: %s: %s\n", step.c_str(), std::strerror(errno));
    _exit(1);
}

std::string read_all(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open " + path);
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    if (n < 0) fail("read " + path);
    close(fd);
    return bytes;
}

std::vector<std::string> split(const std::string& bytes, char end) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t at = bytes.find(end, start);
        if (at == std::string::npos) at = bytes.size();
        std::string part = bytes.substr(start, at - start);
        if (!part.empty() && part.back() == '\r') part.pop_back();
        parts.push_back(part);
        start = at + 1;
    }
    return parts;
}

struct Message {
    std::string from, msgid, text;
};

Message read_message(const std::string& path) {
    const std::string bytes = read_all(path);
    if (bytes.size() < HEADER) {
        errno = 0;
        fail(path + " is shorter than a message header");
    }
    Message m;
    m.from = bytes.substr(0, bytes.find('\0'));
    const size_t end = bytes.find('\0', HEADER);
    for (const std::string& line : split(bytes.substr(HEADER, end - HEADER), '\r')) {
        if (line.rfind("\x01MSGID: ", 0) == 0) m.msgid = line.substr(8);
        else if (line[0] != '\x01') {
            m.text = line;
            break;
        }
    }
    return m;
}

// The messages numbered above `last`, in their order.
std::vector<long> new_numbers(const char* area, long last) {
    DIR* d = opendir(area);
    if (d == nullptr) fail("open the area");
    std::vector<long> numbers;
    while (const dirent* e = readdir(d)) {
        char* after = nullptr;
        long n = std::strtol(e->d_name, &after, 10);
        if (after != e->d_name && strcasecmp(after, ".msg") == 0 && n > last) numbers.push_back(n);
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void write_all(int fd, const std::string& bytes, const std::string& step) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(step);
        done += static_cast<size_t>(n);
    }
}

void sync_directory() {
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) fail("fsync the directory");
    close(dir);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lock_wall() {
    for (;;) {
        int fd = open(WALL, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) fail("open the wall");
        if (flock(fd, LOCK_EX) != 0) fail("lock the wall");
        struct stat locked, named;
        if (fstat(fd, &locked) != 0) fail("fstat the wall");
        if (stat(WALL, &named) == 0 && same_file(locked, named)) return fd;
        close(fd);
    }
}

// Written beside under a name of this process's own, made durable, renamed
// over the old one.  With `lock` the wall's lock moves onto the new file
// first, as a save's does; the lock held from then on is returned.
int replace(const std::string& path, const std::string& bytes, int lock) {
    const std::string temp = path + "." + std::to_string(getpid()) + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("create " + temp);
    write_all(fd, bytes, "write " + temp);
    if (fsync(fd) != 0) fail("fsync " + temp);
    if (lock >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) fail("lock " + temp);
    if (rename(temp.c_str(), path.c_str()) != 0) fail("rename " + temp);
    sync_directory();
    if (lock < 0) {
        close(fd);
        return -1;
    }
    close(lock);
    return fd;
}

// The wall's nine newest, oldest first, from what it holds and what is new.
std::string compose(const std::string& dat, const std::vector<Message>& added) {
    std::vector<std::string> lines = split(dat, '\n');
    std::vector<std::string> oneliners;
    const std::string header = lines.empty() ? "00" : lines[0];
    const char h1 = header.empty() ? '0' : header[0], h2 = header.size() > 1 ? header[1] : '0';
    lines.resize(1 + SLOTS);
    if (h1 == '9' && h2 >= '0' && h2 <= '8') {
        for (int i = 0; i < SLOTS; ++i) oneliners.push_back(lines[1 + (h2 - '0' + i) % SLOTS]);
    } else if (h1 >= '0' && h1 <= '8') {
        for (int i = 0; i < h1 - '0'; ++i) oneliners.push_back(lines[1 + i]);
    }
    for (const Message& m : added) oneliners.push_back(m.text);
    if (oneliners.size() > SLOTS) oneliners.erase(oneliners.begin(), oneliners.end() - SLOTS);
    const bool full = oneliners.size() == SLOTS;
    std::string out = full ? "90" : std::string(1, static_cast<char>('0' + oneliners.size())) + "0";
    for (const std::string& line : oneliners) out += "\r\n" + line;
    return full ? out + "\r\n" : out;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_floor AREA MEMORY\n");
        return 2;
    }
    const std::string area = argv[1], memory_path = argv[2];
    const std::string memory = read_all(memory_path);
    const long last = std::strtol(memory.c_str(), nullptr, 10);
    const std::vector<long> numbers = new_numbers(area.c_str(), last);
    std::vector<Message> added;
    for (long n : numbers) added.push_back(read_message(area + "/" + std::to_string(n) + ".msg"));

    int lock = lock_wall();
    const size_t first_end = memory.find('\n');
    std::string remembered = std::to_string(numbers.empty() ? last : numbers.back()) + "\r\n" +
                             (first_end == std::string::npos ? "" : memory.substr(first_end + 1));
    std::string records;
    for (const Message& m : added) {
        remembered += m.msgid + "\r\n";
        records += std::string(78, '-') + "\r\nOneLiner by: " + m.from + " (" +
                   m.msgid.substr(0, m.msgid.find(' ')) + ")\r\n" + m.text + "\r\n";
    }
    lock = replace(WALL, compose(read_all(WALL), added), lock);
    replace(memory_path, remembered, -1);
    int log = open(LOG, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (log < 0) fail("open the log");
    write_all(log, records, "append to the log");
    if (fsync(log) != 0) fail("fsync the log");
    if (close(log) != 0) fail("close the log");
    close(lock);
    return 0;
}
