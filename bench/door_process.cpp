#include "bench/door_process.h"
#include "tests/support/loopback.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A full wall (ring position 0) of OneLiners as callers colour them: a code
// every few words, some blinking backgrounds, up to the 76 characters the
// editor allows.
std::string full_wall() {
    return "90\r\n" +
           crlf_lines({"@X0EWelcome to the @X0Cwall@X0E, everyone! @X0BLeave a line when you pass by.",
                       "@X1FBright white on blue@X07 and back to plain grey for the rest of it.",
                       "@X0AGreen @X0Bcyan @X0Cred @X0Dmagenta @X0Eyellow @X0Fwhite @X09blue @X08grey",
                       "just a plain line without a single colour code in it, typed in a hurry.",
                       "@X4EBlinking@X0E? No: @X0Dred background, yellow text@X07. Nice board, sysop!",
                       "@X0CR@X0Ea@X0Ai@X0Bn@X09b@X0Do@X0Cw@X07 letters, one code for every one.",
                       "@X0BDownloading the new release tonight. @X0FThanks for the files!",
                       "@X02Old school green screen feeling @X0Afor a while @X02... @X0Aahh.",
                       "@X0DSee you all at the next meeting on Friday. @X0EBring snacks@X07!"});
}

size_t question_end(const std::string& bytes, const char* last_words) {
    size_t words = bytes.find(last_words);
    if (words == std::string::npos) return std::string::npos;
    size_t mark = bytes.find(" ? ", words);
    return mark == std::string::npos ? std::string::npos : mark + 3;
}

}   // namespace

[[noreturn]] void bench_fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, what.c_str(), errno ? ": " : "",
                 errno ? std::strerror(errno) : "");
    std::exit(1);
}

double bench_ms(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------- BenchNode

BenchNode::BenchNode(bool ask_view) {
    auto config = [ask_view](const char* type) {
        return crlf_lines({type, "DROP", "Bench BBS", "", "0", "N", ask_view ? "Y" : "N", "9", "\xC4"});
    };
    Caller caller;
    caller.baud = 38400;
    caller.minutes = 60;
    write("skrivel.cfg", config("GAP"));
    write("door32.cfg", config("DOOR32"));
    write("drop/DOOR.SYS", door_sys(caller).bytes);
    write("drop/DOOR32.SYS", door32_sys(caller, 2, BENCH_SOCKET_HANDLE).bytes);
    write("skrivel.dat", full_wall());
}

size_t bench_view_question_end(const std::string& bytes) { return question_end(bytes, "iners "); }
size_t bench_menu_question_end(const std::string& bytes) { return question_end(bytes, "iner ("); }

// ---------------------------------------------------------------- processes

namespace {

int started_cpu = -1;   // where bench_start puts what it starts, -1 anywhere

void run_on(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) bench_fail("sched_setaffinity");
}

}   // namespace

void bench_place_apart() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    // The last two it may use: the first CPUs take more of the machine's
    // interrupts and work queues.
    int cpus[2], found = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && found < 2; --cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus[found++] = cpu;
    run_on(cpus[1]);
    started_cpu = cpus[0];
}

pid_t bench_start(const std::vector<std::string>& args, const std::string& dir,
                  const std::vector<BenchInherit>& inherit, const std::vector<std::string>& env) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> added = env;
    pid_t pid = fork();
    if (pid < 0) bench_fail("fork");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        int last = 2;
        for (const BenchInherit& i : inherit) {
            if (i.fd == i.as) fcntl(i.fd, F_SETFD, 0);
            else dup2(i.fd, i.as);
            last = std::max(last, i.as);
        }
        for (int fd = 3; fd < last; ++fd)
            if (std::none_of(inherit.begin(), inherit.end(),
                             [fd](const BenchInherit& i) { return i.as == fd; }))
                close(fd);
        closefrom(last + 1);
        for (std::string& e : added) putenv(e.data());
        if (started_cpu >= 0) run_on(started_cpu);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// COM1 is made anew for each run, so each door finds its own line.
void bench_link_com1(const BenchNode& node, const CallerLine& line) {
    const std::string temp = node.at(".COM1.new");
    unlink(temp.c_str());
    if (symlink(line.slave_name().c_str(), temp.c_str()) != 0 ||
        rename(temp.c_str(), node.at("COM1").c_str()) != 0)
        bench_fail("COM1 link");
}

// The door's own exit waits a second before it closes the port; a benchmark
// has what it needs by then.
void bench_kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void bench_wait_asleep(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    for (int tries = 0; tries < 100000; ++tries) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        // "pid (name) S ...": the state follows the name's closing bracket.
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return;
        sched_yield();
    }
    errno = 0;
    bench_fail("the process never came to wait");
}
