// caller_line.h - the caller's end and the door's end of a line, for the
// benchmarks that time what a caller receives: a pseudo-terminal pair
// (master and slave side), or a TCP connection on the loopback.  The door
// finds COM1 as a link to the slave side, or is handed that side as its
// standard input and output or as the telnet socket.
//
// Every read polls with a deadline; what cannot be seen in time, or a line
// that fails, throws std::runtime_error naming it, so nothing hangs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <termios.h>

#include "tests/support/pty_pair.h"

enum class LineKind { pty, tcp };

class CallerLine {
public:
    using Clock = std::chrono::steady_clock;

    // A pty is raw on both sides, 80 x 25.  Of a TCP connection, master is
    // the caller's client socket and slave the door's accepted one.
    explicit CallerLine(LineKind kind = LineKind::pty);
    ~CallerLine();
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slave_name() const { return pty_->slave_name; }   // of a pty

    // The line's settings as the program on the slave side left them, and
    // the same settings put on this line (a pty's; a socket has none).
    termios settings() const;
    void set_settings(const termios& t) const;

    void send(const std::string& bytes) const;   // the caller types
    // Reads into `bytes` until done(bytes) gives the end of what is waited
    // for (an index past it, else npos); returns that index and stamps the
    // moment it was seen.  Throws after timeout_ms, as when the line fails.
    size_t read_until(std::string& bytes, const std::function<size_t(const std::string&)>& done,
                      Clock::time_point* seen, int timeout_ms = 5000) const;

private:
    std::unique_ptr<PtyPair> pty_;   // none for a TCP connection
    int master_ = -1;
    int slave_ = -1;
};
