#include "tests/support/caller_line.h"
#include "tests/support/loopback.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

}   // namespace

CallerLine::CallerLine(LineKind kind) {
    if (kind == LineKind::tcp) {
        if (!loopback_connection(&master_, &slave_)) fail("a connection on the loopback");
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
        if (n < 0) fail("write to the caller's line");
        done += static_cast<size_t>(n);
    }
}

size_t CallerLine::read_until(std::string& bytes, const std::function<size_t(const std::string&)>& done,
                              Clock::time_point* seen, int timeout_ms) const {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        size_t at = done(bytes);
        if (at != std::string::npos) {
            *seen = Clock::now();
            return at;
        }
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) {
            errno = 0;
            fail("timed out waiting on the caller's line");
        }
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n == 0) errno = 0;
        if (n <= 0) fail("the caller's line closed");
        bytes.append(buf, static_cast<size_t>(n));
    }
}
