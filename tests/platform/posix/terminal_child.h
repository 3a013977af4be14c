// terminal_child.h - runs host code in a forked child whose standard input
// and output are a pseudo-terminal standing for the sysop's terminal, and
// reads that terminal back through libvterm in the parent.  ncurses takes
// over the process's standard output, so every check that draws runs in a
// child of its own, started from a process that never drew.
#pragma once

#include "platform/posix/posix.h"
#include "tests/support/pty_pair.h"
#include "tests/support/vterm_screen.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline int child_report_fd = -1;

// In the child: everything presented so far has reached the terminal once
// the parent sees this mark (an OSC title, which the screen ignores).
inline void child_mark(const char* name) {
    std::string osc = std::string("\x1b]2;") + name + "\x07";
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, osc.data(), osc.size());
}

// In the child: a value for the parent.
inline void child_report(uint16_t value) {
    [[maybe_unused]] ssize_t n = write(child_report_fd, &value, sizeof value);
}

class TerminalChild {
public:
    // With stdout_is_terminal false the child's standard output is a pipe
    // and only its standard input is the terminal.
    TerminalChild(const char* term, const std::function<void()>& body, bool stdout_is_terminal = true,
                  int rows = 25, int cols = 80)
        : screen(rows, cols) {
        int report[2], out[2];
        if (pipe(report) != 0 || pipe(out) != 0) std::abort();
        pty_.resize(rows, cols);
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(out[0]);
            child_report_fd = report[1];
            dup2(pty_.slave, STDIN_FILENO);
            dup2(stdout_is_terminal ? pty_.slave : out[1], STDOUT_FILENO);
            pty_.close_master();
            pty_.close_slave();
            close(out[1]);
            // A signal raised in an earlier child leaves the shared wake pipe
            // readable; this child starts with it empty.
            char drop;
            while (read(posix_signal_fd(), &drop, 1) > 0) {}
            setenv("TERM", term, 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            body();
            _exit(0);
        }
        close(report[1]);
        close(out[1]);
        report_fd_ = report[0];
        if (stdout_is_terminal) {
            close(out[0]);
            out_fd_ = pty_.master;
        } else {
            out_fd_ = out[0];
            pipe_out_ = true;
        }
        pty_.close_slave();
    }

    ~TerminalChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(report_fd_);
        if (pipe_out_) close(out_fd_);
    }

    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Reads the terminal until the child's mark; true when it came.
    bool wait_mark(const char* name, int timeout_ms = 3000) {
        std::string mark = std::string("\x1b]2;") + name + "\x07";
        auto end = now() + std::chrono::milliseconds(timeout_ms);
        while (output.find(mark, marked_) == std::string::npos) {
            if (!read_output(end)) return false;
        }
        marked_ = output.find(mark, marked_) + mark.size();
        feed_to(marked_);
        return true;
    }

    void send(const std::string& bytes) { pty_.send(bytes); }

    // The sysop resizes the window: what came before is shown in the old
    // size.  The terminal is not the child's controlling one, so the signal
    // that the kernel would send comes from here.
    void resize(int rows, int cols) {
        while (read_output(now() + std::chrono::milliseconds(20))) {}
        feed_to(output.size());
        pty_.resize(rows, cols);
        screen.resize(rows, cols);
        kill(pid_, SIGWINCH);
    }

    // Reads the terminal until `seen` holds for the screen; false when it did
    // not in time.
    bool wait_screen(const std::function<bool(const VtermScreen&)>& seen, int timeout_ms = 3000) {
        auto end = now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            feed_to(output.size());
            if (seen(screen)) return true;
            if (!read_output(end)) return false;
        }
    }

    // The child's next report; false when none came in time.
    bool read_report(uint16_t* value, int timeout_ms = 3000) {
        auto end = now() + std::chrono::milliseconds(timeout_ms);
        size_t got = 0;
        auto* bytes = reinterpret_cast<char*>(value);
        while (got < sizeof *value) {
            int left = ms_until(end);
            if (left <= 0) return false;
            pollfd p[2] = {{report_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
            if (poll(p, 2, left) <= 0) continue;
            if (p[1].revents) read_output(end);
            if (p[0].revents) {
                ssize_t n = read(report_fd_, bytes + got, sizeof *value - got);
                if (n <= 0) return false;
                got += static_cast<size_t>(n);
            }
        }
        return true;
    }

    // Reads the terminal to its end and waits for the child: its exit code,
    // or -1 when it did not exit normally.
    int wait_exit(int timeout_ms = 3000) {
        auto end = now() + std::chrono::milliseconds(timeout_ms);
        while (read_output(end)) {}
        feed_to(output.size());
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Where the last mark ended in `output`.
    size_t marked() const { return marked_; }

    // The terminal as it was at the last mark, or at the end.
    VtermScreen screen;
    std::string output;   // everything the child wrote to its standard output

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point now() { return Clock::now(); }
    static int ms_until(Clock::time_point end) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now()).count());
    }

    void feed_to(size_t end) {
        if (end <= fed_) return;
        screen.feed(output.substr(fed_, end - fed_));
        fed_ = end;
    }

    // One read of the child's output into `output`; false at its end or
    // when the time is up.
    bool read_output(Clock::time_point end) {
        int left = ms_until(end);
        if (left <= 0) return false;
        pollfd p{out_fd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return ms_until(end) > 0;
        char buf[8192];
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;   // EIO once the child's side is closed
        output.append(buf, static_cast<size_t>(n));
        return true;
    }

    PtyPair pty_;
    pid_t pid_ = -1;
    int report_fd_ = -1;
    int out_fd_ = -1;
    bool pipe_out_ = false;
    size_t marked_ = 0;
    size_t fed_ = 0;
};
