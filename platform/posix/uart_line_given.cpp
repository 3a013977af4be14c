// What the lines the BBS gave the door share: standard input and output, an
// inherited serial device or telnet socket.  They are the BBS's, so they are
// used as found (raw while the door runs) and put back as found at exit, for
// the BBS to carry on the call; the BBS's own copy of a descriptor stays open
// for it.
#include "platform/posix/uart.h"

#include "platform/posix/posix.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// All is kept as found before anything changes, since both may be one
// terminal.
void uart_take_over(Uart& u, int in, int out) {
    const int fds[2] = {in, out != in ? out : -1};
    for (int i = 0; i < 2; ++i) {
        UartGiven& g = u.given[i];
        if ((g.fd = fds[i]) < 0) continue;
        g.flags = fcntl(g.fd, F_GETFL);
        g.owner = fcntl(g.fd, F_GETOWN);
        g.tty = tcgetattr(g.fd, &g.settings) == 0;
    }
    for (const UartGiven& g : u.given) {
        if (g.fd < 0) continue;
        fcntl(g.fd, F_SETFL, g.flags | O_NONBLOCK);
        uart_take_settings(u, g.fd);
    }
    uart_note_settings(u);
}

// What the door set on a line the BBS gave, read back from each of its
// descriptors (standard input and output may be one terminal).
void uart_note_settings(Uart& u) {
    for (UartGiven& g : u.given)
        if (g.fd >= 0 && g.tty) tcgetattr(g.fd, &g.set);
}

// A terminal goes back as the door found it only while it still has the
// settings the door set: another program that shares it (a second door, the
// BBS) may have set its own since, and those stay.
void uart_give_back_given(const Uart& u) {
    for (const UartGiven& g : u.given) {
        if (g.fd < 0) continue;
        termios now{};
        if (g.tty && tcgetattr(g.fd, &now) == 0 && posix_same_settings(now, g.set))
            tcsetattr(g.fd, TCSANOW, &g.settings);
        fcntl(g.fd, F_SETOWN, g.owner);
        fcntl(g.fd, F_SETFL, g.flags);
    }
}

bool uart_fd_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFL) >= 0; }

void uart_take_over_handle(Uart& u) {
    uart_take_over(u, u.handle, u.handle);
    // The sysop's shell has no business with the caller's connection.
    fcntl(u.handle, F_SETFD, fcntl(u.handle, F_GETFD) | FD_CLOEXEC);
    uart_attach(u, u.handle, u.handle);
}

void uart_give_back_handle(Uart& u, bool) {
    uart_give_back_given(u);
    close(u.fd);
}
