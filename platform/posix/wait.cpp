// The door's one way of waiting: poll on everything it may be waiting for.
#include "platform/host.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

void host_wait(int max_ms) {
    // What the door handed the transmitter goes out before it waits.
    posix_uart_flush();
    pollfd fds[4];
    nfds_t n = 0;
    for (int fd : {posix_keyboard_fd(), posix_signal_fd(), posix_uart_wake_fd()})
        if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    if (int out = posix_uart_output_fd(); out >= 0) fds[n++] = {out, POLLOUT, 0};
    if (poll(fds, n, max_ms > 0 ? max_ms : 0) < 0 && errno != EINTR) host_delay_ms(max_ms);
    // The wake pipe is emptied only when it woke us: an idle door makes one
    // system call a pass.
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].fd != posix_uart_wake_fd() || !(fds[i].revents & POLLIN)) continue;
        char buf[64];
        while (read(fds[i].fd, buf, sizeof buf) > 0) {
        }
    }
    posix_signals_check();
}
