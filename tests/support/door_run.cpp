#include "tests/support/door_run.h"
#include "tests/support/loopback.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Where each thread of a process sleeps in the kernel, to tell a hang in a
// join from one in a read.
std::string thread_waits(pid_t pid) {
    std::string waits;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir) return " (unknown)";
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/task/" + e->d_name + "/wchan");
        std::string where;
        wchan >> where;
        waits += " " + std::string(e->d_name) + ":" + (where.empty() ? "running" : where);
    }
    closedir(dir);
    return waits;
}

}   // namespace

// ---------------------------------------------------------------- files

std::vector<std::string> wall_oneliners(const std::string& dat) {
    std::vector<std::string> lines = split_lines(dat);
    if (lines.empty() || lines[0].size() < 2) return {};
    lines.resize(10);
    const char h1 = lines[0][0], h2 = lines[0][1];
    std::vector<std::string> oldest_first;
    if (h1 >= '0' && h1 <= '8') {
        for (int i = 0; i < h1 - '0'; ++i) oldest_first.push_back(lines[1 + i]);
    } else if (h1 == '9' && h2 >= '0' && h2 <= '8') {
        for (int i = 0; i < 9; ++i) oldest_first.push_back(lines[1 + (h2 - '0' + i) % 9]);
    }
    return oldest_first;
}

std::vector<std::string> log_oneliners(const std::string& log) {
    const std::vector<std::string> lines = split_lines(log);
    const std::string rule(78, '-');
    std::vector<std::string> texts;
    for (size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i] == rule && lines[i + 1].rfind("OneLiner by: ", 0) == 0) texts.push_back(lines[i + 2]);
    return texts;
}

// ---------------------------------------------------------------- Door

