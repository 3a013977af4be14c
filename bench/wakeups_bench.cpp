// How often a waiting door wakes up, and what it costs, as a BBS runs it.
//
//   menu:   a remote caller (COM1 linked to a pseudo-terminal) at the menu,
//           typing nothing.
//   chat:   the same caller in split-screen chat, which the sysop started
//           with F10 on his terminal (a second pseudo-terminal); nobody
//           types.
//   xoff:   the caller at the menu sends a key that makes the door write and
//           XOFF right behind it, so the door is held in its XOFF wait.
//   local:  a local logon at the menu, on the sysop's terminal.
//   flood:  the remote caller floods the line editor (a paste far longer
//           than the line, a bot) as fast as the line takes it.  Goal: at
//           most FLOOD_GOAL_PER_SECOND wake-ups a second and under
//           FLOOD_GOAL_PERCENT of one core.
//
// Each is watched for WINDOW_SECONDS: the context switches, voluntary and
// involuntary, of every thread of the door (from /proc/PID/task/*/status),
// which is every time it woke, and its processor time (schedstat).  The
// baseline is the same measurement of a child that does nothing but wake
// every 10 ms.  Goal: at most 1 wake-up a second and under 0.05 % of one
// core for each.
#include "bench/bench_row.h"
#include "bench/door_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int WINDOW_SECONDS = 10;
constexpr double GOAL_PER_SECOND = 1.0;
constexpr double GOAL_PERCENT = 0.05;
constexpr double FLOOD_GOAL_PER_SECOND = 50;
constexpr double FLOOD_GOAL_PERCENT = 15;
const char* const TERMINAL = "TERM=xterm-256color";
const char* const F10 = "\x1b[21~";

struct Sample {
    long long switches = 0;
    long long runtime_ns = 0;
    int threads = 0;
};

long long field_of(const std::string& status, const char* name) {
    size_t at = status.find(name);
    return at == std::string::npos ? 0 : std::strtoll(status.c_str() + at + std::strlen(name), nullptr, 10);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every thread of the process at this moment.
Sample sample(pid_t pid) {
    Sample s;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) bench_fail("no /proc entry for the door");
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string task = tasks + "/" + entry->d_name;
        std::string status = file_text(task + "/status");
        s.switches +=
            field_of(status, "voluntary_ctxt_switches:") + field_of(status, "nonvoluntary_ctxt_switches:");
        s.runtime_ns += std::strtoll(file_text(task + "/schedstat").c_str(), nullptr, 10);
        ++s.threads;
    }
    closedir(dir);
    return s;
}

struct Figure {
    double per_second;
    double percent;
    int threads;
};

// Watches pid for the window, reading whatever the door draws on the
// sysop's terminal meanwhile, so that it never waits on that.
Figure watch(pid_t pid, int sysop_master) {
    Sample before = sample(pid);
    BenchClock::time_point start = BenchClock::now();
    BenchClock::time_point end = start + std::chrono::seconds(WINDOW_SECONDS);
    while (BenchClock::now() < end) {
        int left = static_cast<int>(bench_ms(BenchClock::now(), end)) + 1;
        pollfd p{sysop_master, POLLIN, 0};
        if (poll(&p, sysop_master >= 0 ? 1 : 0, left) > 0) {
            char buf[4096];
            if (read(sysop_master, buf, sizeof buf) <= 0) sysop_master = -1;
        }
    }
    Sample after = sample(pid);
    double seconds = bench_ms(start, BenchClock::now()) / 1000.0;
    return {static_cast<double>(after.switches - before.switches) / seconds,
            100.0 * static_cast<double>(after.runtime_ns - before.runtime_ns) / 1e9 / seconds, after.threads};
}

Figure bare_loop() {
    pid_t pid = fork();
    if (pid < 0) bench_fail("fork");
    if (pid == 0) {
        for (;;) poll(nullptr, 0, 10);
    }
    Figure f = watch(pid, -1);
    bench_kill(pid);
    return f;
}

// What the sysop's terminal shows, gathered until `text` is there.
void sysop_waits_for(const PtyPair& sysop, const std::string& text) {
    if (sysop.receive(5000, text).find(text) != std::string::npos) return;
    errno = 0;
    bench_fail("the sysop's terminal never showed " + text);
}

void caller_at_menu(const CallerLine& line) {
    std::string bytes;
    BenchClock::time_point seen;
    line.read_until(bytes, bench_menu_question_end, &seen);
}

