// Writes to the sysop's terminal under a deadline.  ncurses writes until all
// of a frame has gone and retries every interrupted write, so a terminal
// that takes nothing (an emulator that hangs, a pseudo-terminal nobody
// reads, a console stopped with Scroll Lock) would hold the door, and the
// caller with it, for ever.  When the deadline passes, the descriptor is
// pointed at /dev/null for the rest of that write, which then ends at once;
// the terminal's own comes back as the guard ends.
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int DEADLINE_S = 3;

volatile sig_atomic_t guarded_fd = -1;
volatile sig_atomic_t null_fd = -1;
volatile sig_atomic_t cut = 0;

void on_deadline(int) {
    const int saved_errno = errno;
    if (guarded_fd >= 0 && null_fd >= 0) dup2(null_fd, guarded_fd);
    cut = 1;
    errno = saved_errno;
}

// Without SA_RESTART, so that the write waiting in the kernel returns.
bool prepare() {
    if (null_fd >= 0) return true;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    null_fd = fd;
    struct sigaction sa {};
    sa.sa_handler = on_deadline;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    return true;
}

void arm(int seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}   // namespace

TerminalDeadline::TerminalDeadline(int fd) {
    if (!prepare()) return;
    saved_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0) return;
    fd_ = fd;
    cut = 0;
    guarded_fd = fd;
    arm(DEADLINE_S);
}

bool TerminalDeadline::finish() {
    if (fd_ < 0) return false;
    // Once the timer is off, no signal can come between the look at `cut`
    // and the descriptor put back.
    arm(0);
    guarded_fd = -1;
    const bool was_cut = cut != 0;
    if (was_cut) dup2(saved_, fd_);
    close(saved_);
    fd_ = -1;
    return was_cut;
}

bool posix_terminal_has_room(int fd) {
    pollfd out{fd, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
}