Door::Door(const Scratch& scratch, const DoorSetup& setup) {
    if (!setup.config.empty()) scratch.write(setup.config_name, crlf_lines(setup.config));
    scratch.make_dir(setup.drop_dir);
    if (setup.write_drop && !setup.config.empty()) {
        std::vector<DropFile> drops = setup.drops;
        if (drops.empty()) drops = {door_sys(setup.caller)};
        for (const DropFile& d : drops) scratch.write(setup.drop_dir + "/" + d.name, d.bytes);
    }

    line_kind_ = setup.line;
    terminal_ = setup.terminal;
    answer_delay_ms_ = setup.answer_delay_ms;
    line_ = std::make_unique<PtyPair>();
    line_open_ = true;
    // A serial port hangs up on close unless told otherwise; the door must
    // clear this so that the caller stays on line after it ends.
    termios t{};
    tcgetattr(line_->slave, &t);
    t.c_cflag |= HUPCL;
    tcsetattr(line_->slave, TCSANOW, &t);
    if (geteuid() == 0 && fchown(line_->slave, door_user_uid(), door_user_gid()) != 0)
        throw std::runtime_error("chown pty");
    if (setup.line == DoorLine::com_port && setup.caller.port >= 1 && setup.caller.port <= 4)
        link_port(scratch, setup.caller.port);
    if (setup.line == DoorLine::telnet && setup.given_socket >= 0) {
        server_ = fcntl(setup.given_socket, F_DUPFD_CLOEXEC, 0);
        line_open_ = false;   // nothing for the test to read: the client is elsewhere
    } else if (setup.line == DoorLine::telnet) {
        connect_telnet();
    }

    if (!setup.typed_ahead.empty()) line_->send(setup.typed_ahead);

    if (setup.sysop_terminal) {
        sysop_pty_ = std::make_unique<PtyPair>();
        sysop_open_ = true;
        sysop_pty_->make_cooked();
        sysop_pty_->resize(setup.sysop_rows, setup.sysop_cols);
        sysop.resize(setup.sysop_rows, setup.sysop_cols);
    }
    int out_pipe[2] = {-1, -1};
    if (setup.capture_stdout && pipe(out_pipe) != 0) throw std::runtime_error("pipe");

    // Everything the child needs is built before fork.
    std::string config_arg = setup.config_name;
    std::vector<std::string> args = {SKRIVEL_BINARY};
    args.insert(args.end(), setup.options.begin(), setup.options.end());
    args.push_back(config_arg);
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    if (!setup.command.empty()) args = setup.command;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"TERM=xterm-256color", "HOME=" + scratch.path(), "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8"};
    // The setup's own value of a variable stands in for the one above.
    for (const std::string& given : setup.env) {
        const std::string name = given.substr(0, given.find('=') + 1);
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(given);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = setup.start_dir.empty() ? scratch.path() : scratch.at(setup.start_dir);
    const int sysop_slave = sysop_pty_           ? sysop_pty_->slave
                            : setup.shared_sysop ? setup.shared_sysop->slave
                                                 : -1;
    const bool own_terminal = setup.shared_sysop == nullptr;
    const std::string dev_dir = setup.dev_dir;
    const bool without_locale_files = setup.without_locale_files;
    const std::string dev_null = dev_dir + "/null", dev_pts = dev_dir + "/pts";
    const int stdio_slave = setup.line == DoorLine::stdio ? line_->slave : -1;
    const int server = server_;
    const int handle = setup.socket_handle;
    const uid_t uid = door_user_uid();
    const gid_t gid = door_user_gid();
    const bool drop_root = geteuid() == 0;
    const std::vector<int> closed = setup.closed_descriptors;
    const long size_limit = setup.file_size_limit;

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDWR);
        // Private mounts, so nothing of this /dev is seen outside the door.
        if (!dev_dir.empty() &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("/dev/null", dev_null.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             mount("/dev/pts", dev_pts.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
             mount(dev_dir.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0))
            _exit(125);
        if (without_locale_files &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("tmpfs", "/usr/lib/locale", "tmpfs", 0, nullptr) != 0))
            _exit(125);
        const int terminal = stdio_slave >= 0 ? stdio_slave : sysop_slave;
        if (terminal >= 0) {
            if (stdio_slave >= 0 || own_terminal) ioctl(terminal, TIOCSCTTY, 0);
            dup2(terminal, 0);
            dup2(terminal, 1);
            dup2(terminal, 2);
        } else {
            dup2(null_fd, 0);
            dup2(out_pipe[1] >= 0 ? out_pipe[1] : null_fd, 1);
            dup2(null_fd, 2);
        }
        if (server >= 0) {
            // The BBS's socket, open across exec under the number it names.
            if (server == handle) fcntl(server, F_SETFD, 0);
            else dup2(server, handle);
            for (int fd = 3; fd < handle; ++fd) close(fd);
            closefrom(handle + 1);
        } else {
            closefrom(3);
        }
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        const rlimit file_size{static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
        if (size_limit >= 0 && setrlimit(RLIMIT_FSIZE, &file_size) != 0) _exit(126);
        for (int fd : closed) close(fd);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (sysop_pty_) sysop_pty_->close_slave();
    if (stdio_slave >= 0) line_->close_slave();   // the door's own now
    if (server_ >= 0) {
        close(server_);
        server_ = -1;
    }
    if (out_pipe[1] >= 0) {
        close(out_pipe[1]);
        stdout_pipe_ = out_pipe[0];
        fcntl(stdout_pipe_, F_SETFD, FD_CLOEXEC);
    }
}

Door::~Door() {
    if (pid_ > 0 && running()) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (stdout_pipe_ >= 0) close(stdout_pipe_);
    if (client_ >= 0) close(client_);
    if (server_ >= 0) close(server_);
}

// The test keeps the client's end, the door inherits the server's.
// Buffers of a size a caller's connection over the Internet has, not the
// megabytes the loopback grows to: what the door sends beyond them waits
// until the caller reads.
void Door::connect_telnet() {
    if (!loopback_connection(&client_, &server_))
        throw std::runtime_error("telnet connection on the loopback");
    const int bytes = 16384;
    setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(server_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

int Door::caller_fd() const {
    if (line_kind_ == DoorLine::telnet) return client_;
    return line_ ? line_->master : -1;
}

// What a telnet client shows of what it received: the commands taken out,
// IAC IAC as one FFh.
std::string Door::telnet_data(const std::string& bytes) {
    const std::string in = telnet_pending_ + bytes;
    telnet_pending_.clear();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\xff') {
            out += in[i];
            continue;
        }
        size_t end = i + 1;   // the last byte of the command
        if (end < in.size()) {
            const auto verb = static_cast<unsigned char>(in[end]);
            if (verb >= 251 && verb <= 254) ++end;
            else if (verb == 250) end = in.find("\xff\xf0", i + 2) + 1;
        }
        if (end == 0 || end >= in.size()) {
            telnet_pending_ = in.substr(i);
            break;
        }
        if (in[i + 1] == '\xff') out += '\xff';
        i = end;
    }
    return out;
}

// COMn is made anew for each door, so doors started one after another in
// one directory each find their own line (the door opens it at start-up).
void Door::link_port(const Scratch& scratch, int port) {
    const std::string name = "COM" + std::to_string(port);
    const std::string temp = scratch.at("." + name + ".new");
    unlink(temp.c_str());
    if (symlink(line_->slave_name.c_str(), temp.c_str()) != 0 ||
        rename(temp.c_str(), scratch.at(name).c_str()) != 0)
        throw std::runtime_error("cannot link " + name);
}

void Door::pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        send_answers_due();
        pollfd fds[3];
        int n = 0;
        int line_at = -1, sysop_at = -1, out_at = -1;
        if (line_open_ && caller_reads_) {
            line_at = n;
            fds[n++] = {caller_fd(), POLLIN, 0};
        }
        if (sysop_open_ && sysop_reads_) {
            sysop_at = n;
            fds[n++] = {sysop_pty_->master, POLLIN, 0};
        }
        if (stdout_pipe_ >= 0) {
            out_at = n;
            fds[n++] = {stdout_pipe_, POLLIN, 0};
        }
        if (n == 0) {
            usleep(static_cast<useconds_t>(std::min(ms_left(end), 10)) * 1000);
            continue;
        }
        if (poll(fds, static_cast<nfds_t>(n), std::min(ms_left(end), 10)) <= 0) continue;
        char buf[8192];
        auto take = [&](int at, int fd, std::string& into, bool& open) -> ssize_t {
            if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) into.append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EAGAIN) open = false;
            return got;
        };
        ssize_t got = take(line_at, caller_fd(), line_bytes, line_open_);
        if (got > 0) {
            const std::string bytes(buf, static_cast<size_t>(got));
            feed_caller(line_kind_ == DoorLine::telnet ? telnet_data(bytes) : bytes);
            // The door has the line open once it writes to it: from now on
            // only the door holds the slave side.
            line_->close_slave();
        }
        got = take(sysop_at, sysop_pty_ ? sysop_pty_->master : -1, sysop_bytes, sysop_open_);
        if (got > 0) sysop.feed(std::string(buf, static_cast<size_t>(got)));
        bool out_open = true;
        take(out_at, stdout_pipe_, stdout_bytes, out_open);
        if (!out_open) {
            close(stdout_pipe_);
            stdout_pipe_ = -1;
        }
    } while (ms_left(end) > 0);
}

