// The drop files of the eight BBS families.  Each text file is a table of the
// lines the door uses, walked by one engine; PCBoard's binary record is a
// table of byte areas.
#include "door/door_internal.h"
#include "platform/host.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

namespace {

// DOOR32.SYS's connection, which is no field of DoorInfo: the comm type, and
// the handle as written, for the message that refuses it.
constinit long& door32_comm_type = door_state.door32_comm_type;
constinit char (&door32_handle)[DOOR_TEXT] = door_state.door32_handle;

// ---------------------------------------------------------------- values

// Numbers in drop files convert as atol does; a 16-bit field keeps the low
// 16 bits, so 65537 gives 1.
long drop_number(const char* text) { return std::strtol(text, nullptr, 10); }

int16_t low16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Appends within a text field of DoorInfo.
void append_text(char* field, const char* text) {
    size_t len = std::strlen(field);
    drop_copy_text(field + len, text, DOOR_TEXT - 1 - len);
}

enum class Field : uint8_t {
    user_name,
    location,
    phone,
    alias,
    graphics,
    security_level,
    time_limit,
    node,
    error_correcting,
    baud,
    com_port,
    door32_comm_type,
    door32_handle,
};

char* text_field(Field f) {
    switch (f) {
    case Field::user_name: return door_info.user_name;
    case Field::location: return door_info.location;
    case Field::phone: return door_info.phone;
    case Field::alias: return door_info.alias;
    case Field::door32_handle: return door32_handle;
    default: return nullptr;   // a number field; the tables never ask
    }
}

void set_number(Field f, long v) {
    switch (f) {
    case Field::graphics: door_info.graphics = low16(v); break;
    case Field::security_level: door_info.security_level = low16(v); break;
    case Field::time_limit: door_info.time_limit = low16(v); break;
    case Field::node: door_info.node = low16(v); break;
    case Field::error_correcting: door_info.error_correcting = low16(v); break;
    case Field::baud: door_info.baud = static_cast<int32_t>(v); break;
    case Field::com_port: door_info.com_port = low16(v); break;
    // Kept whole: 65538 is no valid comm type, not a telnet socket.
    case Field::door32_comm_type: door32_comm_type = v; break;
    default: break;
    }
}

// ---------------------------------------------------------------- files

// The name joined to the directory as the sysop wrote it, with the
// directory's own kind of separator.
void join_as_written(const char* name) {
    const char* dir = drop_path_as_written;
    size_t len = std::strlen(dir);
    const char* separator = "";
    if (len > 0 && dir[len - 1] != '/' && dir[len - 1] != '\\')
        separator = std::strchr(dir, '\\') != nullptr && std::strchr(dir, '/') == nullptr ? "\\" : "/";
    drop_copy_text(set_up_file_path, dir, sizeof set_up_file_path - 1);
    for (const char* part : {separator, name}) {
        size_t at = std::strlen(set_up_file_path);
        drop_copy_text(set_up_file_path + at, part, sizeof set_up_file_path - 1 - at);
    }
}

// `name` is the BBS type's own name for its drop file, or for a second file
// beside it (PCBoard's USERS); --drop-file names the drop file instead.
void open_drop_file(const char* name, const char* mode, bool is_drop_file = true) {
    if (is_drop_file && door_drop_file != nullptr) {
        drop_copy_text(set_up_file_path, door_drop_file, sizeof set_up_file_path - 1);
        drop_copy_text(set_up_file_name, door_drop_file, sizeof set_up_file_name - 1);
        drop_upper_case(set_up_file_name);
    } else {
        drop_copy_text(set_up_file_name, door_info.drop_path, DOOR_TEXT - 1);
        std::strcat(set_up_file_name, name);
        join_as_written(name);
    }
    // Opened first, so a file that is there has its name looked up once;
    // only a failure asks whether it is there at all.
    set_up_file = host_file_open(set_up_file_path, mode);
    if (set_up_file != nullptr) return;
    if (!drop_file_exists(set_up_file_path))
        door_fatal("ERROR: %s not found", set_up_file_name, set_up_file_path);
    door_fatal("ERROR opening file: %s", set_up_file_name, set_up_file_path);
}

void close_drop_file() {
    host_file_close(set_up_file);
    set_up_file = nullptr;
}

// ---------------------------------------------------------------- text files

enum class Conv : uint8_t {
    text,
    append_after_blank,   // RBBS: the last name follows the first after one blank
    number,
    number_if_port,      // GAP: a speed counts only with a port; COM0: is local
    port_after_prefix,   // COM2 and COM2: give 2
    flag_word,           // 1 when the line is the word exactly, else 0
    set_on_word,         // 1 when the line is the word exactly, else unchanged
    speed_code,          // Wildcat's code for the connect speed
    seconds,             // WWIV: seconds left, as minutes toward zero
    at_least_one,        // 1 when the number is 1 or more, else 0
};

// A line that must be a number, or the file is of another kind.
enum class Check : uint8_t { none, number };

struct DropLine {
    int16_t line;
    Field field;
    Conv conv;
    const char* word = nullptr;
    Check check = Check::none;
};

struct TextDropFile {
    const char* name;
    std::span<const DropLine> lines;   // in order of line
    bool alias_is_name;                // the file has no alias: copy user_name
    // What the second line of the read error says when a line fails its
    // check.
    const char* wrong_kind = nullptr;
};

// A decimal number, blanks around it allowed, and nothing else.
bool is_number(const char* text) {
    text += std::strspn(text, " ");
    if (*text == '-') ++text;
    size_t digits = std::strspn(text, "0123456789");
    return digits > 0 && text[digits + std::strspn(text + digits, " ")] == '\0';
}

struct SpeedCode {
    long code;
    int32_t baud;
};
constexpr SpeedCode CALLINFO_SPEEDS[] = {
    {0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 0},
};

void apply_line(const DropLine& row, const char* text) {
    switch (row.conv) {
    case Conv::text: drop_copy_text(text_field(row.field), text, DOOR_TEXT - 1); break;
    case Conv::append_after_blank:
        append_text(text_field(row.field), " ");
        append_text(text_field(row.field), text);
        break;
    case Conv::number: set_number(row.field, drop_number(text)); break;
    case Conv::number_if_port: set_number(row.field, door_info.com_port != 0 ? drop_number(text) : 0); break;
    case Conv::port_after_prefix:
        set_number(row.field, std::strlen(text) > 3 ? drop_number(text + 3) : 0);
        break;
    case Conv::flag_word: set_number(row.field, std::strcmp(text, row.word) == 0); break;
    case Conv::set_on_word:
        if (std::strcmp(text, row.word) == 0) set_number(row.field, 1);
        break;
    case Conv::speed_code: {
        long code = drop_number(text);
        for (const SpeedCode& s : CALLINFO_SPEEDS) {
            if (s.code == code) set_number(row.field, s.baud);
        }
        break;
    }
    case Conv::seconds: set_number(row.field, low16(drop_number(text)) / 60); break;
    case Conv::at_least_one: set_number(row.field, drop_number(text) >= 1); break;
    }
}

// Lines are read strictly in order up to the last one used; what follows it
// may hold anything and is never read.
// A file too short for its last line, or one whose line fails its check, is
// another kind of file than line 1 of the configuration says: the read error
// says which kind was expected.
void read_text_drop_file(const TextDropFile& file) {
    open_drop_file(file.name, "r");
    char too_short[80];
    std::snprintf(too_short, sizeof too_short, "Expected a %s of at least %d lines", file.name,
                  file.lines.back().line);
    int line = 1;
    for (const DropLine& row : file.lines) {
        for (; line < row.line; ++line) drop_read_line(too_short);
        const char* text = drop_read_line(too_short);
        if (row.check == Check::number && !is_number(text)) drop_read_failed(file.wrong_kind);
        apply_line(row, text);
        ++line;
    }
    close_drop_file();
    if (file.alias_is_name) drop_copy_text(door_info.alias, door_info.user_name, DOOR_TEXT - 1);
}

constexpr DropLine DOOR_SYS[] = {
    {1, Field::com_port, Conv::port_after_prefix},
    {2, Field::baud, Conv::number_if_port},
    {4, Field::node, Conv::number},
    {10, Field::user_name, Conv::text},
    {11, Field::location, Conv::text},
    {12, Field::phone, Conv::text},
    {15, Field::security_level, Conv::number},
    {19, Field::time_limit, Conv::number},
    {20, Field::graphics, Conv::flag_word, "GR"},
    {36, Field::alias, Conv::text},
};

constexpr DropLine DORINFO1_DEF[] = {
    {4, Field::com_port, Conv::port_after_prefix},
    {5, Field::baud, Conv::number},
    {7, Field::user_name, Conv::text},
    {8, Field::user_name, Conv::append_after_blank},
    {9, Field::location, Conv::text},
    {10, Field::graphics, Conv::flag_word, "1"},
    {11, Field::security_level, Conv::number},
    {12, Field::time_limit, Conv::number},
};

constexpr DropLine CALLINFO_BBS[] = {
    {1, Field::user_name, Conv::text},
    {2, Field::baud, Conv::speed_code},
    {3, Field::location, Conv::text},
    {4, Field::security_level, Conv::number},
    {5, Field::time_limit, Conv::number},
    {6, Field::graphics, Conv::flag_word, "COLOR"},
    {17, Field::phone, Conv::text},
    {29, Field::com_port, Conv::port_after_prefix},
    {33, Field::error_correcting, Conv::set_on_word, "MNP/ARQ Connection"},
    {35, Field::node, Conv::number},
};

constexpr DropLine SFDOORS_DAT[] = {
    {2, Field::user_name, Conv::text},
    {5, Field::baud, Conv::number},
    {6, Field::com_port, Conv::number},
    {7, Field::time_limit, Conv::number},
    {10, Field::graphics, Conv::flag_word, "TRUE"},
    {11, Field::security_level, Conv::number},
    {21, Field::error_correcting, Conv::set_on_word, "TRUE"},
    {24, Field::node, Conv::number},
};

constexpr DropLine TRIBBS_SYS[] = {
    {2, Field::user_name, Conv::text},
    {4, Field::security_level, Conv::number},
    {6, Field::graphics, Conv::flag_word, "Y"},
    {7, Field::time_limit, Conv::number},
    {8, Field::phone, Conv::text},
    {11, Field::node, Conv::number},
    {12, Field::com_port, Conv::number},
    {13, Field::baud, Conv::number},
    {16, Field::error_correcting, Conv::set_on_word, "Y"},
    {19, Field::alias, Conv::text},
};

constexpr DropLine CHAIN_TXT[] = {
    {2, Field::alias, Conv::text},
    {3, Field::user_name, Conv::text},
    {11, Field::security_level, Conv::number},
    {14, Field::graphics, Conv::flag_word, "1"},
    {16, Field::time_limit, Conv::seconds},
    {20, Field::baud, Conv::number},
    {21, Field::com_port, Conv::number},
};

// The emulation of line 10: 0 ASCII, 1 ANSI, and above it terminals that
// take ANSI as well.
constexpr DropLine DOOR32_SYS[] = {
    {1, Field::door32_comm_type, Conv::number, nullptr, Check::number},
    {2, Field::door32_handle, Conv::text, nullptr, Check::number},
    {3, Field::baud, Conv::number},
    {6, Field::user_name, Conv::text},
    {7, Field::alias, Conv::text},
    {8, Field::security_level, Conv::number},
    {9, Field::time_limit, Conv::number},
    {10, Field::graphics, Conv::at_least_one},
    {11, Field::node, Conv::number},
};

// ---------------------------------------------------------------- PCBoard

enum class PcbSource : uint8_t { pcboard_sys, users };

enum class PcbConv : uint8_t {
    port_digit,    // the character "1" is COM1
    text_number,   // a speed written as text: "2400 " or "Local"
    text,
    flag_y,
    byte_unsigned,
    int16_le,
    byte_signed,
};

struct PcbArea {
    PcbSource source;
    int16_t offset, length;
    Field field;
    PcbConv conv;
};

constexpr int PCBOARD_SYS_BYTES = 128;
constexpr int USERS_BYTES = 400;   // the first record of the user file

constexpr PcbArea PCBOARD[] = {
    {PcbSource::pcboard_sys, 125, 1, Field::com_port, PcbConv::port_digit},
    {PcbSource::pcboard_sys, 18, 5, Field::baud, PcbConv::text_number},
    {PcbSource::pcboard_sys, 84, 25, Field::user_name, PcbConv::text},
    {PcbSource::users, 25, 24, Field::location, PcbConv::text},
    {PcbSource::pcboard_sys, 11, 1, Field::graphics, PcbConv::flag_y},
    {PcbSource::users, 107, 1, Field::security_level, PcbConv::byte_unsigned},
    {PcbSource::pcboard_sys, 109, 2, Field::time_limit, PcbConv::int16_le},
    {PcbSource::users, 61, 13, Field::phone, PcbConv::text},
    {PcbSource::pcboard_sys, 111, 1, Field::node, PcbConv::byte_signed},
};

void read_block(const char* name, bool is_drop_file, uint8_t* block, size_t size) {
    open_drop_file(name, "rb", is_drop_file);
    if (host_file_read(block, size, set_up_file) < size) drop_read_failed();
    close_drop_file();
}

// A fixed-width area as text: its bytes other than NUL, blanks stripped.
void area_text(const uint8_t* area, int length, char* out) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        if (area[i] != 0) out[n++] = static_cast<char>(area[i]);
    }
    out[n] = '\0';
    strip_blanks(out);
}

