// COMn's serial device, which the host opens itself: the file named COMn in
// the current directory when there is one (normally a symbolic link to a
// device), else /dev/ttyS(n-1).  It is opened for this door alone, raw, with
// no kernel flow control and HUPCL clear, so that closing keeps DTR raised.
#include "platform/posix/uart.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool usable(int) { return true; }

void open(Uart& u, int uart) {
    char path[32];
    std::snprintf(path, sizeof path, "COM%d", uart + 1);
    constexpr int FLAGS = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path, FLAGS);
    int err = errno;
    // Only a name that is not there means the system's device: a link to
    // nothing is the sysop's COMn, and its failure is reported.
    struct stat st {};
    if (fd < 0 && lstat(path, &st) != 0) {
        std::snprintf(path, sizeof path, "/dev/ttyS%d", uart);
        fd = ::open(path, FLAGS);
        err = errno;
    }
    if (fd < 0) {
        uart_note_open_failure(uart, path, err);
        return;
    }
    // TIOCEXCL does not hold back root; the lock holds back every other door.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        uart_note_open_failure(uart, path, err);
        return;
    }
    uart_take_settings(u, fd);
    uart_attach(u, fd, fd);
}

// What the device could not take in time is not to go out later, at the
// line's speed, while close waits for it.
void give_back(Uart& u, bool all_sent) {
    if (!all_sent) tcflush(u.fd, TCOFLUSH);
    close(u.fd);
}

}   // namespace

const UartLineKind UART_DEVICE_LINE = uart_plain_line(HostLine::device, usable, open, give_back);
