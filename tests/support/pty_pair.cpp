#include "tests/support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    char name[256] = "";
    if (openpty(&master, &slave, name, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    slave_name = name;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    close_slave();
    close_master();
}

void PtyPair::resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master, TIOCSWINSZ, &ws) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

void PtyPair::close_slave() {
    if (slave >= 0) close(slave);
    slave = -1;
}

void PtyPair::close_master() {
    if (master >= 0) close(master);
    master = -1;
}

void PtyPair::send(const std::string& text) const {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(master, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write to pty failed");
        done += static_cast<size_t>(n);
    }
}

void PtyPair::make_cooked() const {
    termios t{};
    tcgetattr(slave, &t);
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tcsetattr(slave, TCSANOW, &t);
}

std::string PtyPair::receive(int timeout_ms, const std::string& until) const {
    return receive_from(master, timeout_ms, until);
}

std::string receive_from(int fd, int timeout_ms, const std::string& until) {
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string got;
    for (;;) {
        if (!until.empty() && got.find(until) != std::string::npos) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;   // EIO: every slave side is closed
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}
