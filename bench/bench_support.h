// bench_support.h - what the processor-time benchmarks share.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// The benchmarks that run the door in their own process keep it headless:
// the door's standard output goes to /dev/null and the figures to the
// returned stream, the original standard output.  nullptr on failure.
inline FILE* bench_report_headless() {
    FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    int null_fd = open("/dev/null", O_WRONLY);
    if (report == nullptr || null_fd < 0) return nullptr;
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    return report;
}

// The caller's line: a pseudo-terminal whose slave side the door opens as
// COM1, a symbolic link in a fresh scratch directory that becomes the
// current one.  Returns the master side; on failure -1, with `failed` naming
// the step.
inline int bench_caller_line(const char* scratch_prefix, const char** failed) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *failed = "pseudo-terminal";
        return -1;
    }
    std::string scratch = std::string("/tmp/") + scratch_prefix + "-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
        *failed = "scratch directory";
        return -1;
    }
    if (symlink(ptsname(master), "COM1") != 0) {
        *failed = "COM1 link";
        return -1;
    }
    return master;
}

// Takes the caller's line and its scratch directory away again.
inline void bench_caller_line_done(int master) {
    char scratch[4096];
    bool known = getcwd(scratch, sizeof scratch) != nullptr;
    unlink("COM1");
    if (known && chdir("/") == 0) rmdir(scratch);
    close(master);
}
