// What the sysop learns of a failure once the door runs, and of a
// configuration the door read in part: every such report goes through here,
// on its way to standard error and the system log (which alone has it when
// standard error is the caller's line).  Each is kept, so that a screen
// drawn over it cannot take it from the sysop.
#include "door/door_internal.h"
#include "platform/host.h"

#include <cstdio>
#include <cstring>

void door_report_failure(const char* what, const char* why) {
    char words[2 * DOOR_TEXT + 160];
    std::snprintf(words, sizeof words, "ERROR: %s: %s", what, why);
    char line[sizeof words + 8];
    std::snprintf(line, sizeof line, DOOR_LINE_FRAME, words);
    host_stderr_write(line);
    host_keep_message(line);
    door_log_error(line, nullptr);
}

void door_report_note(const char* text) {
    char line[2 * DOOR_TEXT + 160];
    std::snprintf(line, sizeof line, "%s\n", text);
    host_stderr_write(line);
    host_keep_message(line);
    host_syslog(HostLog::notice, text);
}

void door_warn(const char* words, const char* arg, const char* logged) {
    char format[DOOR_WORDS_BYTES];
    std::snprintf(format, sizeof format, DOOR_LINE_FRAME, words);
    char line[DOOR_PATH_BYTES + 160];
    door_fill_hole(line, sizeof line, format, arg);
    host_stderr_write(line);
    host_keep_message(line);
    door_log_error(format, logged);
}

void door_fill_hole(char* out, size_t size, const char* format, const char* arg) {
    size_t len = 0;
    auto append = [&](const char* text, size_t n) {
        if (n > size - 1 - len) n = size - 1 - len;
        std::memcpy(out + len, text, n);
        len += n;
    };
    const char* hole = arg != nullptr ? std::strstr(format, "%s") : nullptr;
    if (hole == nullptr) {
        append(format, std::strlen(format));
    } else {
        append(format, static_cast<size_t>(hole - format));
        append(arg, std::strlen(arg));
        append(hole + 2, std::strlen(hole + 2));
    }
    out[len] = '\0';
}
