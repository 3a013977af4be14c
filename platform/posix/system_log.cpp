// The system log: where set-up errors and the end of every call are written
// for a sysop whose BBS showed the door's screen to nobody.  journalctl -t
// skrivel shows them.
//
// The door speaks to /dev/log itself rather than through syslog(3), whose
// send waits while the log daemon reads nothing (a stalled journal, its
// queue full): a line the log cannot take at once is lost, never the call.
// The socket never blocks, and no signal is held back meanwhile.
#include "platform/cp437.h"
#include "platform/host.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Whether the bytes are UTF-8: what a sysop wrote on Linux (a path, a
// name) usually is; a caller's name from a BBS of code page 437 is not.
bool is_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i++]);
        int follow;
        if (lead < 0x80) follow = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) follow = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) follow = 2;
        else if (lead >= 0xF0 && lead <= 0xF4) follow = 3;
        else return false;
        for (; follow > 0; --follow, ++i)
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

constexpr const char* LOG_SOCKET = "/dev/log";
constexpr int FACILITY_USER = 1 << 3;
constexpr int SEVERITY_ERR = 3;
constexpr int SEVERITY_NOTICE = 5;

int log_fd = -1;
bool log_stream = false;   // a daemon that listens on a stream socket

// Descriptors 0-2 may be closed when this first runs: the socket must not
// take one of their numbers and stand in for the caller's output.
int above_standard_descriptors(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

void disconnect() {
    if (log_fd >= 0) close(log_fd);
    log_fd = -1;
}

// A datagram socket as the log daemons of today listen on, else a stream.
bool connect_log() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", LOG_SOCKET);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        log_fd = above_standard_descriptors(socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (log_fd < 0) return false;
        if (connect(log_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            log_stream = type == SOCK_STREAM;
            return true;
        }
        bool wrong_type = errno == EPROTOTYPE;
        disconnect();
        if (!wrong_type) return false;
    }
    return false;
}

// The form syslog(3) sends: "<priority>Mmm dd hh:mm:ss skrivel[pid]: text";
// on a stream each message ends in a NUL.
std::string message(int severity, const std::string& line) {
    char head[64];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    size_t n = std::snprintf(head, sizeof head, "<%d>", FACILITY_USER | severity);
    n += strftime(head + n, sizeof head - n, "%b %e %T ", &local);
    std::snprintf(head + n, sizeof head - n, "skrivel[%ld]: ", static_cast<long>(getpid()));
    std::string text = head + line;
    if (log_stream) text += '\0';
    return text;
}

// One attempt, and one more on a fresh connection when the daemon has
// restarted since; a log that would make the door wait gets nothing.
void send_line(int severity, const std::string& line) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (log_fd < 0 && !connect_log()) return;
        const std::string text = message(severity, line);
        ssize_t sent = send(log_fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(text.size())) return;
        // Part of a message leaves a stream out of step: it starts again.
        bool gone = sent >= 0 || errno == ECONNREFUSED || errno == ENOTCONN || errno == EPIPE ||
                    errno == ECONNRESET || errno == EDESTADDRREQ;
        if (!gone) return;
        disconnect();
        if (sent >= 0) return;
    }
}

}   // namespace

void host_syslog(HostLog level, const char* text) {
    // A log line is one line: bells and line ends have no place in it.
    std::string line;
    for (const char* p = text; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) line += *p;
    if (!is_utf8(line)) {
        std::string converted;
        char glyph[CP437_UTF8_MAX];
        for (unsigned char byte : line) converted.append(glyph, static_cast<size_t>(cp437_utf8(byte, glyph)));
        line = converted;
    }
    send_line(level == HostLog::error ? SEVERITY_ERR : SEVERITY_NOTICE, line);
}
