// What waking every 10 ms costs on this machine by itself: a bare loop of
// poll() with a 10 ms time-out and nothing to wait for, measured like the
// door's idle figures.  The door's waits wake at that rate, so this is the
// floor under them; on a virtual machine it is far from zero.
#include "bench/bench_row.h"
#include "bench/bench_support.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int SECONDS = 10;
constexpr int WAIT_MS = 10;

}   // namespace

int main() {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pollfd nothing{fds[0], POLLIN, 0};
    using Clock = std::chrono::steady_clock;
    double cpu_start = bench_cpu_seconds();
    Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::seconds(SECONDS);
    while (Clock::now() < end) poll(&nothing, 1, WAIT_MS);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double percent = 100.0 * (bench_cpu_seconds() - cpu_start) / wall;
    std::printf("waking every %d ms, %d s: %.3f %% of one core\n", WAIT_MS, SECONDS, percent);
    bench_row(stdout, "wake_floor", percent, "%", BENCH_NO_BASELINE, bench_no_goal());
    return 0;
}
