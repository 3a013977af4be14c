// pty_pair.h - a pseudo-terminal pair for tests that talk to the door or the
// host as a terminal would.
#pragma once

#include <string>

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slave_name;

    PtyPair();   // raw on both sides, 80 x 25
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The terminal's new size; the kernel tells the foreground process group
    // of a controlling terminal with SIGWINCH.
    void resize(int rows, int cols) const;
    // The slave side as a terminal starts: cooked and echoing.
    void make_cooked() const;
    void close_slave();
    void close_master();   // the far side hangs up
    // Writes all of text to the master side.
    void send(const std::string& text) const;
    // Reads what arrives on the master side within timeout_ms, returning
    // early once `until` has been seen (when not empty).
    std::string receive(int timeout_ms, const std::string& until = "") const;
};

// The same for any descriptor: a socket, a pipe, either side of a pair.
std::string receive_from(int fd, int timeout_ms, const std::string& until = "");
