// What the sysop learns of a failure once the door runs: every such report
// goes through here, on its way to standard error and the system log (which
// alone has it when standard error is the caller's line).
#include "door/door_internal.h"
#include "platform/host.h"

#include <cstdio>

void door_report_failure(const char* what, const char* why) {
    char line[2 * DOOR_TEXT + 160];
    std::snprintf(line, sizeof line, "\xfe ERROR: %s: %s!\n", what, why);
    host_stderr_write(line);
    door_log_error(line, nullptr);
}

void door_report_note(const char* text) {
    char line[2 * DOOR_TEXT + 160];
    std::snprintf(line, sizeof line, "%s\n", text);
    host_stderr_write(line);
    host_syslog(HostLog::notice, text);
}
