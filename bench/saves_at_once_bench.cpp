// Saves at once: 30 and 300 callers pressing S in the same moment, each a
// door on standard input and output in one node with the log on (see
// tests/support/crowd.h), against the floor of as many careful saves at once
// (bench/careful_save.cpp: as many processes started beforehand and let go
// together).  The figure is the time from the first S, or from letting the
// floor's processes go, until the last save's record is in the log, which
// each save appends last.  Goal: within 2 x.  Every round starts from an
// empty wall in a fresh node; door and floor rounds alternate.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_row.h"
#include "bench/door_process.h"
#include "tests/support/crowd.h"

namespace {

constexpr int DEADLINE_MS = 60000;
constexpr double GOAL_RATIO = 2;
const std::string CALLER = Caller{}.name;

std::vector<std::string> texts_of(int callers) {
    std::vector<std::string> texts;
    for (int n = 1; n <= callers; ++n) texts.push_back("OneLiner " + std::to_string(n) + " of the crowd");
    return texts;
}

// The log's size once every text's record is in it.
off_t logged_size(const std::vector<std::string>& texts) {
    off_t size = 0;
    for (const std::string& text : texts)
        size += static_cast<off_t>(78 + 2 + std::string("OneLiner by: ").size() + CALLER.size() + 2 +
                                   text.size() + 2);
    return size;
}

// Watches the node's log, made empty beforehand, from before the saves
// start: returns once it has grown to `size`.
class LogWatch {
public:
    LogWatch(const Scratch& node, off_t size) : path_(node.at("skrivel.log")), size_(size) {
        node.write("skrivel.log", "");
        fd_ = inotify_init1(IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, path_.c_str(), IN_MODIFY) < 0) bench_fail("inotify");
    }
    ~LogWatch() { close(fd_); }
    BenchClock::time_point wait() const {
        const auto end = BenchClock::now() + std::chrono::milliseconds(DEADLINE_MS);
        for (;;) {
            struct stat st;
            if (stat(path_.c_str(), &st) == 0 && st.st_size >= size_) return BenchClock::now();
            if (BenchClock::now() > end) {
                errno = 0;
                bench_fail("the saves never all reached the log");
            }
            pollfd p{fd_, POLLIN, 0};
            char events[4096];
            if (poll(&p, 1, 100) > 0 && read(fd_, events, sizeof events) < 0) bench_fail("inotify read");
        }
    }

private:
    std::string path_;
    off_t size_;
    int fd_ = -1;
};

// Every save logged, and the wall the nine latest of them, oldest first.
void check_saved(const Scratch& node, size_t callers, const char* who) {
    std::vector<std::string> log = log_oneliners(node.read("skrivel.log"));
    errno = 0;
    if (log.size() != callers) bench_fail(std::string(who) + ": the log does not hold every save");
    log.erase(log.begin(), log.end() - 9);
    if (wall_oneliners(node.read("skrivel.dat")) != log)
        bench_fail(std::string(who) + ": the wall is not the nine latest saves");
}

double door_round(int callers) {
    Scratch node;
    const std::vector<std::string> texts = texts_of(callers);
    Crowd crowd;
    std::string failed = crowd.gather(node, texts, DEADLINE_MS);
    errno = 0;
    if (!failed.empty()) bench_fail(failed);
    LogWatch log(node, logged_size(texts));
    const auto start = BenchClock::now();
    crowd.press_save();
    const auto last = log.wait();
    failed = crowd.wait_saved(DEADLINE_MS);
    errno = 0;
    if (!failed.empty()) bench_fail(failed);
    const std::string errors = node.read(CROWD_ERRORS);
    if (!errors.empty()) bench_fail("the doors reported: " + errors.substr(0, errors.find('\n')));
    check_saved(node, texts.size(), "doors");
    return bench_ms(start, last);
}

// The floor's processes, started in the node as the door's user, each with
// the end of `go` as its standard input and `ready` as its output.
pid_t start_floor(const Scratch& node, const std::string& text, int go, int ready) {
    std::vector<std::string> args = {CAREFUL_SAVE_BINARY, CALLER, text};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = node.path();
    const bool drop_root = geteuid() == 0;
    const uid_t uid = door_user_uid();
    const gid_t gid = door_user_gid();
    pid_t pid = fork();
    if (pid < 0) bench_fail("fork");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(go, STDIN_FILENO);
        dup2(ready, STDOUT_FILENO);
        closefrom(3);
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

double floor_round(int callers) {
    Scratch node;
    node.write("skrivel.dat", "00");
    const std::vector<std::string> texts = texts_of(callers);
    int go[2], ready[2];
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) bench_fail("pipe");
    std::vector<pid_t> savers;
    for (const std::string& text : texts) savers.push_back(start_floor(node, text, go[0], ready[1]));
    close(go[0]);
    close(ready[1]);
    char byte;
    for (int n = 0; n < callers; ++n)
        if (read(ready[0], &byte, 1) != 1) bench_fail("a floor process never came ready");
    LogWatch log(node, logged_size(texts));
    const auto start = BenchClock::now();
    close(go[1]);
    const auto last = log.wait();
    close(ready[0]);
    for (pid_t pid : savers) {
        int status = 0;
        waitpid(pid, &status, 0);
        errno = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bench_fail("a floor process failed");
    }
    check_saved(node, texts.size(), "floor");
    return bench_ms(start, last);
}

}   // namespace

int main() {
    const struct {
        int callers, rounds;
        const char* row;
    } sizes[] = {{30, 7, "saves_30"}, {300, 3, "saves_300"}};
    for (const auto& size : sizes) {
        std::vector<double> doors, floors;
        for (int round = 0; round < size.rounds; ++round) {
            if (round % 2 == 0) floors.push_back(floor_round(size.callers));
            doors.push_back(door_round(size.callers));
            if (round % 2 == 1) floors.push_back(floor_round(size.callers));
        }
        bench_row(stdout, size.row, bench_median(doors), "ms", bench_median(floors),
                  bench_ratio_at_most(GOAL_RATIO));
    }
    return 0;
}
