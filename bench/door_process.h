// door_process.h - the built door started as a BBS starts it, for the
// benchmarks that time what a caller receives.
//
// A BenchNode is a node's scratch directory: skrivel.cfg with a GAP drop
// file (DOOR.SYS: COM1, 38400 bit/s, ANSI graphics, 60 minutes),
// door32.cfg with a DOOR32.SYS naming a telnet socket as descriptor
// BENCH_SOCKET_HANDLE, and a full wall of nine coloured OneLiners.  The
// caller is on a CallerLine (tests/support/caller_line.h); the door runs
// headless.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/caller_line.h"
#include "tests/support/node.h"

using BenchClock = CallerLine::Clock;

constexpr int BENCH_SOCKET_HANDLE = 5;

class BenchNode : public Scratch {
public:
    // ask_view: configuration line 7, the view question before the wall.
    explicit BenchNode(bool ask_view);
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
                  const std::vector<BenchInherit>& inherit = {}, const std::vector<std::string>& env = {});
void bench_kill(pid_t pid);
// From now on this process runs on one CPU and every program bench_start
// starts on another, the same two each time, when the machine lets it have
// two.  Left to the scheduler, where a started program sleeps depends on how
// long its own start took, and a wake-up on the CPU the benchmark just left
// costs half as much as one on a CPU that has gone idle: the door, whose
// start is longer, and the small baseline beside it would be timed in
// different places.
void bench_place_apart();
// Returns once the process sleeps in the kernel (state S in /proc), as a
// door does that waits for the caller's key: a time taken from then on holds
// none of the process's own start.
void bench_wait_asleep(pid_t pid);

// Names what went wrong (with errno's text when set) and ends with code 1.
[[noreturn]] void bench_fail(const std::string& what);

double bench_ms(BenchClock::time_point from, BenchClock::time_point to);

// For CallerLine::read_until: done once `n` bytes have come.
inline auto bench_first_bytes(size_t n) {
    return [n](const std::string& b) { return b.size() >= n ? n : std::string::npos; };
}
// For CallerLine::read_until: done with the first `text` that comes.
inline auto bench_through(std::string text) {
    return [text](const std::string& b) {
        size_t at = b.find(text);
        return at == std::string::npos ? at : at + text.size();
    };
}
