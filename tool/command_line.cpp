// The command line: options before the configuration file and the command,
// as the door's own.
#include "tool/tool.h"
#include "release.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char TOOL_USAGE[] =
    "Usage: skrivel-wall [OPTION]... CONFIG-FILE [COMMAND]\n"
    "Read, moderate and publish the OneLiner wall of the Skrivel door.\n"
    "\n"
    "Commands:\n"
    "  list           the OneLiners, newest first, numbered from 1 (the default)\n"
    "  remove N       take OneLiner N, as list numbers it, off the wall\n"
    "  export json    the wall as a JSON array, newest first\n"
    "  export html    the wall as an HTML page, newest first\n"
    "  import         the new OneLiners of other BBSes, from the echomail area\n"
    "                 that skrivel.net names\n"
    "\n"
    "Options:\n"
    "  -C DIR         run in DIR, the door's directory, instead of the current one\n"
    "      --raw      list, remove: keep the @X colour codes as written\n"
    "      --fragment export html: only the list, for a page of your own\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The wall is skrivel.dat in the door's directory.  A removal is recorded in\n"
    "skrivel.log when line 6 of CONFIG-FILE says Y.  More in the manual page\n"
    "(man skrivel-wall) and in README.md, installed in " SKRIVEL_DOC_DIR ".\n";

namespace {

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Writes the usage error; false, for the caller to return.
bool usage(char* error, size_t size, const char* format, const char* arg = "") {
    std::snprintf(error, size, format, arg);
    return false;
}

enum OptionKind { HELP, VERSION, DIRECTORY, RAW, FRAGMENT };

constexpr struct {
    const char* short_name;
    const char* long_name;
    OptionKind kind;
} OPTIONS[] = {
    {"-h", "--help", HELP},  {"-V", "--version", VERSION},      {"-C", nullptr, DIRECTORY},
    {nullptr, "--raw", RAW}, {nullptr, "--fragment", FRAGMENT},
};

// remove N: a decimal number, signed, and nothing else.  One too large to
// hold is still a number, and no OneLiner of the wall.
bool take_number(const char* arg, ToolRequest* r, char* error, size_t size) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(arg, &end, 10);
    if (*arg == '\0' || *end != '\0' || *arg == ' ' || *arg == '\t')
        return usage(error, size, "not a number: '%s'", arg);
    r->number = arg;
    r->value = errno == ERANGE ? 0 : value;
    return true;
}

constexpr struct {
    const char* format;
    ToolCommand command;
} EXPORT_FORMATS[] = {{"json", TOOL_EXPORT_JSON}, {"html", TOOL_EXPORT_HTML}};

bool take_format(const char* arg, ToolRequest* r, char* error, size_t size) {
    for (const auto& f : EXPORT_FORMATS) {
        if (same(arg, f.format)) {
            r->command = f.command;
            return true;
        }
    }
    return usage(error, size, "unknown export format '%s'", arg);
}

constexpr struct {
    const char* name;
    ToolCommand command;
    // The command's one argument: what is said when it is missing, and how
    // it is taken.  None for list.
    const char* missing;
    bool (*take)(const char* arg, ToolRequest* r, char* error, size_t size);
} COMMANDS[] = {
    {"list", TOOL_LIST, nullptr, nullptr},
    {"remove", TOOL_REMOVE, "remove needs the number of a OneLiner", take_number},
    {"export", TOOL_EXPORT_JSON, "export needs a format: json or html", take_format},
    {"import", TOOL_IMPORT, nullptr, nullptr},
};

// The command and its argument, from argv[i]; list when there is none.
bool parse_command(int argc, char** argv, int i, ToolRequest* r, char* error, size_t size) {
    const char* name = i < argc ? argv[i++] : "list";
    for (const auto& c : COMMANDS) {
        if (!same(name, c.name)) continue;
        r->command = c.command;
        if (c.take) {
            if (i >= argc) return usage(error, size, c.missing);
            if (!c.take(argv[i++], r, error, size)) return false;
        }
        if (i < argc) return usage(error, size, "unexpected argument '%s'", argv[i]);
        return true;
    }
    return usage(error, size, "unknown command '%s'", name);
}

}   // namespace

bool tool_parse(int argc, char** argv, ToolRequest* r, char* error, size_t size) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (same(a, "--")) {
            ++i;
            break;
        }
        if (a[0] != '-' || a[1] == '\0') break;
        bool known = false;
        for (const auto& o : OPTIONS) {
            if (!same(a, o.short_name) && !same(a, o.long_name)) continue;
            known = true;
            switch (o.kind) {
            case HELP: r->command = TOOL_HELP; return true;
            case VERSION: r->command = TOOL_VERSION; return true;
            case DIRECTORY:
                if (i + 1 >= argc) return usage(error, size, "-C needs a directory");
                r->directory = argv[++i];
                break;
            case RAW: r->raw = true; break;
            case FRAGMENT: r->fragment = true; break;
            }
        }
        if (!known) return usage(error, size, "unknown option '%s'", a);
    }
    if (i >= argc) return usage(error, size, "no configuration file named");
    r->config_file = argv[i++];
    if (!parse_command(argc, argv, i, r, error, size)) return false;
    if (r->raw && r->command != TOOL_LIST && r->command != TOOL_REMOVE)
        return usage(error, size, "--raw goes with list and remove only");
    if (r->fragment && r->command != TOOL_EXPORT_HTML)
        return usage(error, size, "--fragment goes with export html only");
    return true;
}