Figure at_menu() {
    BenchNode node(false);
    CallerLine line;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "skrivel.cfg"}, node.path());
    caller_at_menu(line);
    Figure f = watch(door, -1);
    bench_kill(door);
    return f;
}

Figure in_chat() {
    BenchNode node(false);
    CallerLine line;
    PtyPair sysop;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "skrivel.cfg"}, node.path(),
                             {{sysop.slave, 0}, {sysop.slave, 1}, {sysop.slave, 2}}, {TERMINAL});
    caller_at_menu(line);
    sysop.send(F10);
    std::string bytes;
    BenchClock::time_point seen;
    line.read_until(bytes, bench_through(" Chat Mode "), &seen);
    Figure f = watch(door, sysop.master);
    bench_kill(door);
    return f;
}

Figure held_by_xoff() {
    BenchNode node(false);
    CallerLine line;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "skrivel.cfg"}, node.path());
    caller_at_menu(line);
    // The posting dialogue clears the screen first; a key after the XOFF
    // would end it.
    line.send("y\x13");
    if (receive_from(line.master(), 500).find("->") != std::string::npos) {
        errno = 0;
        bench_fail("XOFF did not hold the door's output");
    }
    Figure f = watch(door, -1);
    bench_kill(door);
    return f;
}

Figure local_logon() {
    BenchNode node(false);
    PtyPair sysop;
    pid_t door = bench_start({SKRIVEL_BINARY, "skrivel.cfg", "LOCAL"}, node.path(),
                             {{sysop.slave, 0}, {sysop.slave, 1}, {sysop.slave, 2}}, {TERMINAL});
    sysop_waits_for(sysop, "enter your name");
    sysop.send("Sam Sysop\n");          // the terminal is raw: no CR to LF
    sysop_waits_for(sysop, "iner (");   // the menu question, drawn in colours
    Figure f = watch(door, sysop.master);
    bench_kill(door);
    return f;
}

Figure flooding_the_editor() {
    BenchNode node(false);
    CallerLine line;
    bench_link_com1(node, line);
    pid_t door = bench_start({SKRIVEL_BINARY, "skrivel.cfg"}, node.path());
    caller_at_menu(line);
    line.send("y");
    std::string bytes;
    BenchClock::time_point seen;
    line.read_until(bytes, bench_through("->"), &seen);
    // The caller writes and never reads: all the door sends is its echo of
    // the first line's worth, which the line holds.
    pid_t caller = fork();
    if (caller < 0) bench_fail("fork");
    if (caller == 0) {
        const std::string paste(4096, 'x');
        for (;;)
            if (write(line.master(), paste.data(), paste.size()) < 0 && errno != EINTR) std::_Exit(0);
    }
    Figure f = watch(door, -1);
    bench_kill(caller);
    bench_kill(door);
    return f;
}

}   // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    const Figure baseline = bare_loop();
    const struct {
        const char* what;
        const char* row;
        const char* cpu_row;
        Figure (*run)();
        double goal_per_second, goal_percent;
    } cases[] = {
        {"remote caller at the menu", "wake_menu", "wake_menu_cpu", at_menu, GOAL_PER_SECOND, GOAL_PERCENT},
        {"split-screen chat, nobody typing", "wake_chat", "wake_chat_cpu", in_chat, GOAL_PER_SECOND,
         GOAL_PERCENT},
        {"held by XOFF", "wake_xoff", "wake_xoff_cpu", held_by_xoff, GOAL_PER_SECOND, GOAL_PERCENT},
        {"local logon at the menu", "wake_local", "wake_local_cpu", local_logon, GOAL_PER_SECOND,
         GOAL_PERCENT},
        {"the caller floods the editor", "wake_flood", "wake_flood_cpu", flooding_the_editor,
         FLOOD_GOAL_PER_SECOND, FLOOD_GOAL_PERCENT},
    };
    for (const auto& c : cases) {
        Figure f = c.run();
        std::printf("wake-ups, %s, %d s: %d thread%s\n", c.what, WINDOW_SECONDS, f.threads,
                    f.threads == 1 ? "" : "s");
        bench_row(stdout, c.row, f.per_second, "/s", baseline.per_second, bench_at_most(c.goal_per_second));
        bench_row(stdout, c.cpu_row, f.percent, "%", baseline.percent, bench_below(c.goal_percent));
    }
    return 0;
}
