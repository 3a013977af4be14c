// The start-up benchmark's baseline: a program that opens a serial line by
// name, as the door opens COM1, writes the bytes of a file to it and exits.
//
//   print_bytes FILE DEVICE
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_NOCTTY);
    if (in < 0 || out < 0) return 1;
    char buf[16384];
    ssize_t got;
    while ((got = read(in, buf, sizeof buf)) > 0) {
        for (ssize_t done = 0; done < got;) {
            ssize_t n = write(out, buf + done, static_cast<size_t>(got - done));
            if (n < 0 && errno != EINTR) return 1;
            if (n > 0) done += n;
        }
    }
    return got == 0 ? 0 : 1;
}
