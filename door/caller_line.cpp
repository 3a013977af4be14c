// The kinds of line the door puts its caller on besides COMn's serial
// device, and what chooses each: argument 2 STDIO, or DOOR32.SYS's comm
// type with its handle; and the port and speed of a call on one of them.
// The kind is decided here alone; a new kind is a row of this table, and
// its kind in the host (platform/posix/uart.h says what that takes).
#include "door/door_internal.h"

#include "comm/com.h"
#include "platform/host.h"

#include <cstring>

namespace {

constexpr long NO_COMM_TYPE = -1;   // no DOOR32.SYS comm type names the kind

struct CallerLine {
    HostLine line;
    long door32_comm_type;
    const char* refused;   // %s: the handle as the drop file wrote it
};
constexpr CallerLine CALLER_LINES[] = {
    {HostLine::stdio, NO_COMM_TYPE, "ERROR: Standard input and output are not open for the caller"},
    {HostLine::serial, 1, "ERROR: Comm handle %s is not an open serial device"},
    {HostLine::telnet, 2, "ERROR: Comm handle %s is not a connected telnet socket"},
};

const CallerLine& row_of(HostLine line) {
    for (const CallerLine& c : CALLER_LINES)
        if (c.line == line) return c;
    return CALLER_LINES[0];
}

}   // namespace

bool door_door32_line(long comm_type, HostLine* line) {
    for (const CallerLine& c : CALLER_LINES) {
        if (c.door32_comm_type == NO_COMM_TYPE || c.door32_comm_type != comm_type) continue;
        *line = c.line;
        return true;
    }
    return false;
}

void door_make_remote(int port) {
    door_info.com_port = port >= 1 && port <= 4 ? static_cast<int16_t>(port) : 1;
    // A remote call needs a speed: with 0 the door would take it for a local one.
    if (door_info.baud <= 0) door_info.baud = 38400;
}

void door_choose_stdio_line() {
    door_caller_on_stdio = door_argc > 2 && std::strcmp(door_argv[2], "STDIO") == 0;
    // Before the first message, so that even the configuration file's errors
    // stay off the caller's stream.
    if (door_caller_on_stdio) host_stdio_is_caller();
}

// A BBS that starts the door on a pseudo-terminal has the caller there,
// whatever the drop file says about the port or a local call.
void door_use_stdio_line() {
    door_make_remote(door_info.com_port);
    // A descriptor the door was started without is /dev/null by now.
    constexpr unsigned STDIN_AND_STDOUT = 0b011;
    if ((door_closed_std_descriptors & STDIN_AND_STDOUT) != 0) door_refuse_line(HostLine::stdio, nullptr);
    door_use_line(HostLine::stdio, -1, nullptr);
}

void door_use_line(HostLine line, int handle, const char* as_written) {
    if (!com_use_line(door_info.com_port, line, handle)) door_refuse_line(line, as_written);
}

void door_refuse_line(HostLine line, const char* as_written) { door_fatal(row_of(line).refused, as_written); }
