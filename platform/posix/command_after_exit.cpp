// A command the sysop named, started once the door has ended: the door
// forks a keeper that waits for the door's end (a pipe whose write end only
// the door holds), leaves the door's session, takes the directory's locks,
// runs the command and writes what it says to the system log.  Nothing of
// the caller reaches it: the keeper closes every descriptor the door had,
// and the command gets the sysop's words and an environment of its own.
#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const COMMAND_ENVIRONMENT[] = {
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", nullptr};

bool refuse(char* why, size_t size, const char* format, const std::string& what, unsigned value = 0) {
    std::snprintf(why, size, format, what.c_str(), value);
    return false;
}

// Owned by this user or root, and written by nobody else.
bool guarded(const std::string& path, const struct stat& st, char* why, size_t size) {
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return refuse(why, size, "%s belongs to user %u, neither the door's user nor root", path, st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(why, size, "%s may be written by its group or others (mode %04o)", path,
                      st.st_mode & 07777);
    return true;
}

bool guarded_path(const std::string& path, bool follow, char* why, size_t size) {
    struct stat st {};
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
        std::snprintf(why, size, "%s cannot be checked: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return guarded(path, st, why, size);
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name as it is in the current directory: as written, else the first
// entry that matches it without regard to case, as the DOS services take it.
std::string name_on_disk(const char* name) {
    struct stat st {};
    if (lstat(name, &st) == 0) return name;
    std::string found = name;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

void restore_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every descriptor of the door closed, /dev/null on 0-2, keep alone kept.
void close_inherited(int keep) {
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 0; fd < limit; ++fd)
        if (fd != keep) close(fd);
    int null = open("/dev/null", O_RDWR);
    if (null == 0) {
        dup2(0, 1);
        dup2(0, 2);
    }
}

int locked(const char* name, int how) {
    int fd = open(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    while (flock(fd, how) != 0) {
        if (errno != EINTR) {
            int why = errno;
            close(fd);
            errno = why;
            return -1;
        }
    }
    return fd;
}

const char* program_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The command, its output line by line to the log, and how it ended.
void run_logged(const char* const* argv, int run_fd) {
    int out[2];
    if (pipe(out) != 0) {
        syslog(LOG_ERR, "%s was not started: %s", argv[0], std::strerror(errno));
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        // The lock is the command's own for as long as it runs, even when
        // this keeper is gone.
        fcntl(run_fd, F_SETFD, 0);
        execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(COMMAND_ENVIRONMENT));
        std::fprintf(stderr, "cannot be started: %s\n", std::strerror(errno));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        syslog(LOG_ERR, "%s was not started: %s", argv[0], std::strerror(errno));
        close(out[0]);
        return;
    }
    const char* name = program_name(argv[0]);
    std::string line;
    char buf[512];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                line += buf[i];
                continue;
            }
            syslog(LOG_NOTICE, "%s: %s", name, line.c_str());
            line.clear();
        }
    }
    if (!line.empty()) syslog(LOG_NOTICE, "%s: %s", name, line.c_str());
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        syslog(LOG_ERR, "%s ended with exit code %d", argv[0], WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) syslog(LOG_ERR, "%s was ended by signal %d", argv[0], WTERMSIG(status));
}

[[noreturn]] void keep(int gate, const char* const* argv, const char* run_lock, const char* wait_lock) {
    restore_signals();
    setsid();
    close_inherited(gate);
    char byte;
    ssize_t got;
    do got = read(gate, &byte, 1);
    while (got < 0 && errno == EINTR);
    close(gate);
    openlog("skrivel", LOG_PID, LOG_USER);
    // One waiting is enough: it begins after every save that found it
    // waiting, so it carries their packets too.
    int waiting = locked(wait_lock, LOCK_EX | LOCK_NB);
    if (waiting < 0) {
        if (errno != EWOULDBLOCK)
            syslog(LOG_ERR, "%s was not started: %s: %s", argv[0], wait_lock, std::strerror(errno));
        _exit(0);
    }
    int running = locked(run_lock, LOCK_EX);
    close(waiting);
    if (running < 0) {
        syslog(LOG_ERR, "%s was not started: %s: %s", argv[0], run_lock, std::strerror(errno));
        _exit(0);
    }
    run_logged(argv, running);
    _exit(0);
}

}   // namespace

bool host_file_trusted(const char* dos_name, char* why, size_t size) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) {
        std::snprintf(why, size, "the door's directory cannot be checked: %s", std::strerror(errno));
        return false;
    }
    const std::string name = std::string(here) + "/" + name_on_disk(dos_name);
    if (!guarded_path(here, true, why, size) || !guarded_path(name, false, why, size)) return false;
    char target[PATH_MAX];
    if (!realpath(name.c_str(), target)) {
        std::snprintf(why, size, "%s cannot be checked: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    return guarded_path(target, true, why, size) && guarded_path(directory_of(target), true, why, size);
}

bool host_start_after_exit(const char* const* argv, const char* run_lock, const char* wait_lock, char* why,
                           size_t size) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) {
        std::snprintf(why, size, "%s", std::strerror(errno));
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) keep(gate[0], argv, run_lock, wait_lock);
    close(gate[0]);
    if (pid < 0) {
        std::snprintf(why, size, "%s", std::strerror(errno));
        close(gate[1]);
        return false;
    }
    // gate[1] stays open until the door ends: its closing is the keeper's
    // signal to begin.
    return true;
}
