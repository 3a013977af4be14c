// The options a sysop may give in front of the configuration file, the way
// Linux programs take them.  They are read before anything else looks at the
// argument vector; what follows them is argument 1, the configuration file,
// and argument 2, LOCAL, STDIO or an IRQ, as the door has always read them.
#include "door/door_internal.h"
#include "platform/host.h"
#include "release.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int EXIT_USAGE = 2;

void print_help(const char*);
void print_version(const char*);
void take_drop_dir(const char* dir) { door_drop_dir = dir; }
void take_drop_file(const char* path) { door_drop_file = path; }
void take_no_sysop_screen(const char*) { host_video_headless(); }
void take_sysop_shell(const char*) { door_sysop_shell = true; }
void take_charset(const char* value);
void take_directory(const char* dir);
void take_caller_name(const char* value);

struct DoorOption {
    char short_name;     // 0: none
    const char* name;    // without the leading "--"
    const char* value;   // shown as --name=VALUE in the help; nullptr: a flag
    void (*apply)(const char* value);
    const char* help;
};

// In the order --help lists them.
constexpr DoorOption OPTIONS[] = {
    {'h', "help", nullptr, print_help, "print this help and exit"},
    {'V', "version", nullptr, print_version, "print the version and exit"},
    {'C', "directory", "DIR", take_directory, "the door's directory: enter it first of all"},
    {0, "drop-dir", "DIR", take_drop_dir, "the drop file's directory, in place of line 2"},
    {0, "drop-file", "PATH", take_drop_file, "the drop file itself, whatever its name"},
    {0, "no-sysop-screen", nullptr, take_no_sysop_screen, "draw nothing and read no key on this terminal"},
    {0, "sysop-shell", nullptr, take_sysop_shell, "let Alt-D start a shell on this terminal"},
    {0, "charset", "auto|utf-8|cp437", take_charset, "what the caller's terminal reads; auto: ask it"},
    {0, "caller-name", "real|handle", take_caller_name, "the caller's real name, or the drop file's handle"},
};

// A value that is one of a few words, any case: the choice it names goes to
// `choice` and the value is no longer bad; a word not in the table is kept
// in `bad` for the set-up message.
template <typename Choice, size_t N>
struct OptionWords {
    struct Word {
        const char* name;
        Choice choice;
    };
    Word words[N];

    void take(const char* value, Choice& choice, const char*& bad) const {
        for (const Word& w : words) {
            if (strcasecmp(w.name, value) == 0) {
                choice = w.choice;
                bad = nullptr;
                return;
            }
        }
        bad = value;
    }
};

constexpr OptionWords<DoorCharset, 3> CHARSETS{{
    {"auto", DoorCharset::automatic},
    {"utf-8", DoorCharset::utf8},
    {"cp437", DoorCharset::cp437},
}};
constexpr OptionWords<DoorCallerName, 2> CALLER_NAMES{{
    {"real", DoorCallerName::real},
    {"handle", DoorCallerName::handle},
}};

// Judged only once the door knows where its set-up messages go.
constinit const char*& bad_charset = door_state.bad_charset;
constinit const char*& bad_caller_name = door_state.bad_caller_name;
constinit const char*& bad_directory = door_state.bad_directory;
constinit int& directory_errno = door_state.directory_errno;

void take_charset(const char* value) { CHARSETS.take(value, door_charset, bad_charset); }
void take_caller_name(const char* value) { CALLER_NAMES.take(value, door_caller_name, bad_caller_name); }

// Entered at once, so that every name the door opens later, the
// configuration file's first, is taken from there.
void take_directory(const char* dir) {
    if (host_dir_set(dir)) {
        bad_directory = nullptr;
        return;
    }
    bad_directory = dir;
    directory_errno = errno;
}

constexpr const char* USAGE_HEAD =
    "Usage: skrivel [OPTION]... CONFIG-FILE [LOCAL | STDIO | IRQ]\n"
    "A wall of the nine latest OneLiners: a BBS door for one caller.\n"
    "\n"
    "  CONFIG-FILE  the door's configuration file (nine lines)\n"
    "  (nothing)    the caller is where the BBS's drop file says\n"
    "  LOCAL        a local logon: the sysop at the console is the caller\n"
    "  STDIO        the caller is on standard input and output\n"
    "  IRQ          0-15: a nonstandard interrupt line for the serial port\n"
    "\n"
    "Options:\n";

