// The whole process: the sysop's wall tool against a cat, and what a door
// and the tool keep of their own in memory.  Every baseline is linked as the
// door and the tool are in this build (against the same shared libraries,
// or whole).
//
//   tool:    `skrivel-wall skrivel.cfg list` and `... export html` in a
//            node with a full wall of nine coloured OneLiners, from fork
//            and exec until the process has exited, its output on a pipe
//            read to the end; the baseline is bench/cat timed the same way,
//            reading the files the tool reads (skrivel.cfg and the wall's
//            file) and writing as many bytes as the tool wrote.  Goal:
//            within 1.2 x.  Medians over ROUNDS pairs, taking turns to go
//            first, each started on the same CPU and this benchmark on
//            another (bench_place_apart).
//   memory:  Private_Dirty (/proc/PID/smaps_rollup) of the door asleep at
//            its view question, headless on COM1, against bench/copy_screen
//            asleep in poll on COM1 after writing the same question, holding
//            the same screen to write next; goal: within 1.5 x.  And of the
//            wall tool as it exits from `list`, stopped there by ptrace
//            before its memory goes, against bench/cat at its exit after
//            the same files; that figure is shown.  Medians over
//            MEMORY_ROUNDS.
//
// A program just built has pages in the page cache that are not yet on
// disk, and smaps counts them as the process's own dirty pages: the files
// are synced first.
#include "bench/bench_row.h"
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

struct Screen {
    std::string before, after;   // up to the view question, and after the Enter
    termios settings{};
};

constexpr int ROUNDS = 100;
constexpr int MEMORY_ROUNDS = 5;
constexpr double TOOL_GOAL_RATIO = 1.2;
constexpr double DOOR_GOAL_RATIO = 1.5;

struct Run {
    double ms;
    size_t bytes;   // written to its standard output
};

// Runs a program in the node with its output on a pipe, read to the end;
// the time from the start until it has exited.
Run whole_run(const std::vector<std::string>& argv, const BenchNode& node) {
    int out[2];
    if (pipe(out) != 0) bench_fail("pipe");
    BenchClock::time_point start = BenchClock::now();
    pid_t pid = bench_start(argv, node.path(), {{out[1], 1}});
    close(out[1]);
    char buffer[65536];
    size_t bytes = 0;
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) bytes += static_cast<size_t>(got);
    int status = 0;
    waitpid(pid, &status, 0);
    BenchClock::time_point end = BenchClock::now();
    close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = 0;
        bench_fail(argv[0] + " did not succeed");
    }
    return {bench_ms(start, end), bytes};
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

// The door asleep at its view question; with `screen`, what it wrote up to
// there and, after the caller's Enter, the wall screen, for the copier.
long door_waiting_kb(const BenchNode& node, Screen* screen = nullptr) {
    CallerLine line;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "--charset=cp437", "skrivel.cfg"}, node.path());
    std::string question;
    BenchClock::time_point seen;
    line.read_until(question, bench_view_question_end, &seen);
    bench_wait_asleep(door);
    long kb = private_dirty_kb(door);
    if (screen != nullptr) {
        screen->before = question;
        screen->settings = line.settings();
        line.send("\r");
        size_t end = line.read_until(screen->after, bench_menu_question_end, &seen);
        screen->after.resize(end);
    }
    bench_kill(door);
    return kb;
}

long copier_waiting_kb(const BenchNode& node, const Screen& screen) {
    CallerLine line;
    line.set_settings(screen.settings);
    bench_link_com1(node, line);
    pid_t copier = bench_start({COPY_SCREEN_BINARY, "before.bin", "after.bin", "COM1"}, node.path());
    std::string question;
    BenchClock::time_point seen;
    const size_t asked = screen.before.size();
    line.read_until(question, bench_first_bytes(asked), &seen);
    bench_wait_asleep(copier);
    long kb = private_dirty_kb(copier);
    bench_kill(copier);
    return kb;
}

struct ToolRun {
    const char* label;
    const char* row;
    std::vector<std::string> argv;
};

double median_of(const std::vector<long>& kb) {
    std::vector<double> values(kb.begin(), kb.end());
    return bench_median(values);
}

}   // namespace

int main() {
    bench_place_apart();
    sync();
    BenchNode node(true);
    const ToolRun RUNS[] = {
        {"skrivel-wall list, whole process", "tool_list", {SKRIVEL_WALL_BINARY, "skrivel.cfg", "list"}},
        {"skrivel-wall export html, whole process",
         "tool_html",
         {SKRIVEL_WALL_BINARY, "skrivel.cfg", "export", "html"}},
    };
    std::vector<std::string> list_cat;
    for (const ToolRun& run : RUNS) {
        // A first run to warm the caches, and to learn how much the tool writes.
        const size_t bytes = whole_run(run.argv, node).bytes;
        const std::vector<std::string> cat = {CAT_BINARY, std::to_string(bytes), "skrivel.cfg",
                                              "skrivel.dat"};
        if (whole_run(cat, node).bytes != bytes) {
            errno = 0;
            bench_fail("the cat did not write as much as the tool");
        }
        if (list_cat.empty()) list_cat = cat;
        std::vector<double> tool_ms, cat_ms;
        for (int i = 0; i < ROUNDS; ++i) {
            if (i % 2 == 0) tool_ms.push_back(whole_run(run.argv, node).ms);
            cat_ms.push_back(whole_run(cat, node).ms);
            if (i % 2 == 1) tool_ms.push_back(whole_run(run.argv, node).ms);
        }
        double figure = bench_median(tool_ms);
        double baseline = bench_median(cat_ms);
        std::printf("%s, %zu bytes written, median of %d: %.3f ms (cat %.3f ms)\n", run.label, bytes, ROUNDS,
                    figure, baseline);
        bench_row(stdout, run.row, figure, "ms", baseline, bench_ratio_at_most(TOOL_GOAL_RATIO));
    }

    Screen screen;
    door_waiting_kb(node, &screen);
    node.write("before.bin", screen.before);
    node.write("after.bin", screen.after);
    std::vector<long> door_kb, copier_kb, tool_kb, cat_kb;
    for (int i = 0; i < MEMORY_ROUNDS; ++i) {
        door_kb.push_back(door_waiting_kb(node));
        copier_kb.push_back(copier_waiting_kb(node, screen));
        tool_kb.push_back(at_exit_kb(RUNS[0].argv, node));
        cat_kb.push_back(at_exit_kb(list_cat, node));
    }
    bench_row(stdout, "memory_door", median_of(door_kb), "kB", median_of(copier_kb),
              bench_ratio_at_most(DOOR_GOAL_RATIO));
    bench_row(stdout, "memory_tool", median_of(tool_kb), "kB", median_of(cat_kb), bench_no_goal());
    return 0;
}
