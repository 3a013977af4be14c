// How soon the sysop's terminal shows the door's screen in its new size.
//
//   figure:   the built door in a local logon, waiting at the menu, its
//             standard input and output a pseudo-terminal that is its
//             controlling terminal.  The window is resized (TIOCSWINSZ on
//             the other side, which makes the kernel send SIGWINCH) in turn
//             to 60x20, 100x30 and 80x24, ROUNDS times, and each time timed
//             until the status bar's second row has arrived again, which
//             the redraw sends last.
//
// Goal: the slowest redraw within 100 ms.  The door sleeps meanwhile, so
// nothing but the signal wakes it.
#include "bench/bench_row.h"
#include "tests/support/node.h"
#include "tests/support/pty_pair.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 60;
constexpr double GOAL_MS = 100;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "resize_bench: %s\n", what);
    std::exit(1);
}

// Reads the terminal until `text` arrives; the moment it came.
Clock::time_point wait_for(const PtyPair& pty, const std::string& text) {
    if (pty.receive(5000, text).find(text) == std::string::npos)
        fail(("no \"" + text + "\" on the sysop's terminal").c_str());
    return Clock::now();
}

}   // namespace

int main() {
    Scratch node;
    node.write("skrivel.cfg", crlf_lines({"GAP", "DROP", "Bench BBS", "", "0", "N", "N", "9", "-"}));
    const std::string dir = node.path();
    PtyPair pty;
    pty.make_cooked();

    pid_t door = fork();
    if (door < 0) fail("fork");
    if (door == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        ioctl(pty.slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(pty.slave, fd);
        closefrom(3);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(SKRIVEL_BINARY, SKRIVEL_BINARY, "skrivel.cfg", "LOCAL", static_cast<char*>(nullptr));
        _exit(127);
    }
    pty.close_slave();

    wait_for(pty, "Please enter your name:");
    pty.send("Sam Sysop\r");
    // The status bar comes after the menu question.
    wait_for(pty, "Time Left");

    const struct { int rows, cols; } sizes[] = {{20, 60}, {30, 100}, {24, 80}};
    std::vector<double> ms;
    for (int i = 0; i < ROUNDS; ++i) {
        // The door has settled into its wait: nothing more is on the way.
        usleep(20000);
        const auto& size = sizes[i % 3];
        pty.resize(size.rows, size.cols);
        Clock::time_point start = Clock::now();
        Clock::time_point seen = wait_for(pty, "Security Level");
        ms.push_back(std::chrono::duration<double, std::milli>(seen - start).count());
    }
    kill(door, SIGTERM);
    waitpid(door, nullptr, 0);

    std::sort(ms.begin(), ms.end());
    double slowest = ms.back();
    std::printf("sysop's terminal resized to redrawn: median %.3f ms over %d resizes\n", ms[ms.size() / 2],
                ROUNDS);
    bench_row(stdout, "resize", slowest, "ms", BENCH_NO_BASELINE, bench_at_most(GOAL_MS));
    return 0;
}
