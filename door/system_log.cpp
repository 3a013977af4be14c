// What the door tells the system log: the errors that end it before a call
// begins, the failures a caller is not told of, and one line at the end of
// every call.  A BBS that runs its doors where nobody watches their screens
// keeps only an exit code; this is what the sysop reads instead.
#include "comm/com.h"
#include "door/door_internal.h"
#include "platform/host.h"

#include <cstdio>
#include <cstring>

namespace {

constinit char (&log_text)[sizeof door_state.log_text] = door_state.log_text;
constexpr size_t LOG_TEXT = sizeof log_text;

constinit DoorEnd& call_end = door_state.call_end;
constinit bool& oneliner_saved = door_state.oneliner_saved;

// Indexed by DoorEnd.
constexpr const char* END_TEXTS[] = {
    "stopped by a signal", "the caller left", "the sysop ended it (F9)",
    "idle too long",       "time used up",    "carrier lost",
};

}   // namespace

void door_log_error(const char* format, const char* arg) {
    door_fill_hole(log_text, LOG_TEXT, format, arg);
    // The marker that opens each line of the door's messages on the console
    // says nothing in a log, where every line is a message: a message of two
    // lines becomes one, its lines joined by a blank.
    size_t to = 0;
    for (size_t from = 0; log_text[from] != '\0';) {
        // A line begins after its line end and the bells that may follow it.
        bool line_start = from == 0 || static_cast<unsigned char>(log_text[from - 1]) < 0x20;
        // The frame's opening, FEh and a blank: its first two bytes.
        if (line_start && std::strncmp(log_text + from, DOOR_LINE_FRAME, 2) == 0) {
            if (from > 0) log_text[to++] = ' ';
            from += 2;
            continue;
        }
        log_text[to++] = log_text[from++];
    }
    log_text[to] = '\0';
    host_syslog(HostLog::error, log_text);
}

const char* door_logged_name() {
    char(&name)[sizeof door_state.logged_name] = door_state.logged_name;
    size_t i = 0;
    for (; door_info.user_name[i] != '\0' && i + 1 < sizeof name; ++i) {
        auto c = static_cast<unsigned char>(door_info.user_name[i]);
        name[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    name[i] = '\0';
    return name;
}

void door_set_end(DoorEnd how) { call_end = how; }

void door_note_saved() { oneliner_saved = true; }

void door_log_call_end() {
    DoorEnd how = call_end;
    // The carrier is looked at only where no other end was named: the door
    // leaves through exit from wherever it finds the caller gone.
    if (how == DoorEnd::stopped && door_info.baud != 0 && !com_carrier()) how = DoorEnd::carrier;
    char speed[16] = "local";
    if (door_info.baud != 0) std::snprintf(speed, sizeof speed, "%ld bps", static_cast<long>(door_info.baud));
    int32_t seconds = door_seconds_on();
    std::snprintf(log_text, sizeof log_text, "End of call: %s, node %d, %s, %ld min %02ld s, %s, %s",
                  door_logged_name(), door_info.node, speed, static_cast<long>(seconds / 60),
                  static_cast<long>(seconds % 60), END_TEXTS[static_cast<int>(how)],
                  oneliner_saved ? "OneLiner saved" : "no OneLiner saved");
    host_syslog(HostLog::notice, log_text);
}
