// The configuration file and every BBS type's drop file under any content.
// The first byte chooses what the rest is: the configuration file itself
// (with a valid DOOR.SYS beside it), or the drop file of one BBS type (for
// PCBoard, PCBOARD.SYS and then USERS).  A set-up error ends through exit(1),
// which is fine; an overrun or a text field without its NUL is a finding.
#include "door/door_internal.h"
#include "fuzz/fuzz_dir.h"
#include "fuzz/fuzz_exit.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

struct DropType {
    const char* keyword;
    const char* file;
};

constexpr DropType DROP_TYPES[] = {
    {"GAP", "DOOR.SYS"},    {"PCB", "PCBOARD.SYS"},   {"SF", "SFDOORS.DAT"}, {"RBBS", "DORINFO1.DEF"},
    {"WC", "CALLINFO.BBS"}, {"TRIBBS", "TRIBBS.SYS"}, {"WWIV", "CHAIN.TXT"}, {"DOOR32", "DOOR32.SYS"},
};

const char VALID_DOOR_SYS[] =
    "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\nOSLO\r\n555-1234\r\n"
    "555-4321\r\nSECRET\r\n30\r\n10\r\n01/01/99\r\n3600\r\n60\r\nGR\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJD\r\n";

void read_config(void*) { door_read_config(); }

bool terminated(const char* field) { return std::memchr(field, '\0', DOOR_TEXT) != nullptr; }

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_enter_scratch_dir();
    reset_layers();
    for (const DropType& t : DROP_TYPES) fuzz_remove_file(t.file);
    fuzz_remove_file("USERS");

    unsigned choice = data[0] % (1 + std::size(DROP_TYPES));
    const char* body = reinterpret_cast<const char*>(data + 1);
    size_t body_size = size - 1;
    if (choice == 0) {
        fuzz_write_file("SKRIVEL.CFG", body, body_size);
        fuzz_write_file("DOOR.SYS", VALID_DOOR_SYS, sizeof VALID_DOOR_SYS - 1);
    } else {
        const DropType& t = DROP_TYPES[choice - 1];
        fuzz_write_file("SKRIVEL.CFG", std::string(t.keyword) + "\r\n.\r\nFuzz BBS\r\n\r\n0\r\n");
        if (choice == 2) {
            size_t first = body_size < 128 ? body_size : 128;
            fuzz_write_file("PCBOARD.SYS", body, first);
            fuzz_write_file("USERS", body + first, body_size - first);
        } else {
            fuzz_write_file(t.file, body, body_size);
        }
    }

    char program[] = "skrivel";
    char config[] = "skrivel.cfg";
    char* argv[] = {program, config, nullptr};
    door_argc = 2;
    door_argv = argv;
    fuzz_call(read_config, nullptr);
    // A set-up error leaves the program with the file open, as exit would
    // close it; here the next run goes on in the same process.
    if (set_up_file != nullptr) {
        host_file_close(set_up_file);
        set_up_file = nullptr;
    }

    const char* fields[] = {door_info.user_name, door_info.first_name, door_info.location,
                            door_info.phone,     door_info.bbs_name,   door_info.config_line4,
                            door_info.alias,     door_info.drop_path};
    for (const char* f : fields)
        if (!terminated(f)) std::abort();
    return 0;
}
