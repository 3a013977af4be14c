#include "tests/support/crowd.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Every door is a process of the door's user and a terminal held open here:
// a limit below the crowd is raised as far as the hard limit allows.
void make_room(int resource, rlim_t needed) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    setrlimit(resource, &limit);
}

// Reads what every door sent, in turn and without waiting on any one, until
// each shows `text`: a door that is slow holds up no other's reading.
std::string wait_each(Doors& doors, const char* text, const std::string& after, Clock::time_point end) {
    std::vector<bool> seen(doors.size());
    size_t left = doors.size();
    while (left > 0) {
        size_t before = left;
        for (size_t i = 0; i < doors.size(); ++i) {
            if (seen[i]) continue;
            doors[i]->pump(0);
            if (doors[i]->caller.contains(text)) {
                seen[i] = true;
                --left;
            }
        }
        if (left == 0) break;
        if (Clock::now() >= end) {
            const size_t i = static_cast<size_t>(std::find(seen.begin(), seen.end(), false) - seen.begin());
            return std::to_string(left) + " callers saw no \"" + text + "\" after " + after + ", caller " +
                   std::to_string(i + 1) + " got: " + doors[i]->line_bytes;
        }
        if (left == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
}

}   // namespace

std::string Crowd::gather(const Scratch& node, const std::vector<std::string>& texts, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const rlim_t room = 2 * texts.size() + 256;
    make_room(RLIMIT_NOFILE, room);
    make_room(RLIMIT_NPROC, room);
    DoorSetup setup;
    setup.line = DoorLine::stdio;
    setup.command = {
        "/bin/sh", "-c",
        "exec '" SKRIVEL_BINARY "' --charset=cp437 skrivel.cfg STDIO 2>>" + std::string(CROWD_ERRORS)};
    // Written once: a door starting must never read one half rewritten.
    node.write(setup.config_name, crlf_lines(setup.config));
    node.write(setup.drop_dir + "/DOOR.SYS", door_sys(setup.caller).bytes);
    setup.config.clear();
    for (size_t i = 0; i < texts.size(); ++i) doors.push_back(std::make_unique<Door>(node, setup));
    std::string failed = wait_each(doors, "Add A OneLiner (y/N) ?", "the start", end);
    if (!failed.empty()) return failed;
    for (auto& door : doors) door->send("y");
    failed = wait_each(doors, "->", "y", end);
    if (!failed.empty()) return failed;
    for (size_t i = 0; i < doors.size(); ++i) doors[i]->send(texts[i] + "\r");
    return wait_each(doors, ">bort ?", "the text", end);
}

void Crowd::press_save() {
    for (auto& door : doors) door->send("s");
}

std::string Crowd::wait_saved(int timeout_ms) {
    return wait_each(doors, "...Please Wait...", "S", Clock::now() + std::chrono::milliseconds(timeout_ms));
}
