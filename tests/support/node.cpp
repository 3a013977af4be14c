#include "tests/support/node.h"

#include <cerrno>
#include <fstream>
#include <ftw.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void give_to_door(const std::string& path, mode_t mode) {
    if (geteuid() == 0 && chown(path.c_str(), door_user_uid(), door_user_gid()) != 0)
        throw std::runtime_error("chown " + path);
    chmod(path.c_str(), mode);
}

// A symbolic link is removed as it is: chmod would reach through it to its
// target, outside the scratch directory.
int remove_entry(const char* path, const struct stat*, int type, FTW*) {
    if (type != FTW_SL && type != FTW_SLN) chmod(path, 0700);
    return remove(path);
}

}   // namespace

uid_t door_user_uid() {
    if (geteuid() != 0) return geteuid();
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

gid_t door_user_gid() {
    if (geteuid() != 0) return getegid();
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

// ---------------------------------------------------------------- Scratch

Scratch::Scratch() {
    char name[] = "/tmp/skrivel-node-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    give_to_door(path_, 0755);
}

Scratch::~Scratch() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

void Scratch::make_dir(const std::string& name) const {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash > 0) make_dir(name.substr(0, slash));
    std::string full = at(name);
    if (mkdir(full.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + full);
    give_to_door(full, 0755);
}

void Scratch::make_fifo(const std::string& name) const {
    std::string full = at(name);
    if (mkfifo(full.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + full);
    give_to_door(full, 0666);
}

void Scratch::write(const std::string& name, const std::string& bytes) const {
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) make_dir(name.substr(0, slash));
    std::string full = at(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) throw std::runtime_error("write " + full);
    give_to_door(full, 0644);
}

std::string Scratch::read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Scratch::exists(const std::string& name) const {
    struct stat st {};
    return lstat(at(name).c_str(), &st) == 0;
}

// ---------------------------------------------------------------- files

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

DropFile door_sys(const Caller& c) {
    // clang-format off
    return {"DOOR.SYS", crlf_lines({
        "COM" + std::to_string(c.port) + ":", std::to_string(c.baud), "8", "1", "38400", "Y", "N",
        "Y", "Y", c.name, c.location, "555-0123", "555-0199", "SECRET", std::to_string(c.security),
        "42", "12-24-93", std::to_string(c.minutes * 60), std::to_string(c.minutes),
        c.ansi ? "GR" : "NG", "25", "N", "1,2,3", "1", "12-31-99", "17", "Z", "3", "11", "0",
        "9999", "01-01-60", "C:\\BBS\\", "C:\\BBS\\GEN\\", "Sam Sysop", "Johnny", "00:00", "Y",
        "N", "Y", "7", "0", "12-23-93", "13:45", "20:10", "9999", "0", "120", "480",
        "Likes walls", "4", "17"})};
    // clang-format on
}

DropFile door32_sys(const Caller& c, int type, int handle) {
    return {"DOOR32.SYS", crlf_lines({std::to_string(type), std::to_string(handle), std::to_string(c.baud),
                                      "Linux BBS 1.0", "17", c.name, "Johnny", std::to_string(c.security),
                                      std::to_string(c.minutes), c.ansi ? "1" : "0", "2"})};
}
