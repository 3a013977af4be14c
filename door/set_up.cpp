// What every step of set-up shares: the command line, the set-up file being
// read and its line reader, and the one message that ends a failed set-up.
#include "door/door_internal.h"
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constinit char (&line_buffer)[256] = door_state.line_buffer;

constinit char (&kept_arguments)[2 * DOOR_PATH_BYTES] = door_state.kept_arguments;
constinit char* (&kept_argv)[4] = door_state.kept_argv;

// What is left of a line too long for the buffer is read and dropped, so
// that the next read starts on the next line: a long name stays one line,
// cut, and pushes nothing into the fields after it.  true when anything but
// the line end was dropped.
bool skip_rest_of_line(HostFile* file) {
    char rest[sizeof line_buffer];
    bool dropped = false;
    while (!host_file_eof(file) && host_file_gets(rest, sizeof rest, file) != nullptr) {
        size_t n = std::strlen(rest);
        if (n > 0 && rest[n - 1] == '\n') return dropped || n > 1;
        dropped = true;
    }
    return dropped;
}

}   // namespace

void door_keep_arguments(int argc, char** argv, int first) {
    kept_argv[0] = argv[0];
    int kept = 1;
    char* copy = kept_arguments;
    for (int i = first; i < argc && kept < 3; ++i, ++kept) {
        drop_copy_text(copy, argv[i], DOOR_PATH_BYTES - 1);
        kept_argv[kept] = copy;
        copy += std::strlen(copy) + 1;
    }
    kept_argv[kept] = nullptr;
    door_argc = kept;
    door_argv = kept_argv;
}

namespace {

[[noreturn]] void fatal_framed(const char* format, const char* arg, const char* logged) {
    // Written in pieces, so a long name needs no buffer and is never cut.
    const char* hole = arg != nullptr ? std::strstr(format, "%s") : nullptr;
    if (hole == nullptr) {
        host_stdout_write(format);
        host_keep_message(format);
    } else {
        char head[64];
        size_t n = static_cast<size_t>(hole - format);
        if (n > sizeof head - 1) n = sizeof head - 1;
        std::memcpy(head, format, n);
        head[n] = '\0';
        host_stdout_write(head);
        host_stdout_write(arg);
        host_stdout_write(hole + 2);
        for (const char* piece : std::initializer_list<const char*>{head, arg, hole + 2})
            host_keep_message(piece);
    }
    door_log_error(format, logged != nullptr ? logged : arg);
    std::exit(1);
}

}   // namespace

void door_fatal(const char* words, const char* arg, const char* logged) {
    char format[DOOR_WORDS_BYTES];
    std::snprintf(format, sizeof format, DOOR_FATAL_FRAME, words);
    fatal_framed(format, arg, logged);
}

void drop_read_failed(const char* expected) {
    char format[2 * DOOR_WORDS_BYTES];
    int n = std::snprintf(format, sizeof format, DOOR_READ_ERROR_FRAME, "Error reading file: %s");
    if (expected != nullptr)
        std::snprintf(format + n, sizeof format - static_cast<size_t>(n), DOOR_LINE_FRAME, expected);
    fatal_framed(format, set_up_file_name, set_up_file_path);
}

bool door_read_text_line(HostFile* file, char* line, size_t size, bool* longer) {
    *longer = false;
    if (host_file_eof(file) || host_file_gets(line, static_cast<int>(size), file) == nullptr) return false;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    else if (n == size - 1) *longer = skip_rest_of_line(file);
    return true;
}

char* drop_read_line(const char* expected) {
    bool longer = false;
    if (!door_read_text_line(set_up_file, line_buffer, sizeof line_buffer, &longer))
        drop_read_failed(expected);
    return line_buffer;
}
