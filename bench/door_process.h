// door_process.h - the built door started as a BBS starts it, for the
// benchmarks that time what a caller receives.
//
// A BenchNode is a node's scratch directory: skrivel.cfg with a GAP drop
// file (DOOR.SYS: COM1, 38400 bit/s, ANSI graphics, 60 minutes),
// door32.cfg with a DOOR32.SYS naming a telnet socket as descriptor
// BENCH_SOCKET_HANDLE, and a full wall of nine coloured OneLiners.  A
// CallerLine is the caller's end and the door's end of a line: a
// pseudo-terminal pair (master and slave side), or a TCP connection on the
// loopback.  The door finds COM1 as a link to the slave side, or is handed
// that side as its standard input and output or as the telnet socket; it
// runs headless.
//
// Every read polls with a deadline; a benchmark that cannot see what it
// waits for says so and ends with exit code 1 instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/pty_pair.h"

using BenchClock = std::chrono::steady_clock;

constexpr int BENCH_SOCKET_HANDLE = 5;

class BenchNode {
public:
    // ask_view: configuration line 7, the view question before the wall.
    explicit BenchNode(bool ask_view);
    ~BenchNode();
    BenchNode(const BenchNode&) = delete;
    BenchNode& operator=(const BenchNode&) = delete;

    const std::string& dir() const { return dir_; }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string dir_;
};

enum class LineKind { pty, tcp };

class CallerLine {
public:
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
    // moment it was seen.  Ends the benchmark after timeout_ms.
    size_t read_until(std::string& bytes, const std::function<size_t(const std::string&)>& done,
                      BenchClock::time_point* seen, int timeout_ms = 5000) const;

private:
    std::unique_ptr<PtyPair> pty_;   // none for a TCP connection
    int master_ = -1;
    int slave_ = -1;
};

// Index just past the door's view question and its menu question in what
// the caller received, npos while it is not all there.
size_t bench_view_question_end(const std::string& bytes);
size_t bench_menu_question_end(const std::string& bytes);

// Makes COM1 in the node a link to the line's slave side.
void bench_link_com1(const BenchNode& node, const CallerLine& line);
// A descriptor the started program inherits, under the number `as`.
struct BenchInherit {
    int fd, as;
};
// Starts a program in a directory, its standard streams on /dev/null unless
// `inherit` names them, with `env` ("NAME=value") added to its environment;
// the pid.  The door is {SKRIVEL_BINARY, "skrivel.cfg"} in the node's
// directory.
pid_t bench_start(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<BenchInherit>& inherit = {},
                  const std::vector<std::string>& env = {});
void bench_kill(pid_t pid);

// Names what went wrong (with errno's text when set) and ends with code 1.
[[noreturn]] void bench_fail(const std::string& what);

double bench_ms(BenchClock::time_point from, BenchClock::time_point to);
double bench_median(std::vector<double> values);
