// What a door in chat costs while neither the sysop nor the caller types.
//
// The door runs split-screen chat in a child process of its own, with a
// caller on a pseudo-terminal (COM1 a link to its slave side in a scratch
// directory).  The child tells
// the parent its processor time so far just before it enters chat; after 5 s
// the parent ends it with SIGTERM (the door's ordinary exit) and reads the
// child's whole processor time from wait4.  The baseline is the same
// measurement of a child that only sleeps, which is what zero looks like
// through this method.  Goal: under 0.05 % of one core.
//
// The door runs headless: standard output goes to /dev/null and the figures
// to the original standard output.
#include "bench/bench_row.h"
#include "bench/bench_support.h"
#include "comm/com.h"
#include "console/console.h"
#include "door/door_internal.h"
#include "platform/host.h"
#include "platform/multitasker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int IDLE_SECONDS = 5;
constexpr double GOAL_PERCENT = 0.05;
constexpr int END_GRACE_MS = 2000;

[[noreturn]] void fail(FILE* report, const char* what) {
    std::fprintf(report, "chat_idle_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void start_door() {
    mt_detect();
    con_init();
    con_set_status_hook(door_status_line);
    door_note_entry_time();
    door_info.time_limit = 60;
    door_info.graphics = 1;
    door_info.com_port = 1;
    door_info.baud = 38400;
    com_open(1);
    com_set_port(door_info.baud, 8, 0, 1);
}

void child_chats(int ready) {
    start_door();
    double cpu = bench_cpu_seconds();
    if (write(ready, &cpu, sizeof cpu) != sizeof cpu) std::_Exit(2);
    close(ready);
    door_chat();
    std::_Exit(3);   // only the sysop's ESC ends chat, and nobody types one
}

void child_sleeps(int ready) {
    // The door's own handler, inherited, would only note the signal.
    signal(SIGTERM, SIG_DFL);
    double cpu = bench_cpu_seconds();
    if (write(ready, &cpu, sizeof cpu) != sizeof cpu) std::_Exit(2);
    close(ready);
    for (;;) pause();
}

struct Measure {
    double percent;
    int status;   // -1 when the child had to be killed
};

// Runs `child` in a process of its own and measures its processor time from
// the moment it reports ready until it ends on SIGTERM IDLE_SECONDS later.
Measure measure(FILE* report, void (*child)(int)) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) fail(report, "pipe");
    pid_t pid = fork();
    if (pid < 0) fail(report, "fork");
    if (pid == 0) {
        close(pipe_fds[0]);
        child(pipe_fds[1]);
    }
    close(pipe_fds[1]);
    double cpu_at_ready = 0;
    if (read(pipe_fds[0], &cpu_at_ready, sizeof cpu_at_ready) != sizeof cpu_at_ready)
        fail(report, "child did not start");
    close(pipe_fds[0]);
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    kill(pid, SIGTERM);
    // A door that never waits in the host never notices SIGTERM either.
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    for (int tries = 0; tries < END_GRACE_MS / 10 && ended == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = wait4(pid, &status, WNOHANG, &usage);
    }
    bool on_term = ended == pid;
    if (ended == 0) {
        kill(pid, SIGKILL);
        ended = wait4(pid, &status, 0, &usage);
    }
    if (ended != pid) fail(report, "wait4");
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (bench_seconds_of(usage) - cpu_at_ready) / wall, on_term ? status : -1};
}

}   // namespace

int main() {
    FILE* report = bench_report_headless();
    if (report == nullptr) return 1;
    const char* failed = nullptr;
    int master = bench_caller_line("skrivel-chat-idle", &failed);
    if (master < 0) fail(report, failed);

    Measure chat = measure(report, child_chats);
    Measure baseline = measure(report, child_sleeps);

    bench_caller_line_done(master);

    // The door ends itself on SIGTERM through exit(0); anything else means
    // it never sat waiting in chat.
    bool ended_normally = chat.status != -1 && WIFEXITED(chat.status) && WEXITSTATUS(chat.status) == 0;
    if (!ended_normally) std::fprintf(report, "chat with nobody typing: the door did not end normally\n");
    bench_row(report, "chat", chat.percent, "%", baseline.percent, bench_below(GOAL_PERCENT));
    return ended_normally ? 0 : 1;
}
