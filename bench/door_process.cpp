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
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The 36 lines the GAP reader needs and the rest a BBS writes after them.
std::string door_sys() {
    return crlf_lines({"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "JOHN DOE",
                       "Bergen, Norway", "555-0123", "555-0199", "SECRET", "30", "42", "12-24-93",
                       "3600", "60", "GR", "25", "N", "1,2,3", "1", "12-31-99", "17", "Z", "3",
                       "11", "0", "9999", "01-01-60", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Sam Sysop",
                       "Johnny", "00:00", "Y", "N", "Y", "7", "0", "12-23-93", "13:45", "20:10"});
}

// The caller on a telnet socket, the descriptor inherited.
std::string door32_sys() {
    return crlf_lines({"2", std::to_string(BENCH_SOCKET_HANDLE), "38400", "Bench BBS", "17", "JOHN DOE",
                       "Johnny", "30", "60", "1", "1"});
}

// A full wall (ring position 0) of OneLiners as callers colour them: a code
// every few words, some blinking backgrounds, up to the 76 characters the
// editor allows.
std::string full_wall() {
    return "90\r\n" + crlf_lines({
        "@X0EWelcome to the @X0Cwall@X0E, everyone! @X0BLeave a line when you pass by.",
        "@X1FBright white on blue@X07 and back to plain grey for the rest of it.",
        "@X0AGreen @X0Bcyan @X0Cred @X0Dmagenta @X0Eyellow @X0Fwhite @X09blue @X08grey",
        "just a plain line without a single colour code in it, typed in a hurry.",
        "@X4EBlinking@X0E? No: @X0Dred background, yellow text@X07. Nice board, sysop!",
        "@X0CR@X0Ea@X0Ai@X0Bn@X09b@X0Do@X0Cw@X07 letters, one code for every one.",
        "@X0BDownloading the new release tonight. @X0FThanks for the files!",
        "@X02Old school green screen feeling @X0Afor a while @X02... @X0Aahh.",
        "@X0DSee you all at the next meeting on Friday. @X0EBring snacks@X07!"});
}

int remove_entry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

size_t question_end(const std::string& bytes, const char* last_words) {
    size_t words = bytes.find(last_words);
    if (words == std::string::npos) return std::string::npos;
    size_t mark = bytes.find(" ? ", words);
    return mark == std::string::npos ? std::string::npos : mark + 3;
}

}  // namespace

[[noreturn]] void bench_fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, what.c_str(),
                 errno ? ": " : "", errno ? std::strerror(errno) : "");
    std::exit(1);
}

double bench_ms(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double bench_median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------- BenchNode

BenchNode::BenchNode(bool ask_view) {
    char name[] = "/tmp/skrivel-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) bench_fail("scratch directory");
    dir_ = name;
    if (mkdir(at("drop").c_str(), 0755) != 0) bench_fail("drop directory");
    auto config = [ask_view](const char* type) {
        return crlf_lines({type, "DROP", "Bench BBS", "", "0", "N", ask_view ? "Y" : "N", "9", "\xC4"});
    };
    write("skrivel.cfg", config("GAP"));
    write("door32.cfg", config("DOOR32"));
    write("drop/DOOR.SYS", door_sys());
    write("drop/DOOR32.SYS", door32_sys());
    write("skrivel.dat", full_wall());
}

BenchNode::~BenchNode() { nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

void BenchNode::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(at(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) bench_fail("cannot write " + at(name));
}

// ---------------------------------------------------------------- CallerLine

CallerLine::CallerLine(LineKind kind) {
    if (kind == LineKind::tcp) {
        if (!loopback_connection(&master_, &slave_)) bench_fail("a connection on the loopback");
        return;
    }
    pty_ = std::make_unique<PtyPair>();
    master_ = pty_->master;
    slave_ = pty_->slave;
    // Only the program started on it inherits the slave side, as its line.
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

// A pty pair closes itself.
CallerLine::~CallerLine() {
    if (pty_) return;
    close(master_);
    close(slave_);
}

// On the master side the pty answers with the slave side's settings.
termios CallerLine::settings() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

void CallerLine::set_settings(const termios& t) const { tcsetattr(slave_, TCSANOW, &t); }

void CallerLine::send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) bench_fail("write to the caller's line");
        done += static_cast<size_t>(n);
    }
}

size_t CallerLine::read_until(std::string& bytes,
                              const std::function<size_t(const std::string&)>& done,
                              BenchClock::time_point* seen, int timeout_ms) const {
    const BenchClock::time_point end = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        size_t at = done(bytes);
        if (at != std::string::npos) {
            *seen = BenchClock::now();
            return at;
        }
        int left = static_cast<int>(bench_ms(BenchClock::now(), end));
        if (left <= 0) {
            errno = 0;
            bench_fail("timed out waiting on the caller's line");
        }
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n == 0) errno = 0;
        if (n <= 0) bench_fail("the caller's line closed");
        bytes.append(buf, static_cast<size_t>(n));
    }
}

size_t bench_view_question_end(const std::string& bytes) { return question_end(bytes, "iners "); }
size_t bench_menu_question_end(const std::string& bytes) { return question_end(bytes, "iner ("); }

// ---------------------------------------------------------------- processes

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
            if (std::none_of(inherit.begin(), inherit.end(), [fd](const BenchInherit& i) { return i.as == fd; }))
                close(fd);
        closefrom(last + 1);
        for (std::string& e : added) putenv(e.data());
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
