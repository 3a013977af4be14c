// The exec command of skrivel.net: how a OneLiner leaves for the network at
// once, the sysop's tosser and mailer started as the caller leaves.  Only
// the door runs it, and only from a file that nobody but the door's user
// (or root) can have written: a command is as trusted as its file.
#include "wall/net_exec.h"

#include <cstring>

#include "door/door.h"
#include "platform/host.h"
#include "wall/wall.h"

namespace {

constexpr const char* NET_FILE = "skrivel.net";
// Held by the command while it runs, and by the one start waiting for it.
constexpr const char* RUN_LOCK = "skrivel.run";
constexpr const char* WAIT_LOCK = "skrivel.wai";

}   // namespace

void wall_net_exec_after_save() {
    if (!wall_net.on || *wall_net.exec == '\0' || !door_state.oneliner_saved) return;
    char why[WALL_NET_PATH + 160];
    if (!host_file_trusted(NET_FILE, why, sizeof why)) {
        door_report_failure("The exec command of skrivel.net is not run", why);
        return;
    }
    // The sysop's words as written, split at blanks: no shell reads them.
    char words[WALL_NET_PATH];
    std::memcpy(words, wall_net.exec, sizeof words);
    const char* argv[WALL_NET_PATH / 2 + 1];
    size_t argc = 0;
    for (char* word = std::strtok(words, " \t"); word; word = std::strtok(nullptr, " \t"))
        argv[argc++] = word;
    argv[argc] = nullptr;
    if (!host_start_after_exit(argv, RUN_LOCK, WAIT_LOCK, why, sizeof why))
        door_report_failure("The exec command of skrivel.net could not be started", why);
}
