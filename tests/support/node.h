// node.h - a node's directory and the files a BBS writes there, for the
// tests and the benchmarks that run the built door.
//
// When the tests run as root the door runs as an unprivileged user, as a
// BBS would run it, so that file permissions mean what they mean on a node;
// every file and directory a Scratch makes belongs to that user.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The user the door runs as: a BBS never runs a door as root, and as root
// a read-only file would not be read-only.
uid_t door_user_uid();
gid_t door_user_gid();

// A fresh directory under /tmp, removed with everything in it at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (making its directories), readable and writable by the
    // door's user.
    void write(const std::string& name, const std::string& bytes) const;
    void make_dir(const std::string& name) const;      // with the directories above it
    void make_fifo(const std::string& name) const;     // readable and writable by all
    std::string read(const std::string& name) const;   // "" when missing
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// The caller on the line.
struct Caller {
    std::string name = "JOHN DOE";
    int security = 30;
    int minutes = 45;
    int port = 1;   // COMn; 0 for a call at the local console
    long baud = 19200;
    bool ansi = true;
    std::string location = "Bergen, Norway";
};

struct DropFile {
    std::string name;   // as the BBS spells it
    std::string bytes;
};

// A GAP DOOR.SYS, all 52 lines, describing the caller.
DropFile door_sys(const Caller& caller);

// A DOOR32.SYS, its eleven lines, describing the caller on a line of comm
// type `type` (0 local, 1 serial, 2 telnet) with descriptor `handle`.
DropFile door32_sys(const Caller& caller, int type, int handle);

// Lines joined with CR LF, as a sysop's editor on DOS writes them.
std::string crlf_lines(const std::vector<std::string>& lines);
