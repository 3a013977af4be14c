// door_state.h - everything door/ changes while the door runs, in one
// record, as the program starts with it; the caller's record, DoorInfo, is
// the one other (door/door_info.h).
//
// The names door/'s code uses are references into door_state (in door.h,
// door_internal.h, and in the files that alone use a field), so a test
// starts the door afresh with `door_state = DoorState{};`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/door_info.h"
#include "platform/host.h"

// A path as long as Linux takes one.
constexpr size_t DOOR_PATH_BYTES = 4096;
// The configuration file's nine lines, each as the door keeps it; a line the
// file lacks is empty.  `count` is how many lines the file held (up to
// nine), `cut` has bit n - 1 set for each line n longer than what is kept.
constexpr int DOOR_CONFIG_LINES = 9;
struct DoorConfigLines {
    char line[DOOR_CONFIG_LINES][DOOR_TEXT] = {};
    int count = 0;
    unsigned cut = 0;
};

// What --charset said the caller's terminal reads: automatic (an ANSI
// caller's terminal is asked before the first screen), UTF-8 or code page 437.
enum class DoorCharset : uint8_t { automatic, utf8, cp437 };

// What --caller-name said the door calls the caller: the drop file's real
// name, or its handle where the drop file holds one.
enum class DoorCallerName : uint8_t { real, handle };

// How a call ended, for the line the system log gets at its end.  Each way
// out after set-up names itself before it calls exit; where none did, the
// caller's carrier was gone or a signal stopped the door.
enum class DoorEnd : uint8_t { stopped, goodbye, sysop, idle, time_limit, carrier };

// Chat's own: the screen from before it, the rows a scrolling window keeps,
// where each side types, and the word being wrapped.
struct DoorChat {
    enum Side { SYSOP = 0, CALLER = 1, NOBODY = 2 };
    struct Position {
        int col;
        int row;
    };
    static constexpr int KEPT_ROWS = 4;   // rows a scrolling window keeps
    static constexpr int WRAP_TEXT = 256;

    uint8_t screen[HOST_VIDEO_BYTES] = {};
    uint8_t rows[KEPT_ROWS * HOST_ROW_BYTES] = {};
    Position saved_cursor = {};
    int saved_fg = 0;
    int saved_bg = 0;
    Position side_at[2] = {};
    Side last_side = SYSOP;
    char wrap_text[WRAP_TEXT] = {};
    char wrap_carried[WRAP_TEXT] = {};
};

// The small fields come first and the large buffers after them, those that
// start-up writes before the rarely used ones: a waiting door has then
// touched as few pages of the record as it can.  The record starts a page,
// so that the small fields and the start of the first path share one, and
// each later path's start falls on the next.
struct alignas(4096) DoorState {
    // set-up
    int argc = 0;
    char** argv = nullptr;
    unsigned closed_std_descriptors = 0;
    bool caller_on_stdio = false;
    const char* drop_dir = nullptr;
    const char* drop_file = nullptr;
    DoorCharset charset = DoorCharset::automatic;
    DoorCallerName caller_name = DoorCallerName::real;
    bool sysop_shell = false;
    // Options judged once the door knows where its set-up messages go.
    const char* bad_charset = nullptr;
    const char* bad_caller_name = nullptr;
    const char* bad_directory = nullptr;
    int directory_errno = 0;
    char set_up_file_name[DOOR_TEXT + 13] = {};
    HostFile* set_up_file = nullptr;
    long door32_comm_type = 0;
    char door32_handle[DOOR_TEXT] = {};
    char* kept_argv[4] = {};

    // the sysop's side
    int16_t status_help_view = 0;
    int16_t chat_active = 0;
    bool shell_refused = false;   // the bar says so until the next key
    // the caller's side
    // A one-key answer whose line end may follow, and its host_elapsed_ms.
    bool answered = false;
    int64_t answered_at = 0;

    // the system log
    DoorEnd call_end = DoorEnd::stopped;
    bool oneliner_saved = false;
    char logged_name[DOOR_TEXT] = {};   // the caller's name as the log writes it

    // set-up's buffers
    char line_buffer[256] = {};
    DoorConfigLines config_lines;
    char set_up_file_path[DOOR_PATH_BYTES] = {};
    char drop_path_as_written[DOOR_PATH_BYTES] = {};
    // The command line's arguments 1 and 2 as door_keep_arguments keeps them,
    // one after the other.
    char kept_arguments[2 * DOOR_PATH_BYTES] = {};

    // what only some calls use
    char log_text[DOOR_PATH_BYTES + 160] = {};   // a path and the words of any message around it
    uint8_t shell_screen[4000] = {};
    DoorChat chat;
};
inline DoorState door_state;
