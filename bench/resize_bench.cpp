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
#include "tests/support/pty_pair.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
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

// Reads the terminal until `text` arrives after `from`; the moment it came.
Clock::time_point read_until(const PtyPair& pty, std::string& bytes, size_t from, const std::string& text) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (bytes.find(text, from) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) fail(("no \"" + text + "\" on the sysop's terminal").c_str());
        pollfd p{pty.master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[8192];
        ssize_t n = read(pty.master, buf, sizeof buf);
        if (n <= 0) fail("the door's terminal closed");
        bytes.append(buf, static_cast<size_t>(n));
    }
    return Clock::now();
}

int remove_entry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

}   // namespace

int main() {
    char dir[] = "/tmp/skrivel-resize-XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("scratch directory");
    {
        FILE* cfg = std::fopen((std::string(dir) + "/skrivel.cfg").c_str(), "w");
        if (cfg == nullptr) fail("configuration file");
        std::fputs("GAP\r\nDROP\r\nBench BBS\r\n\r\n0\r\nN\r\nN\r\n9\r\n-\r\n", cfg);
        std::fclose(cfg);
    }
    PtyPair pty;
    termios t{};
    tcgetattr(pty.slave, &t);
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tcsetattr(pty.slave, TCSANOW, &t);

    pid_t door = fork();
    if (door < 0) fail("fork");
    if (door == 0) {
        setsid();
        if (chdir(dir) != 0) _exit(126);
        ioctl(pty.slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(pty.slave, fd);
        closefrom(3);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(SKRIVEL_BINARY, SKRIVEL_BINARY, "skrivel.cfg", "LOCAL", static_cast<char*>(nullptr));
        _exit(127);
    }
    pty.close_slave();

    std::string bytes;
    read_until(pty, bytes, 0, "Please enter your name:");
    pty.send("Sam Sysop\r");
    // The status bar comes after the menu question.
    read_until(pty, bytes, 0, "Time Left");

    const struct { int rows, cols; } sizes[] = {{20, 60}, {30, 100}, {24, 80}};
    std::vector<double> ms;
    for (int i = 0; i < ROUNDS; ++i) {
        // The door has settled into its wait: nothing more is on the way.
        usleep(20000);
        const auto& size = sizes[i % 3];
        size_t from = bytes.size();
        pty.resize(size.rows, size.cols);
        Clock::time_point start = Clock::now();
        Clock::time_point seen = read_until(pty, bytes, from, "Security Level");
        ms.push_back(std::chrono::duration<double, std::milli>(seen - start).count());
    }
    kill(door, SIGTERM);
    waitpid(door, nullptr, 0);
    nftw(dir, remove_entry, 8, FTW_DEPTH | FTW_PHYS);

    std::sort(ms.begin(), ms.end());
    double slowest = ms.back();
    std::printf("sysop's terminal resized to redrawn: slowest %.3f ms, median %.3f ms over %d resizes\n",
                slowest, ms[ms.size() / 2], ROUNDS);
    std::printf("goal: slowest within %.0f ms: %s\n", GOAL_MS, slowest <= GOAL_MS ? "ok" : "MISS");
    return 0;
}
