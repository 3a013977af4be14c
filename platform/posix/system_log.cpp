// The system log: where set-up errors and the end of every call are written
// for a sysop whose BBS showed the door's screen to nobody.  journalctl -t
// skrivel shows them.
#include "platform/cp437.h"
#include "platform/host.h"

#include <string>
#include <syslog.h>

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

}   // namespace

void host_syslog(HostLog level, const char* text) {
    static bool opened = false;
    if (!opened) {
        openlog("skrivel", LOG_PID, LOG_USER);
        opened = true;
    }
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
    syslog(level == HostLog::error ? LOG_ERR : LOG_NOTICE, "%s", line.c_str());
}
