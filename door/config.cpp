// The command line and lines 1-5 of the configuration file: which BBS wrote
// the drop file and where, the BBS's name, the locked port speed; and where
// the caller is: at the console (LOCAL), on standard input and output
// (STDIO), or where the drop file says.  Lines 6-9 belong to the wall, which
// reads them from the lines kept here.
#include "door/door_internal.h"
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What the door keeps of each line.  Each line is read whole, so a longer
// one is cut here and never moves the lines after it, as the DOS door's
// fixed reads did.  Line 2 keeps room for the backslash that ends every drop
// path; of lines 6-9 only the first character counts.
constexpr size_t CONFIG_FIELDS[DOOR_CONFIG_LINES] = {
    DOOR_TEXT - 1, DOOR_TEXT - 2, DOOR_TEXT - 1, DOOR_TEXT - 1, DOOR_TEXT - 1, 1, 1, 1, 1,
};
// Lines 1-5 are the set-up's: a file without them is a read error.
constexpr int CONFIG_SET_UP_LINES = 5;

// Once for each line that was cut, so the sysop knows which value the door
// did not take whole.
void warn_of_cut_lines(const DoorConfigLines& lines) {
    for (int i = 0; i < DOOR_CONFIG_LINES; ++i) {
        if ((lines.cut & 1u << i) == 0) continue;
        char format[160];
        std::snprintf(format, sizeof format,
                      "WARNING: Line %d of %%s is longer than %zu character%s; the rest is left out", i + 1,
                      CONFIG_FIELDS[i], CONFIG_FIELDS[i] == 1 ? "" : "s");
        door_warn(format, set_up_file_name, set_up_file_path);
    }
}

struct BbsType {
    const char* keyword;
    void (*read)();
};

// Compared in this order with the whole of line 1, upper-cased.
constexpr BbsType BBS_TYPES[] = {
    {"GAP", read_door_sys},   {"PCB", read_pcboard_sys},   {"SF", read_sfdoors},
    {"RBBS", read_dorinfo},   {"WC", read_callinfo},       {"TRIBBS", read_tribbs_sys},
    {"WWIV", read_chain_txt}, {"DOOR32", read_door32_sys},
};

// The sysop at the console types the caller's name; nothing else is asked,
// so the call runs with the initial values of every other field.
void local_logon() {
    host_stdout_write("\xfe Local Logon\n");
    do {
        host_stdout_write("\xfe Please enter your name: ");
        if (!host_stdin_read_line(door_info.user_name, sizeof door_info.user_name)) {
            // Standard input is closed: asking again would never end.
            host_stdout_write("\n");
            door_fatal("ERROR: No name entered for the local logon", nullptr);
        }
    } while (door_info.user_name[0] == '\0');
    std::memcpy(door_info.alias, door_info.user_name, sizeof door_info.alias);
}

// Line 2 names the drop file's directory, unless an option names another
// (--drop-dir) or the drop file itself (--drop-file), so that one
// configuration serves every node.
void choose_drop_directory() {
    if (door_drop_file != nullptr) {
        const char* name = door_drop_file;
        for (const char* p = door_drop_file; *p != '\0'; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        if (name == door_drop_file) drop_set_directory(".", 1);
        else drop_set_directory(door_drop_file, static_cast<size_t>(name - door_drop_file));
    } else if (door_drop_dir != nullptr) {
        drop_set_directory(door_drop_dir, std::strlen(door_drop_dir));
    } else {
        drop_set_directory(door_info.drop_path, std::strlen(door_info.drop_path));
    }
}

// With --caller-name=handle the handle of a drop file that holds one stands
// for the caller everywhere the door names him; a blank one is none.
void choose_caller_name() {
    if (door_caller_name != DoorCallerName::handle) return;
    if (door_info.alias[std::strspn(door_info.alias, " ")] == '\0') return;
    std::memcpy(door_info.user_name, door_info.alias, sizeof door_info.user_name);
}

}   // namespace

void door_read_config() {
    if (door_argc < 2) door_fatal("ERROR: Config file name not specified on command line", nullptr);
    if (door_argc > 2) drop_upper_case(door_argv[2]);
    door_choose_stdio_line();
    door_apply_options();
    // Opened as written, so a path longer than the name buffer still opens;
    // the console's messages name it upper-cased, as far as the buffer holds.
    drop_copy_text(set_up_file_path, door_argv[1], sizeof set_up_file_path - 1);
    drop_upper_case(door_argv[1]);
    drop_copy_text(set_up_file_name, door_argv[1], sizeof set_up_file_name - 1);
    set_up_file = host_file_open(set_up_file_path, "r");
    if (set_up_file == nullptr) door_fatal("ERROR: Unable to open file: %s", door_argv[1], set_up_file_path);
    door_config_read_lines(set_up_file, &door_config);
    host_file_close(set_up_file);
    set_up_file = nullptr;
    if (door_config.count < CONFIG_SET_UP_LINES) drop_read_failed();
    warn_of_cut_lines(door_config);

    char bbs_type[DOOR_TEXT];
    std::memcpy(bbs_type, door_config.line[0], sizeof bbs_type);
    std::memcpy(door_info.drop_path, door_config.line[1], sizeof door_info.drop_path);
    std::memcpy(door_info.bbs_name, door_config.line[2], sizeof door_info.bbs_name);
    std::memcpy(door_info.config_line4, door_config.line[3], sizeof door_info.config_line4);
    door_info.locked_baud = static_cast<int32_t>(std::strtol(door_config.line[4], nullptr, 10));

    if (door_argc > 2 && std::strcmp(door_argv[2], "LOCAL") == 0) {
        local_logon();
        return;
    }

    choose_drop_directory();
    drop_upper_case(bbs_type);
    for (const BbsType& t : BBS_TYPES) {
        if (std::strcmp(bbs_type, t.keyword) != 0) continue;
        t.read();
        choose_caller_name();
        // A speed without a port would send the output and the status bar to
        // a port that was never opened; such a call runs as a local one.
        if (door_info.com_port < 1 || door_info.com_port > 4) door_info.baud = 0;
        if (door_caller_on_stdio) door_use_stdio_line();
        return;
    }
    door_fatal("Invalid BBS type %s", bbs_type);
}

void door_config_read_lines(HostFile* file, DoorConfigLines* lines) {
    *lines = DoorConfigLines{};
    char text[256];
    for (int i = 0; i < DOOR_CONFIG_LINES; ++i) {
        bool longer = false;
        if (!door_read_text_line(file, text, sizeof text, &longer)) return;
        lines->count = i + 1;
        if (longer || std::strlen(text) > CONFIG_FIELDS[i]) lines->cut |= 1u << i;
        drop_copy_text(lines->line[i], text, CONFIG_FIELDS[i]);
    }
}
