// The start-up benchmark's baseline: a program that opens a serial line by
// name, as the door opens COM1, writes the bytes of a file to it and exits.
// Given ASKED and ANSWER, it writes the file's first ASKED bytes (up to the
// door's question to the terminal), reads ANSWER bytes of the terminal's
// answer, as the door waits for it, and then writes the rest.
//
//   print_bytes FILE DEVICE [ASKED ANSWER]
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool write_all(int fd, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0) done += static_cast<size_t>(n);
    }
    return true;
}

bool read_answer(int fd, size_t size) {
    char answer[64];
    pollfd p{fd, POLLIN, 0};
    for (size_t got = 0; got < size;) {
        if (poll(&p, 1, -1) != 1) continue;
        ssize_t n = read(fd, answer, size - got < sizeof answer ? size - got : sizeof answer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
        if (n > 0) got += static_cast<size_t>(n);
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return 2;
    size_t asked = argc == 5 ? std::strtoul(argv[3], nullptr, 10) : 0;
    size_t answer = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
    int in = open(argv[1], O_RDONLY);
    int line = open(argv[2], answer > 0 ? O_RDWR | O_NOCTTY : O_WRONLY | O_NOCTTY);
    if (in < 0 || line < 0) return 1;
    static char buf[16384];
    size_t sent = 0;
    ssize_t got;
    while ((got = read(in, buf, sizeof buf)) > 0) {
        size_t size = static_cast<size_t>(got);
        if (sent < asked && sent + size >= asked) {
            size_t first = asked - sent;
            if (!write_all(line, buf, first) || !read_answer(line, answer) ||
                !write_all(line, buf + first, size - first))
                return 1;
        } else if (!write_all(line, buf, size)) {
            return 1;
        }
        sent += size;
    }
    return got == 0 ? 0 : 1;
}
