// SIGTERM, SIGINT and SIGHUP end the door through the ordinary exit, so that
// door_exit puts the port back and the sysop's terminal is given back; so do
// SIGQUIT and SIGXCPU (a processor-time limit reached), which would
// otherwise end it on the spot.  exit is not safe inside a signal handler,
// so the handler only records the signal and wakes the host's waits; the
// next wait or key check calls exit.  SIGHUP is also the hang-up of a
// caller on standard input and output, as a BBS that runs the door there
// tells it: that line then has no carrier, and the door's end waits for
// nobody.  SIGWINCH goes the same way to a
// redraw of the sysop's terminal in its new size, whatever the door is
// waiting for.
//
// What the machine says with the rest is said again by the call that
// caused it, which the door hears: a write past a file-size limit fails
// with EFBIG (a full disk to the door) and one to a closed pipe or socket
// with EPIPE, rather than the process being killed; and job control never
// stops a door that holds a caller's line.  Ignored dispositions outlive an
// exec, so the sysop's shell gets every one of them back as the default
// (console_io.cpp).
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU};

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t hung_up = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void wake() {
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wake_pipe[1], &b, 1);
    }
    errno = saved;
}

void on_signal(int sig) {
    if (sig == SIGHUP) hung_up = 1;
    pending = 1;
    wake();
}

void on_resize(int) {
    resized = 1;
    wake();
}

// The pipe is made before main, so before door_init fills the standard
// descriptors a BBS may have left closed: it must not take their numbers, or
// it would stand in for the caller's input or output.
int above_standard_descriptors(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

struct SignalSetup {
    SignalSetup() {
        if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0)
            for (int& fd : wake_pipe) fd = above_standard_descriptors(fd);
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        // No SA_RESTART: a blocking read of the local logon returns, so the
        // signal is acted on at once.
        for (int sig : ENDING_SIGNALS) sigaction(sig, &sa, nullptr);
        // A resize is no reason to cut a read or a write short.
        sa.sa_handler = on_resize;
        sa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &sa, nullptr);
        for (int sig : IGNORED_SIGNALS) signal(sig, SIG_IGN);
    }
};

const SignalSetup setup;

void drain_wake_pipe() {
    char buf[16];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {}
}

// The flag is taken before the pipe is emptied: a resize in between stays
// for the next check rather than leaving the pipe empty and the flag lost.
void redraw_if_resized() {
    if (!resized) return;
    resized = 0;
    drain_wake_pipe();
    posix_screen_resized();
}

}   // namespace

void posix_signals_check() {
    static bool exiting = false;
    redraw_if_resized();
    if (!pending) return;
    // Emptied, so a wait that runs on during the exit handlers still sleeps.
    drain_wake_pipe();
    if (hung_up) posix_uart_stdio_hung_up();
    if (!exiting) {
        exiting = true;
        std::exit(0);
    }
}

void posix_resize_check() {
    redraw_if_resized();
    // The door's end, when it has come, still wakes the next wait.
    if (pending) wake();
}

int posix_signal_fd() { return wake_pipe[0]; }

bool posix_ending() { return pending != 0; }