constexpr const char* USAGE_TAIL =
    "  --                          the options end here (for a CONFIG-FILE\n"
    "                              whose name begins with -)\n"
    "\n"
    "More in the manual page (man skrivel) and in README.md, installed in\n" SKRIVEL_DOC_DIR ".\n";

void print_help(const char*) {
    std::fputs(USAGE_HEAD, stdout);
    for (const DoorOption& o : OPTIONS) {
        char form[64];
        if (o.short_name != 0 && o.value != nullptr)
            std::snprintf(form, sizeof form, "-%c %s, --%s=%s", o.short_name, o.value, o.name, o.value);
        else if (o.short_name != 0) std::snprintf(form, sizeof form, "-%c, --%s", o.short_name, o.name);
        else if (o.value != nullptr) std::snprintf(form, sizeof form, "--%s=%s", o.name, o.value);
        else std::snprintf(form, sizeof form, "--%s", o.name);
        std::printf("  %-26s  %s\n", form, o.help);
    }
    std::fputs(USAGE_TAIL, stdout);
    std::exit(0);
}

void print_version(const char*) {
    std::fputs("skrivel " SKRIVEL_VERSION "\n" SKRIVEL_COPYRIGHT, stdout);
    std::exit(0);
}

[[noreturn]] void usage_error(const char* what, const char* arg) {
    std::fprintf(stderr, "skrivel: %s: %s (skrivel --help lists the options)\n", what, arg);
    char logged[DOOR_PATH_BYTES];
    std::snprintf(logged, sizeof logged, "%s: %s", what, arg);
    door_log_error("%s", logged);
    std::exit(EXIT_USAGE);
}

const DoorOption* find_short(char name) {
    for (const DoorOption& o : OPTIONS)
        if (o.short_name != 0 && o.short_name == name) return &o;
    return nullptr;
}

// `arg` without its "--"; `value` set to what follows an "=", if any.
const DoorOption* find_long(const char* arg, const char** value) {
    const char* equals = std::strchr(arg, '=');
    size_t len = equals != nullptr ? static_cast<size_t>(equals - arg) : std::strlen(arg);
    *value = equals != nullptr ? equals + 1 : nullptr;
    for (const DoorOption& o : OPTIONS)
        if (std::strlen(o.name) == len && std::strncmp(o.name, arg, len) == 0) return &o;
    return nullptr;
}

// Takes argv[i], and for a short option with a value argv[i + 1] too, as
// -C DIR; returns the index of the next argument.
int take_option(int argc, char** argv, int i) {
    const char* arg = argv[i++];
    const char* value = nullptr;
    const DoorOption* o = nullptr;
    if (arg[1] == '-') {
        o = find_long(arg + 2, &value);
    } else if (arg[1] != '\0' && arg[2] == '\0') {
        o = find_short(arg[1]);
        if (o != nullptr && o->value != nullptr && i < argc) value = argv[i++];
    }
    if (o == nullptr) usage_error("unknown option", arg);
    // An empty value is a placeholder that the BBS left unfilled.
    if (o->value != nullptr && (value == nullptr || *value == '\0'))
        usage_error(arg[1] == '-' ? "option needs =VALUE" : "option needs a value", arg);
    if (o->value == nullptr && value != nullptr) usage_error("option takes no value", arg);
    o->apply(value);
    return i;
}

}   // namespace

void door_apply_options() {
    if (bad_directory != nullptr) {
        char why[DOOR_PATH_BYTES + 64];
        std::snprintf(why, sizeof why, "%s: %s", bad_directory, std::strerror(directory_errno));
        door_fatal("ERROR: Unable to change to directory %s", why);
    }
    if (bad_charset != nullptr)
        door_fatal("ERROR: Invalid charset %s, give auto, utf-8 or cp437", bad_charset);
    if (bad_caller_name != nullptr)
        door_fatal("ERROR: Invalid caller name %s, give real or handle", bad_caller_name);
    if (door_charset == DoorCharset::utf8) host_caller_charset(HostCharset::utf8);
}

int door_take_options(int argc, char** argv) {
    door_charset = DoorCharset::automatic;
    door_caller_name = DoorCallerName::real;
    door_sysop_shell = false;
    bad_charset = bad_caller_name = bad_directory = nullptr;
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        first = take_option(argc, argv, first);
    }
    if (door_drop_dir != nullptr && door_drop_file != nullptr)
        usage_error("give one of them", "--drop-dir, --drop-file");
    return first;
}
