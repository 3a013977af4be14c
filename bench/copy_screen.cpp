// The wall screen's baseline, and the waiting door's: a program started on
// a line as the door is, that writes what the door wrote before its view
// question's answer, waits in poll for the caller's key, then writes what
// the door wrote after it, and waits again until it is killed.
//
//   copy_screen BEFORE AFTER LINE
//
// LINE is STDIO (read standard input, write standard output), a descriptor
// number (a socket handed over, as DOOR32.SYS hands the door its telnet
// socket), or a device opened by name as the door opens COM1.  The files'
// bytes are held in buffers that start at zero, so only what they use is
// the program's own memory.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

char before[65536], after[65536];

ssize_t read_file(const char* path, char* into, size_t size) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    size_t done = 0;
    ssize_t got;
    while (done < size && (got = read(fd, into + done, size - done)) > 0) done += static_cast<size_t>(got);
    close(fd);
    return done < size ? static_cast<ssize_t>(done) : -1;
}

bool write_all(int fd, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (n > 0) done += static_cast<size_t>(n);
    }
    return true;
}

void wait_for_input(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) != 1) {}
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    ssize_t before_size = read_file(argv[1], before, sizeof before);
    ssize_t after_size = read_file(argv[2], after, sizeof after);
    if (before_size < 0 || after_size < 0) return 1;
    int in = -1, out = -1;
    char* end = nullptr;
    long fd = std::strtol(argv[3], &end, 10);
    if (std::strcmp(argv[3], "STDIO") == 0) {
        in = STDIN_FILENO;
        out = STDOUT_FILENO;
    } else if (*argv[3] != '\0' && *end == '\0') {
        in = out = static_cast<int>(fd);
    } else {
        in = out = open(argv[3], O_RDWR | O_NOCTTY);
        if (in < 0) return 1;
    }
    if (!write_all(out, before, static_cast<size_t>(before_size))) return 1;
    wait_for_input(in);
    char key[64];
    if (read(in, key, sizeof key) <= 0) return 1;
    if (!write_all(out, after, static_cast<size_t>(after_size))) return 1;
    for (;;) pause();
}
