// The BIOS tick counter, the time of day, the elapsed time, delays and
// random numbers.
#include "platform/host.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <ctime>
#include <random>

namespace {

timespec monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

// The timer's count starts with the program, as the BIOS count starts with
// the machine.
const timespec program_start = monotonic_now();

// One word of state: a rule colour needs no more, and std::mt19937's 5 KB
// would be written at every start.
std::minstd_rand generator;

}   // namespace

uint16_t host_bios_ticks() {
    timespec now = monotonic_now();
    long double seconds = static_cast<long double>(now.tv_sec - program_start.tv_sec) +
                          static_cast<long double>(now.tv_nsec - program_start.tv_nsec) / 1e9L;
    return static_cast<uint16_t>(static_cast<unsigned long long>(seconds * 18.2L));
}

void host_dos_get_time(HostTime* t) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    t->hour = local.tm_hour;
    t->minute = local.tm_min;
    t->second = local.tm_sec;
    t->hundredths = static_cast<int>(ts.tv_nsec / 10000000);
}

void host_now(HostNow* now) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    *now = {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60),
            static_cast<int64_t>(ts.tv_sec) * 16 + ts.tv_nsec / (1000000000 / 16)};
}

int64_t host_elapsed_ms() {
    timespec now = monotonic_now();
    return (static_cast<int64_t>(now.tv_sec) - program_start.tv_sec) * 1000 +
           (now.tv_nsec - program_start.tv_nsec) / 1000000;
}

void host_delay_ms(int ms) {
    // What was sent and drawn just before a pause (the door's last message
    // before it ends) is shown during it, not after.
    posix_uart_flush();
    posix_present();
    if (ms <= 0) return;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // The door's exit handler pauses too, so a signal here ends nothing; a
    // new size of the terminal is drawn at once.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) posix_resize_check();
}

void host_random_seed(unsigned seed) { generator.seed(seed); }

int host_random(int n) {
    std::uniform_int_distribution<int> pick(0, n - 1);
    return pick(generator);
}
