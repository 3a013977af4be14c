// syslog_listener.h - a stand-in for the system log, for a door that runs
// with a /dev of its own (DoorSetup::dev_dir): a datagram socket bound as
// `log` in a fresh directory, which that door's syslog(3) finds as /dev/log.
// The machine's own /dev is never touched.
#pragma once

#include <string>
#include <vector>

class SyslogListener {
public:
    SyslogListener();
    ~SyslogListener();
    SyslogListener(const SyslogListener&) = delete;
    SyslogListener& operator=(const SyslogListener&) = delete;

    // Whether this machine lets a test give a door its own /dev: the test
    // runs as root and may make a mount namespace.  Empty when it can; else
    // why not, for the test's skip message.
    static std::string unavailable();

    const std::string& dev_dir() const { return dir_; }
    // From now on the log reads nothing and its queue is full, as a stalled
    // journal's: a sender that waits for room waits for ever.
    void stall();
    // Whether a message holding `text` arrived within timeout_ms.
    bool wait_for(const std::string& text, int timeout_ms = 5000);
    // Every message so far, as the socket received it ("<pri>date skrivel[pid]: text").
    const std::vector<std::string>& messages() const { return messages_; }

private:
    void receive(int timeout_ms);

    std::string dir_;
    int fd_ = -1;
    std::vector<std::string> messages_;
};
