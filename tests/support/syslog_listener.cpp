#include "tests/support/syslog_listener.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

SyslogListener::SyslogListener() {
    char name[] = "/tmp/skrivel-dev-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    dir_ = name;
    // What the door's /dev needs besides the log: mount points for the
    // machine's /dev/null and /dev/pts.
    chmod(dir_.c_str(), 0755);
    const std::string null_file = dir_ + "/null", pts = dir_ + "/pts";
    int null_fd = open(null_file.c_str(), O_CREAT | O_WRONLY, 0666);
    if (null_fd < 0 || mkdir(pts.c_str(), 0755) != 0) throw std::runtime_error("mount points in " + dir_);
    close(null_fd);

    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ + "/log";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind " + path);
    chmod(path.c_str(), 0666);   // the door runs as an unprivileged user
}

SyslogListener::~SyslogListener() {
    if (fd_ >= 0) close(fd_);
    for (const char* name : {"/log", "/null"}) unlink((dir_ + name).c_str());
    rmdir((dir_ + "/pts").c_str());
    rmdir(dir_.c_str());
}

std::string SyslogListener::unavailable() {
    if (geteuid() != 0) return "giving the door a /dev/log of the test's own needs root";
    pid_t pid = fork();
    if (pid == 0) {
        bool ok =
            unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "this machine lets no test make a mount namespace for the door's /dev/log";
    return "";
}

void SyslogListener::stall() {
    int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/log", dir_.c_str());
    if (sender < 0 || connect(sender, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("connect to " + dir_ + "/log");
    const char filler[] = "<13>filler";
    while (send(sender, filler, sizeof filler - 1, MSG_DONTWAIT) > 0) {}
    if (errno != EAGAIN) throw std::runtime_error("filling " + dir_ + "/log");
    close(sender);   // what it sent stays queued
}

void SyslogListener::receive(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) messages_.emplace_back(buf, static_cast<size_t>(n));
}

bool SyslogListener::wait_for(const std::string& text, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (size_t seen = 0;;) {
        for (; seen < messages_.size(); ++seen)
            if (messages_[seen].find(text) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        receive(static_cast<int>(left));
    }
}