void apply_area(const PcbArea& row, const uint8_t* area) {
    char text[DOOR_TEXT];
    switch (row.conv) {
    case PcbConv::port_digit: set_number(row.field, static_cast<int8_t>(area[0]) - '0'); break;
    case PcbConv::text_number:
        area_text(area, row.length, text);
        set_number(row.field, drop_number(text));
        break;
    case PcbConv::text:
        area_text(area, row.length, text);
        drop_copy_text(text_field(row.field), text, DOOR_TEXT - 1);
        break;
    case PcbConv::flag_y: set_number(row.field, area[0] == 'Y'); break;
    case PcbConv::byte_unsigned: set_number(row.field, area[0]); break;
    case PcbConv::int16_le: set_number(row.field, static_cast<int16_t>(area[0] | area[1] << 8)); break;
    case PcbConv::byte_signed: set_number(row.field, static_cast<int8_t>(area[0])); break;
    }
}

}   // namespace

// ---------------------------------------------------------------- shared

bool drop_file_exists(const char* path) { return host_file_exists(path); }

void drop_set_directory(const char* dir, size_t len) {
    if (len > sizeof drop_path_as_written - 1) len = sizeof drop_path_as_written - 1;
    // dir may be drop_path itself: it is copied out before drop_path is written.
    std::memmove(drop_path_as_written, dir, len);
    drop_path_as_written[len] = '\0';
    // Nothing at all is the root, as a drop path of a lone backslash.
    if (len == 0) std::strcpy(drop_path_as_written, "\\");
    // Room is kept for the backslash that ends every drop path.
    drop_copy_text(door_info.drop_path, drop_path_as_written, DOOR_TEXT - 2);
    size_t n = std::strlen(door_info.drop_path);
    if (n == 0 || door_info.drop_path[n - 1] != '\\') std::strcat(door_info.drop_path, "\\");
    drop_upper_case(door_info.drop_path);
}

