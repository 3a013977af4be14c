// The wall tool's baseline: a cat linked as the tool is, that reads the
// files the tool reads and writes as many bytes as the tool writes, their
// bytes over again where the tool writes more than it read.
//
//   cat BYTES FILE...
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

char held[131072];

bool write_all(const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0) done += static_cast<size_t>(n);
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    size_t bytes = std::strtoul(argv[1], nullptr, 10);
    size_t size = 0;
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) return 1;
        ssize_t got = 0;
        while (size < sizeof held && (got = read(fd, held + size, sizeof held - size)) > 0)
            size += static_cast<size_t>(got);
        close(fd);
        if (got < 0) return 1;
    }
    if (size == 0 && bytes > 0) return 1;
    while (bytes > 0) {
        size_t n = bytes < size ? bytes : size;
        if (!write_all(held, n)) return 1;
        bytes -= n;
    }
    return 0;
}
