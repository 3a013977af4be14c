// The whole process: the sysop's wall tool against cat, and what a door and
// the tool keep of their own in memory.
//
//   tool:    `skrivel-wall skrivel.cfg list` and `... export html` in a
//            node with a full wall of nine coloured OneLiners, from fork
//            and exec until the process has exited, its output on a pipe
//            read to the end; the baseline is `cat skrivel.dat` timed the
//            same way, the wall's file whole.  Goal: within 1.2 x.
//   memory:  Private_Dirty (/proc/PID/smaps_rollup) of the door asleep at
//            its view question, headless on COM1; and of the wall tool as
//            it exits from `list`, stopped there by ptrace before its
//            memory goes.  The baseline beside each is cat's: asleep on its
//            standard input, and at its exit after the wall's file.  Goal
//            for the door: at most 220 kB; the tool's figure is shown.
//
// A program just built has pages in the page cache that are not yet on
// disk, and smaps counts them as the process's own dirty pages: the files
// are synced first.  Medians over ROUNDS runs.
#include "bench/door_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ROUNDS = 100;
constexpr double TOOL_GOAL_RATIO = 1.2;
constexpr long DOOR_GOAL_KB = 220;
const char* const CAT = "/bin/cat";

// Runs a program in the node with its output on a pipe, read to the end;
// the time from the start until it has exited.
double whole_run(const std::vector<std::string>& argv, const BenchNode& node) {
    int out[2];
    if (pipe(out) != 0) bench_fail("pipe");
    BenchClock::time_point start = BenchClock::now();
    pid_t pid = bench_start(argv, node.path(), {{out[1], 1}});
    close(out[1]);
    char buffer[65536];
    while (read(out[0], buffer, sizeof buffer) > 0) {}
    int status = 0;
    waitpid(pid, &status, 0);
    BenchClock::time_point end = BenchClock::now();
    close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = 0;
        bench_fail(argv[0] + " did not succeed");
    }
    return bench_ms(start, end);
}

long private_dirty_kb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Private_Dirty:", 0) == 0) return std::stol(line.substr(14));
    errno = 0;
    bench_fail("no Private_Dirty in smaps_rollup");
}

// Private_Dirty of a program at its exit: traced, it stops there with its
// memory still whole.
long at_exit_kb(const std::vector<std::string>& args, const BenchNode& node) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) bench_fail("fork");
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        if (chdir(node.path().c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    long kb = -1;
    while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) kb = private_dirty_kb(pid);
        int pass = WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    }
    if (kb < 0) {
        errno = 0;
        bench_fail(args[0] + " was not seen at its exit");
    }
    return kb;
}

long door_waiting_kb(const BenchNode& node) {
    CallerLine line;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "--charset=cp437", "skrivel.cfg"}, node.path());
    std::string question;
    BenchClock::time_point seen;
    line.read_until(question, bench_view_question_end, &seen);
    bench_wait_asleep(door);
    long kb = private_dirty_kb(door);
    bench_kill(door);
    return kb;
}

long cat_waiting_kb(const BenchNode& node) {
    int in[2];
    if (pipe(in) != 0) bench_fail("pipe");
    pid_t pid = bench_start({CAT}, node.path(), {{in[0], 0}});
    close(in[0]);
    bench_wait_asleep(pid);
    long kb = private_dirty_kb(pid);
    close(in[1]);
    waitpid(pid, nullptr, 0);
    return kb;
}

struct ToolRun {
    const char* label;
    std::vector<std::string> argv;
};

}   // namespace

int main() {
    sync();
    BenchNode node(true);
    const ToolRun RUNS[] = {
        {"skrivel-wall list, whole process", {SKRIVEL_WALL_BINARY, "skrivel.cfg", "list"}},
        {"skrivel-wall export html, whole process", {SKRIVEL_WALL_BINARY, "skrivel.cfg", "export", "html"}},
    };
    const std::vector<std::string> cat = {CAT, "skrivel.dat"};
    for (const ToolRun& run : RUNS) {
        whole_run(run.argv, node);   // a first run to warm the caches
        std::vector<double> tool_ms, cat_ms;
        for (int i = 0; i < ROUNDS; ++i) {
            tool_ms.push_back(whole_run(run.argv, node));
            cat_ms.push_back(whole_run(cat, node));
        }
        double figure = bench_median(tool_ms);
        double baseline = bench_median(cat_ms);
        double ratio = figure / baseline;
        std::printf("%s, median of %d: %.3f ms (baseline cat of the wall's file %.3f ms, ratio %.2f, "
                    "goal within %.1f x) %s\n",
                    run.label, ROUNDS, figure, baseline, ratio, TOOL_GOAL_RATIO,
                    ratio <= TOOL_GOAL_RATIO ? "ok" : "MISSED");
    }
    long door = door_waiting_kb(node);
    std::printf("Private_Dirty of a door waiting for its caller: %ld kB (baseline cat waiting %ld kB, "
                "goal at most %ld kB) %s\n",
                door, cat_waiting_kb(node), DOOR_GOAL_KB, door <= DOOR_GOAL_KB ? "ok" : "MISSED");
    std::printf("Private_Dirty of skrivel-wall list at its exit: %ld kB (baseline cat at its exit %ld kB)\n",
                at_exit_kb(RUNS[0].argv, node), at_exit_kb(cat, node));
    return 0;
}