void drop_upper_case(char* text) {
    for (; *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void drop_copy_text(char* field, const char* text, size_t max_chars) {
    size_t n = std::strlen(text);
    if (n > max_chars) n = max_chars;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

void strip_blanks(char* text) {
    size_t start = 0;
    while (text[start] == ' ') ++start;
    size_t n = std::strlen(text + start);
    std::memmove(text, text + start, n + 1);
    while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
}

// ---------------------------------------------------------------- readers

void read_door_sys() { read_text_drop_file({"DOOR.SYS", DOOR_SYS, false}); }
void read_dorinfo() { read_text_drop_file({"DORINFO1.DEF", DORINFO1_DEF, true}); }
void read_callinfo() { read_text_drop_file({"CALLINFO.BBS", CALLINFO_BBS, true}); }
void read_sfdoors() { read_text_drop_file({"SFDOORS.DAT", SFDOORS_DAT, true}); }
void read_tribbs_sys() { read_text_drop_file({"TRIBBS.SYS", TRIBBS_SYS, false}); }
void read_chain_txt() { read_text_drop_file({"CHAIN.TXT", CHAIN_TXT, false}); }

// The caller's line is chosen only once the whole file has been read, so a
// short file stops with the read error whatever its comm type.
void read_door32_sys() {
    read_text_drop_file({"DOOR32.SYS", DOOR32_SYS, false,
                         "Expected a DOOR32.SYS: a comm type on line 1 and a handle on line 2"});
    if (door32_comm_type == 0) {
        door_info.com_port = 0;
        door_info.baud = 0;
        return;
    }
    HostLine line;
    if (!door_door32_line(door32_comm_type, &line))
        door_fatal("ERROR: Invalid comm type in %s", set_up_file_name, set_up_file_path);
    door_make_remote(1);
    // With STDIO the caller is on standard input and output, and the handle
    // may name a descriptor the door never inherited.
    if (door_caller_on_stdio) return;
    long handle = drop_number(door32_handle);
    if (handle < 0 || handle > INT_MAX) door_refuse_line(line, door32_handle);
    door_use_line(line, static_cast<int>(handle), door32_handle);
}

// PCBoard's own record says little about the caller; the rest comes from the
// first record of its user file.  Both are read before any field is taken.
void read_pcboard_sys() {
    uint8_t pcboard_sys[PCBOARD_SYS_BYTES];
    uint8_t users[USERS_BYTES];
    read_block("PCBOARD.SYS", true, pcboard_sys, sizeof pcboard_sys);
    read_block("USERS", false, users, sizeof users);
    for (const PcbArea& row : PCBOARD) {
        const uint8_t* block = row.source == PcbSource::users ? users : pcboard_sys;
        apply_area(row, block + row.offset);
    }
    drop_copy_text(door_info.alias, door_info.user_name, DOOR_TEXT - 1);
}
