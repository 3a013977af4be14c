// The serial line's two figures, each beside its baseline in one run.
//
//   screen: a 2,000-byte screen handed to com_put_byte a byte at a time until
//           the caller has read all of it, against the same bytes written to
//           the same pseudo-terminal at once.  Goal: within 1.25 x.
//   xoff:   processor time of com_put_byte held by the caller's XOFF for 5 s.
//           Goal: under 0.05 % of one core; the baseline is zero.
//
// The caller sits on the master side of a pseudo-terminal; COM1 is a link to
// its slave side in a scratch directory that is the door's current one.
#include "bench/bench_row.h"
#include "bench/bench_support.h"
#include "comm/com.h"
#include "door/door_info.h"
#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t SCREEN_BYTES = 2000;
constexpr int SCREEN_ROUNDS = 200;
constexpr double SCREEN_GOAL_RATIO = 1.25;
constexpr int XOFF_SECONDS = 5;
constexpr double XOFF_GOAL_PERCENT = 0.05;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "serial_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

double us_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A wall screen: colour sequences, cursor moves and text.
std::string wall_screen() {
    std::string s = "\x1b[2J\x1b[1;1H";
    for (int row = 1; s.size() < SCREEN_BYTES; ++row) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "\x1b[%d;1H\x1b[1;3%dm%02d \x1b[0;37mA OneLiner on the wall, "
                      "written in colour by a caller\r\n",
                      row % 23 + 1, row % 7 + 1, row);
        s += line;
    }
    s.resize(SCREEN_BYTES);
    return s;
}

void read_all(int master, size_t n) {
    char buf[4096];
    for (size_t got = 0; got < n;) {
        pollfd p{master, POLLIN, 0};
        int ready = poll(&p, 1, 5000);
        // The door in this process hears of its line's input by a signal.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) fail("the screen did not arrive");
        ssize_t r = read(master, buf, sizeof buf);
        if (r <= 0) fail("read from the caller's side");
        got += static_cast<size_t>(r);
    }
}

double door_screen_us(int master, const std::string& screen) {
    Clock::time_point start = Clock::now();
    for (unsigned char c : screen) com_put_byte(c);
    host_wait(0);   // the door waits for the caller's key next
    read_all(master, screen.size());
    return us_since(start);
}

double raw_screen_us(int master, int slave, const std::string& screen) {
    Clock::time_point start = Clock::now();
    for (size_t done = 0; done < screen.size();) {
        ssize_t w = write(slave, screen.data() + done, screen.size() - done);
        if (w < 0 && errno != EAGAIN && errno != EINTR) fail("write to the pseudo-terminal");
        if (w > 0) done += static_cast<size_t>(w);
    }
    read_all(master, screen.size());
    return us_since(start);
}

double xoff_percent(int master) {
    char xoff = 0x13, xon = 0x11;
    if (write(master, &xoff, 1) != 1) fail("XOFF");
    while (!com_xoff) host_wait(HOST_NO_DEADLINE);
    std::thread caller([master, xon] {
        std::this_thread::sleep_for(std::chrono::seconds(XOFF_SECONDS));
        if (write(master, &xon, 1) != 1) fail("XON");
    });
    double cpu_before = bench_cpu_seconds();
    Clock::time_point start = Clock::now();
    com_put_byte('x');
    double seconds = us_since(start) / 1e6;
    double cpu = bench_cpu_seconds() - cpu_before;
    host_wait(0);   // the byte goes out as the door waits next
    caller.join();
    read_all(master, 1);
    return 100.0 * cpu / seconds;
}

}   // namespace

int main() {
    const char* failed = nullptr;
    int master = bench_caller_line("skrivel-serial", &failed);
    if (master < 0) fail(failed);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) fail("pseudo-terminal slave");
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    door_info.com_port = 1;
    door_info.baud = 38400;
    com_open(1);
    com_set_port(38400, 8, 0, 1);

    std::string screen = wall_screen();
    std::vector<double> door_us, raw_us;
    for (int i = 0; i < SCREEN_ROUNDS; ++i) {
        if (i % 2 == 0) door_us.push_back(door_screen_us(master, screen));
        raw_us.push_back(raw_screen_us(master, slave, screen));
        if (i % 2 == 1) door_us.push_back(door_screen_us(master, screen));
    }
    double door = bench_median(door_us), baseline = bench_median(raw_us);
    double xoff = xoff_percent(master);

    com_close();
    bench_caller_line_done(master);

    bench_row(stdout, "serial", door, "us", baseline, bench_ratio_at_most(SCREEN_GOAL_RATIO));
    bench_row(stdout, "xoff", xoff, "%", 0, bench_below(XOFF_GOAL_PERCENT));
    return 0;
}