void Door::feed_caller(const std::string& bytes) {
    terminal_bytes += bytes;
    if (terminal_ != CallerTerminal::bbs) {
        feed_vt100(bytes);
        return;
    }
    static const std::string clear = "\x1b[2J";
    std::string in = caller_pending_ + bytes;
    caller_pending_.clear();
    for (size_t keep = clear.size() - 1; keep > 0; --keep)
        if (in.size() >= keep && in.compare(in.size() - keep, keep, clear, 0, keep) == 0) {
            caller_pending_ = in.substr(in.size() - keep);
            in.resize(in.size() - keep);
            break;
        }
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b == 12 || in.compare(i, clear.size(), clear) == 0) {
            out += "\x1b[2J\x1b[H";
            if (b != 12) i += clear.size() - 1;
        } else if (b >= 0x80) {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            out += static_cast<char>(b);
        }
    }
    caller.feed(out);
    answer_reports();
}

void Door::feed_vt100(const std::string& bytes) {
    if (terminal_ == CallerTerminal::vt100_utf8) {
        caller.feed(bytes);
    } else {
        std::string out;
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80) {
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            } else {
                out += c;
            }
        }
        caller.feed(out);
    }
    answer_reports();
}

// What the terminal answers the door's questions (where its cursor is).
void Door::answer_reports() {
    const std::string reports = caller.answers();
    if (terminal_ == CallerTerminal::vt100_silent || reports.empty()) return;
    if (answer_delay_ms_ == 0) send(reports);
    else answers_due_.emplace_back(Clock::now() + std::chrono::milliseconds(answer_delay_ms_), reports);
}

void Door::send_answers_due() {
    while (!answers_due_.empty() && answers_due_.front().first <= Clock::now()) {
        send(answers_due_.front().second);
        answers_due_.erase(answers_due_.begin());
    }
}

