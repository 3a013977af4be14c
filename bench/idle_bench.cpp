// What a door costs while it waits for a key, and how soon it answers.
//
//   idle:    processor time of door_get_key waiting 10 s for a caller who
//            types nothing.  Goal: under 0.05 % of one core; the baseline
//            is zero.
//   latency: from a caller's byte written to the serial line to door_get_key
//            returning it.  Goal: under 1 ms.
//
// The caller sits on the master side of a pseudo-terminal; COM1 is a link to
// its slave side in a scratch directory that is the door's current one.  The
// door runs headless: standard output goes to /dev/null and the figures to
// the original standard output.
#include "bench/bench_row.h"
#include "bench/bench_support.h"
#include "comm/com.h"
#include "console/console.h"
#include "door/door_internal.h"
#include "platform/host.h"
#include "platform/multitasker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int IDLE_SECONDS = 10;
constexpr double IDLE_GOAL_PERCENT = 0.05;
constexpr int LATENCY_ROUNDS = 500;
constexpr double LATENCY_GOAL_MS = 1.0;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void caller_sends(int master, char byte) {
    while (write(master, &byte, 1) != 1) {}
}

[[noreturn]] void fail(FILE* report, const char* what) {
    std::fprintf(report, "idle_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void start_door(int32_t baud) {
    mt_detect();
    con_init();
    door_note_entry_time();
    door_info.time_limit = 60;
    door_info.com_port = 1;
    door_info.baud = baud;
    com_open(1);
    com_set_port(baud, 8, 0, 1);
}

double idle_percent(int master) {
    std::thread caller([master] {
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        caller_sends(master, 'x');
    });
    double cpu_before = bench_cpu_seconds();
    Clock::time_point start = Clock::now();
    door_get_key();
    Clock::time_point end = Clock::now();
    double cpu = bench_cpu_seconds() - cpu_before;
    caller.join();
    return 100.0 * cpu / (ms_between(start, end) / 1000.0);
}

// Each byte's send time, stamped before it is written; door_get_key returns
// byte i only after that.
std::vector<double> latencies_ms(int master) {
    std::vector<std::atomic<int64_t>> sent(LATENCY_ROUNDS);
    std::thread caller([master, &sent] {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> pause_us(500, 5000);
        for (int i = 0; i < LATENCY_ROUNDS; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            sent[i].store(Clock::now().time_since_epoch().count());
            caller_sends(master, static_cast<char>('a' + i % 26));
        }
    });
    std::vector<double> ms;
    for (int i = 0; i < LATENCY_ROUNDS; ++i) {
        door_get_key();
        Clock::time_point got = Clock::now();
        Clock::time_point at{Clock::duration(sent[i].load())};
        ms.push_back(ms_between(at, got));
    }
    caller.join();
    std::sort(ms.begin(), ms.end());
    return ms;
}

}   // namespace

int main() {
    FILE* report = bench_report_headless();
    if (report == nullptr) return 1;
    const char* failed = nullptr;
    int master = bench_caller_line("skrivel-idle", &failed);
    if (master < 0) fail(report, failed);

    start_door(38400);
    double idle = idle_percent(master);
    std::vector<double> ms = latencies_ms(master);
    com_close();
    bench_caller_line_done(master);

    double median = ms[ms.size() / 2];
    double p99 = ms[ms.size() * 99 / 100];
    bench_row(report, "idle", idle, "%", 0, bench_below(IDLE_GOAL_PERCENT));
    std::fprintf(report, "caller's byte to door_get_key, %d bytes: median %.3f ms, max %.3f ms\n",
                 LATENCY_ROUNDS, median, ms.back());
    bench_row(report, "latency", p99, "ms", BENCH_NO_BASELINE, bench_below(LATENCY_GOAL_MS));
    return 0;
}
