// Standard input and output of the door, the PC speaker, and the sysop's
// drop to DOS, which on POSIX is a drop to the shell.  Each hands the
// sysop's terminal back first, so the text and the shell find it as a
// terminal in its ordinary modes.
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/posix_state.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* DEFAULT_SHELL = "/bin/sh";

constinit bool& stdio_is_caller = posix_host.stdio_is_caller;
constinit bool& stdio_utf8 = posix_host.stdio_utf8;   // the caller's terminal reads UTF-8

// One byte at a time, so that nothing beyond the line is taken from a pipe
// that someone else reads on, and so that a signal interrupts the wait.
// -1 at the end of input.
int read_stdin_byte() {
    for (;;) {
        char byte = 0;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return static_cast<unsigned char>(byte);
        if (n == 0) return -1;
        if (errno != EINTR) return -1;
        posix_signals_check();
    }
}

// While the shell runs, the sysop's Ctrl-C and Ctrl-\ are the shell's, not
// the door's, as system() arranges it.
struct ShellSignals {
    struct sigaction old_int {
    }, old_quit{};
    ShellSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
    }
    ~ShellSignals() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
    ShellSignals(const ShellSignals&) = delete;
    ShellSignals& operator=(const ShellSignals&) = delete;
};

// The door is to end while the shell runs: the shell goes as at a hang-up
// of its terminal, and one that stays is killed after two seconds.
constexpr int SHELL_HANG_UP_MS = 2000;
constexpr int SHELL_LOOK_MS = 50;

void end_shell(pid_t pid) {
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
    for (int waited = 0; waited < SHELL_HANG_UP_MS; waited += SHELL_LOOK_MS) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        timespec pause{0, SHELL_LOOK_MS * 1000000L};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Until the shell ends, or the door is to end (SIGTERM from the BBS, a
// hang-up of the sysop's terminal).
void wait_for_shell(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return;
        if (posix_ending()) {
            end_shell(pid);
            return;
        }
    }
}

pid_t spawn_shell(const char* shell) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXCPU}) sigaddset(&defaults, sig);
    // What the door ignores, an exec would leave ignored.
    for (int sig : IGNORED_SIGNALS) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(shell), nullptr};
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, shell, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return failed ? -1 : pid;
}

// The door's texts are code page 437.  A terminal today reads UTF-8, where a
// lone 0xFE is no character at all, so the upper half goes to a terminal as
// the glyph the PC shows; redirected output keeps the door's own bytes.
void write_for_terminal(const char* text, FILE* out) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            std::fputc(*p, out);
            continue;
        }
        char glyph[CP437_UTF8_MAX];
        std::fwrite(glyph, 1, static_cast<size_t>(cp437_utf8(*p, glyph)), out);
    }
}

bool same_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}   // namespace

void host_stdio_is_caller() {
    stdio_is_caller = true;
    posix_screen_headless();
}

void posix_stdio_set_utf8(bool utf8) { stdio_utf8 = utf8; }

// With the caller on standard output, the door's own texts go to standard
// error, which is most often the caller's terminal too: in the caller's
// charset, whether or not it is a terminal.
void host_stdout_write(const char* text) {
    if (stdio_is_caller) {
        if (stdio_utf8) write_for_terminal(text, stderr);
        else std::fputs(text, stderr);
        return;
    }
    posix_terminal_hand_back();
    posix_terminal_write(STDOUT_FILENO, [text] {
        if (isatty(STDOUT_FILENO)) write_for_terminal(text, stdout);
        else std::fputs(text, stdout);
        std::fflush(stdout);
    });
}

void host_stderr_write(const char* text) {
    if (stdio_is_caller && same_file(STDERR_FILENO, STDOUT_FILENO)) return;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // Most often the sysop's own terminal, which the screen may hold.
    if (terminal) posix_terminal_hand_back();
    posix_terminal_write(STDERR_FILENO, [text, terminal] {
        if (terminal) write_for_terminal(text, stderr);
        else std::fputs(text, stderr);
        std::fflush(stderr);
    });
}

// One look at the three: poll marks a closed number POLLNVAL and waits for
// nothing with a timeout of 0.  open gives the lowest free number, so each
// hole is filled in its place.
unsigned host_std_descriptors_fill() {
    pollfd std_fds[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    while (poll(std_fds, 3, 0) < 0 && errno == EINTR) {}
    unsigned closed = 0;
    for (const pollfd& p : std_fds) {
        if ((p.revents & POLLNVAL) == 0) continue;
        closed |= 1u << p.fd;
        open("/dev/null", p.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    return closed;
}

bool host_stdin_read_line(char* buf, size_t size) {
    posix_terminal_hand_back();
    size_t len = 0;
    int byte = read_stdin_byte();
    if (byte < 0) return false;
    // The rest of an over-long line is read and dropped, so the next read
    // starts on the next line.
    while (byte >= 0 && byte != '\n') {
        if (len + 1 < size) buf[len++] = static_cast<char>(byte);
        byte = read_stdin_byte();
    }
    if (len > 0 && buf[len - 1] == '\r') --len;
    if (size > 0) buf[len] = '\0';
    return true;
}

// Without a sysop's terminal the speaker is silent: a bell on standard
// output would land in the caller's stream, or on a console that the sysop
// asked the door to leave alone.
void host_bell() {
    if (!posix_sysop_terminal()) return;
    posix_terminal_write(STDOUT_FILENO, [] {
        if (posix_terminal_taken()) {
            beep();
            return;
        }
        std::fputs("\a", stdout);
        std::fflush(stdout);
    });
}

bool host_run_shell() {
    // The door waits for the shell: what it sent the caller goes out first.
    posix_uart_flush();
    posix_terminal_hand_back();
    std::fflush(stdout);
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0') shell = DEFAULT_SHELL;
    bool started = false;
    {
        ShellSignals quiet;
        pid_t pid = spawn_shell(shell);
        if (pid > 0) {
            started = true;
            wait_for_shell(pid);
        }
    }
    // The shell has drawn over everything.
    posix_repaint_all();
    posix_present();
    return started;
}
