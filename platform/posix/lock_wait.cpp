// A lock waited for in the kernel's own queue, for a bounded time.
//
// flock has no time-out, so a timer interrupts it: its signal's handler does
// nothing, and is installed without SA_RESTART so that the flock returns.
// The timer repeats, because its first signal may come before the flock has
// begun to wait, and would then be lost.  Every other signal the door
// catches (an ending one) interrupts the wait as well, so it is acted on at
// the caller's next look.
#include "platform/dos/dos_files.h"

#include <sys/file.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

void on_tick(int) {}

int tick_signal() {
    static const int sig = [] {
        struct sigaction sa {};
        sa.sa_handler = on_tick;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGRTMIN, &sa, nullptr);
        return SIGRTMIN;
    }();
    return sig;
}

}   // namespace

bool dos_lock_wait(int fd, int ms) {
    if (ms <= 0) return flock(fd, LOCK_EX | LOCK_NB) == 0;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = tick_signal();
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) return flock(fd, LOCK_EX | LOCK_NB) == 0;
    const timespec after{ms / 1000, ms % 1000 * 1000000L};
    const itimerspec every{after, after};
    timer_settime(timer, 0, &every, nullptr);
    int result = flock(fd, LOCK_EX);
    int saved = errno;
    timer_delete(timer);
    if (result == 0) return true;
    errno = saved == EINTR ? EWOULDBLOCK : saved;
    return false;
}
