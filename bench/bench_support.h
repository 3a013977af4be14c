// bench_support.h - what the processor-time benchmarks share.
#pragma once

#include <sys/resource.h>

inline double bench_seconds_of(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Processor time of this process so far, user and system.
inline double bench_cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return bench_seconds_of(r);
}
