// SIGTERM, SIGINT and SIGHUP end the door through the ordinary exit, so that
// door_exit puts the port back and the sysop's terminal is given back.  exit
// is not safe inside a signal handler, so the handler only records the signal
// and wakes the host's waits; the next wait or key check calls exit.
#include "platform/posix/posix.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile sig_atomic_t pending = 0;
int wake_pipe[2] = {-1, -1};

void on_signal(int) {
    pending = 1;
    if (wake_pipe[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wake_pipe[1], &b, 1);
    }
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
        if (pipe(wake_pipe) == 0) {
            for (int& fd : wake_pipe) {
                fd = above_standard_descriptors(fd);
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        struct sigaction sa{};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        // No SA_RESTART: a blocking read of the local logon returns, so the
        // signal is acted on at once.
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }
};

const SignalSetup setup;

}  // namespace

void posix_signals_check() {
    static bool exiting = false;
    if (!pending) return;
    // Emptied, so a wait that runs on during the exit handlers still sleeps.
    char buf[16];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
    if (!exiting) {
        exiting = true;
        std::exit(0);
    }
}

int posix_signal_fd() { return wake_pipe[0]; }
