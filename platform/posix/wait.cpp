// The door's one way of waiting: one poll() on everything it may be waiting
// for, until the moment its own timers give.
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/uart.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// After a poll that failed for want of memory: a short sleep instead, so
// that no wait spins.
constexpr int FAILED_POLL_SLEEP_MS = 10;

constinit bool heap_trimmed = false;

// What start-up read through and let go (a directory reader's buffer, the
// time zone file's) stays in the heap as touched pages, and a door waits
// for hours: at the first wait, once what was drawn has gone out, the pages
// that hold nothing go back.
void trim_heap_once() {
    if (heap_trimmed) return;
    heap_trimmed = true;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}   // namespace

void host_wait(int wake_in_ms) {
    // What the door drew and handed the transmitter is shown and goes out
    // before it waits, and what the line brought while it was busy reaches
    // the handler.  A transmitter that this gave room again ends the wait
    // at once, as its interrupt would: the door may be waiting for it, and
    // the line, no longer blocked, would not wake the poll.
    posix_present();
    const bool room_again = posix_uart_flush();
    bool news = posix_uart_deliver() || room_again;
    trim_heap_once();
    pollfd fds[2 + 8];
    nfds_t n = 0;
    if (int keyboard = posix_keyboard_wait_fd(); keyboard >= 0) fds[n++] = {keyboard, POLLIN, 0};
    if (int signals = posix_signal_fd(); signals >= 0) fds[n++] = {signals, POLLIN, 0};
    const nfds_t lines = n;
    n += posix_uart_poll_fds(fds + lines);
    int timeout = news ? 0 : host_earliest(wake_in_ms, posix_uart_watch_ms());
    // A wait that only looks is over before a signal could be raised: the
    // lines keep theirs, and the system calls are saved.
    const bool sleeps = timeout != 0;
    if (sleeps) uart_pause_input_signal();
    const int polled = poll(fds, n, timeout);
    if (sleeps) uart_resume_input_signal();
    if (polled < 0 && errno != EINTR) {
        int ms = host_earliest(timeout, FAILED_POLL_SLEEP_MS);
        timespec pause{0, ms * 1000000L};
        nanosleep(&pause, nullptr);
    }
    posix_uart_after_wait(fds + lines, n - lines);
    posix_signals_check();
}
