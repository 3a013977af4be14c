// skrivel-wall's entry: the command line, the door's directory and files,
// and one command.
#include "tool/tool.h"
#include "release.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "platform/host.h"
#include "wall/wall.h"

namespace {

// One line on standard error, in the shape every command-line tool uses.
[[gnu::format(printf, 1, 2)]] int fail(const char* format, ...) {
    std::fputs("skrivel-wall: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return TOOL_EXIT_FAILED;
}

// What was written to standard output reached it: a full disk or a closed
// pipe is an error, not a silent half of the wall.
int finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the output");
    return TOOL_EXIT_OK;
}

bool colours_wanted(const ToolRequest& r) { return !r.raw && isatty(STDOUT_FILENO); }

int remove_oneliner(const ToolRequest& r) {
    // Numbers that no wall has are asked of the wall all the same, so that
    // the answer says how many it holds.
    int n = r.value >= 1 && r.value <= WALL_SLOTS ? static_cast<int>(r.value) : 0;
    const WallRemoval removal = wall_remove(n);
    switch (removal) {
    case WALL_REMOVED:
    case WALL_REMOVED_NOT_LOGGED: {
        if (removal == WALL_REMOVED_NOT_LOGGED)
            std::fprintf(stderr, "skrivel-wall: skrivel.log could not record the removal: %s\n",
                         wall_error());
        // The wall as it was read under the lock: the text the number stood
        // for then, which a caller's save just before may have moved.
        std::printf("Removed OneLiner %d: ", n);
        tool_put_oneliner(stdout, wall_slots[wall_newest_slot(n)], colours_wanted(r), r.raw);
        std::putchar('\n');
        // The exit code tells what became of the wall, so that a script
        // never removes the next OneLiner in a retry.
        if (finish() != TOOL_EXIT_OK)
            std::fprintf(stderr, "skrivel-wall: OneLiner %d was removed all the same\n", n);
        return TOOL_EXIT_OK;
    }
    case WALL_REMOVE_NO_FILE: return fail("no wall here: skrivel.dat is missing");
    case WALL_REMOVE_NO_SUCH: return fail("no OneLiner %s: the wall holds %d", r.number, wall_count());
    case WALL_REMOVE_FAILED: break;
    }
    return fail("skrivel.dat could not be rewritten (%s); the wall is unchanged", wall_error());
}

// A wall that is there but cannot be read is not missing.
int unread_wall() {
    if (!host_file_exists("skrivel.dat")) return fail("no wall here: skrivel.dat is missing");
    return fail("cannot read skrivel.dat: %s", wall_error());
}

// The sysop's tool ends as any command does on Ctrl-C or a kill: the
// host's handlers, made for the door, would only note the signal.
void default_ending_signals() {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
}

}   // namespace

int tool_main(int argc, char** argv) {
    default_ending_signals();
    ToolRequest r;
    char error[200];
    if (!tool_parse(argc, argv, &r, error, sizeof error)) {
        std::fprintf(stderr, "skrivel-wall: %s (see skrivel-wall --help)\n", error);
        return TOOL_EXIT_USAGE;
    }
    if (r.command == TOOL_HELP) {
        std::fputs(TOOL_USAGE, stdout);
        return finish();
    }
    if (r.command == TOOL_VERSION) {
        std::fputs("skrivel-wall " SKRIVEL_VERSION "\n" SKRIVEL_COPYRIGHT, stdout);
        return finish();
    }
    if (r.directory && !host_dir_set(r.directory))
        return fail("cannot change to the directory %s: %s", r.directory, std::strerror(errno));
    HostFile* config = host_file_open(r.config_file, "r");
    if (!config) return fail("cannot open the configuration file %s: %s", r.config_file, host_file_error());
    wall_read_settings(config);
    if (!host_file_close(config))
        return fail("cannot read the configuration file %s: %s", r.config_file, host_file_error());

    if (r.command == TOOL_REMOVE) return remove_oneliner(r);
    if (r.command == TOOL_IMPORT) return tool_import() == TOOL_EXIT_OK ? finish() : TOOL_EXIT_FAILED;
    if (!wall_read()) return unread_wall();
    switch (r.command) {
    case TOOL_LIST: tool_list(stdout, wall_record.file, colours_wanted(r), r.raw); break;
    case TOOL_EXPORT_JSON: tool_export_json(stdout, wall_record.file); break;
    case TOOL_EXPORT_HTML: tool_export_html(stdout, wall_record.file, r.fragment); break;
    default: break;
    }
    return finish();
}