int pc_colour(const VtermCell& cell) {
    static const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int base = cell.fg >= 0 && cell.fg < 8 ? pc_of_ansi[cell.fg] : 7;
    return base + (cell.bold ? 8 : 0);
}

bool Door::wait_until(bool (*seen)(const Door&, const std::string&), const std::string& text,
                      int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (seen(*this, text)) return true;
        if (ms_left(end) == 0) return false;
        pump(std::min(ms_left(end), 20));
    }
}

bool Door::wait_for(const std::string& text, int timeout_ms) {
    return wait_until([](const Door& d, const std::string& t) { return d.caller.contains(t); }, text,
                      timeout_ms);
}

bool Door::wait_for_sysop(const std::string& text, int timeout_ms) {
    return wait_until([](const Door& d, const std::string& t) { return d.sysop.contains(t); }, text,
                      timeout_ms);
}

bool Door::wait_for_bytes(const std::string& bytes, int timeout_ms) {
    return wait_until(
        [](const Door& d, const std::string& t) { return d.line_bytes.find(t) != std::string::npos; }, bytes,
        timeout_ms);
}

void Door::send(const std::string& keys) {
    if (!line_open_) return;
    if (line_kind_ != DoorLine::telnet) return line_->send(keys);
    for (size_t done = 0; done < keys.size();) {
        ssize_t n = write(client_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write to the telnet socket failed");
        done += static_cast<size_t>(n);
    }
}

size_t Door::send_now(const std::string& keys) {
    if (!line_open_) return 0;
    const int fd = caller_fd();
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = write(fd, keys.data(), keys.size());
    fcntl(fd, F_SETFL, flags);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void Door::send_sysop(const std::string& keys) {
    if (sysop_open_) sysop_pty_->send(keys);
}

// What arrived before is shown in the old size, as a terminal would.
void Door::resize_sysop(int rows, int cols, bool emulate) {
    pump(20);
    sysop_pty_->resize(rows, cols);
    if (emulate) sysop.resize(rows, cols);
}

void Door::hang_up() {
    line_->close_slave();
    line_->close_master();
    if (client_ >= 0) close(client_);
    client_ = -1;
    line_open_ = false;
}

void Door::signal(int sig) { ::kill(pid_, sig); }

bool Door::running() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

// Once the door has ended, all it wrote is still in the pseudo-terminals.
void Door::reap_output() {
    for (int i = 0; i < 50 && (line_open_ || sysop_open_ || stdout_pipe_ >= 0); ++i) {
        const size_t before = line_bytes.size() + sysop_bytes.size() + stdout_bytes.size();
        pump(10);
        if (before == line_bytes.size() + sysop_bytes.size() + stdout_bytes.size() && i > 2) break;
    }
}

int Door::wait_exit(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (ms_left(end) == 0) {
            const std::string waits = thread_waits(pid_);
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            ended_ = true;
            ADD_FAILURE() << "the door did not end within " << timeout_ms << " ms; its threads wait in"
                          << waits;
            return -1;
        }
        pump(std::min(ms_left(end), 10));
    }
    reap_output();
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

termios Door::sysop_settings() const {
    termios t{};
    if (sysop_pty_ && sysop_pty_->master >= 0) tcgetattr(sysop_pty_->master, &t);
    return t;
}

termios Door::line_settings() const {
    termios t{};
    if (line_ && line_->master >= 0) tcgetattr(line_->master, &t);
    return t;
}

std::string wall_file(const std::vector<std::string>& oneliners) {
    std::string dat = std::to_string(oneliners.size()) + "0";
    for (const std::string& line : oneliners) dat += "\r\n" + line;
    return dat;
}

std::string post_oneliner(Door& door, const std::string& text, const char* until) {
    const struct {
        const char* wait;
        std::string keys;
    } steps[] = {
        {"Add A OneLiner (y/N) ?", "y"},
        {"Hit [ENTER] When Done.", text + "\r"},
        {">bort ?", "s"},
        {until, ""},
    };
    for (const auto& step : steps) {
        if (!door.wait_for(step.wait)) return std::string("no \"") + step.wait + "\" on the caller's screen";
        door.send(step.keys);
    }
    return "";
}

bool sysop_terminal_restored(const Door& door) {
    const termios t = door.sysop_settings();
    const size_t keypad_on = door.sysop_bytes.rfind("\x1b[?1h");
    const size_t keypad_off = door.sysop_bytes.rfind("\x1b[?1l");
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && door.sysop.cursor_visible() &&
           (keypad_on == std::string::npos || (keypad_off != std::string::npos && keypad_off > keypad_on));
}

// ---------------------------------------------------------------- nodes and programs

std::string start_callers(const Scratch& node, const std::vector<std::string>& names, Doors& doors) {
    for (const std::string& name : names) {
        DoorSetup setup;
        setup.caller.name = name;
        doors.push_back(std::make_unique<Door>(node, setup));
        if (!doors.back()->wait_for("Add A OneLiner (y/N) ?"))
            return name + " got no menu: " + doors.back()->line_bytes;
    }
    return "";
}

std::string post_all(Doors& doors, const std::vector<std::string>& texts,
                     const std::function<void()>& before_save) {
    const struct {
        const char* wait;
        bool text;
        const char* keys;
    } steps[] = {
        {"->", false, "y"},
        {">bort ?", true, "\r"},
        {"...Please Wait...", false, "s"},
    };
    for (const auto& step : steps) {
        if (step.keys[0] == 's' && before_save) before_save();
        for (size_t i = 0; i < doors.size(); ++i) doors[i]->send((step.text ? texts[i] : "") + step.keys);
        for (size_t i = 0; i < doors.size(); ++i)
            if (!doors[i]->wait_for(step.wait, 10000))
                return texts[i] + ": no \"" + step.wait + "\" after \"" + step.keys + "\"";
    }
    return "";
}

Ran run_program(const Scratch& scratch, const std::vector<std::string>& argv_in, const RunOptions& options) {
    std::unique_ptr<PtyPair> pty;
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
    if (options.terminal) {
        pty = std::make_unique<PtyPair>();
        termios t{};
        tcgetattr(pty->slave, &t);
        t.c_oflag |= OPOST | ONLCR;
        tcsetattr(pty->slave, TCSANOW, &t);
    } else if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe");
    }
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe");

    // Everything the child needs is built before fork.
    std::vector<std::string> args = argv_in;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = options.dir.empty() ? scratch.path() : scratch.at(options.dir);
    const int out_fd = pty ? pty->slave : out_pipe[1];
    const int err_fd = pty ? pty->slave : err_pipe[1];
    const uid_t uid = door_user_uid();
    const gid_t gid = door_user_gid();
    const bool drop_root = geteuid() == 0 && !options.as_tester;
    const std::string stdout_path = options.stdout_path;

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (pty) setsid();
        dup2(in_pipe[0], 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!stdout_path.empty()) {
            int fd = open(stdout_path.c_str(), O_WRONLY);
            if (fd < 0 || dup2(fd, 1) != 1) _exit(126);
        }
        closefrom(3);
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    if (pty) {
        pty->close_slave();
    } else {
        close(out_pipe[1]);
        close(err_pipe[1]);
    }
    // Small inputs only: they fit the pipe, so writing first cannot block.
    if (!options.input.empty() && write(in_pipe[1], options.input.data(), options.input.size()) !=
                                      static_cast<ssize_t>(options.input.size()))
        ADD_FAILURE() << "the input did not fit the pipe";
    close(in_pipe[1]);

    Ran ran;
    const int read_fds[2] = {pty ? pty->master : out_pipe[0], pty ? -1 : err_pipe[0]};
    std::string* into[2] = {&ran.out, &ran.err};
    bool open[2] = {true, read_fds[1] >= 0};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while ((open[0] || open[1]) && ms_left(end) > 0) {
        pollfd fds[2];
        int at[2] = {-1, -1};
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i)
            if (open[i]) {
                at[i] = static_cast<int>(n);
                fds[n++] = {read_fds[i], POLLIN, 0};
            }
        if (poll(fds, n, ms_left(end)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (at[i] < 0 || !(fds[at[i]].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            ssize_t got = read(read_fds[i], buf, sizeof buf);
            if (got > 0) into[i]->append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) open[i] = false;   // EIO: the pty's last writer is gone
        }
    }
    if (open[0] || open[1]) {
        ::kill(pid, SIGKILL);
        ADD_FAILURE() << argv_in[0] << " did not end within 20 s";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!pty) {
        close(out_pipe[0]);
        close(err_pipe[0]);
    }
    return ran;
}
