// The wall's data file and ban list under any content, through load and
// save.  The input is skrivel.dat, then after the first "\xff\xff"
// skrivel.bad.  After a save the data file must load again with a valid
// header and hold the new OneLiner, whatever the old file held; after the
// sysop removes the newest, it must hold one OneLiner less.
#include "door/door.h"
#include "fuzz/fuzz_dir.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"
#include "wall/wall_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char NEW_LINE[] = "@X1Efuzzed OneLiner";

bool valid_header() {
    char h1 = wall_header[0], h2 = wall_header[1];
    if (h1 >= '1' && h1 <= '8') return h2 == '0';
    return h1 == '9' && h2 >= '0' && h2 <= '8';
}

bool holds_new_line() {
    for (const auto& slot : wall_slots)
        if (std::strcmp(slot, NEW_LINE) == 0) return true;
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch_dir();
    reset_layers();
    wall_record = WallRecord{};
    std::strcpy(door_info.user_name, "JOHN DOE");
    wall_log_enabled = true;

    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find("\xff\xff");
    fuzz_write_file("skrivel.dat", input.substr(0, split));
    if (split == std::string::npos) fuzz_remove_file("skrivel.bad");
    else fuzz_write_file("skrivel.bad", input.substr(split + 2));
    fuzz_remove_file("skrivel.log");

    wall_load();
    wall_read_ban_list();
    wall_save(NEW_LINE);

    wall_load();
    if (!valid_header() || !holds_new_line()) std::abort();

    const int count = wall_count();
    if (wall_remove(1) != WALL_REMOVED || !wall_read() || wall_count() != count - 1) std::abort();
    if (count == 1 ? std::strcmp(wall_header, "00") != 0 : !valid_header()) std::abort();
    return 0;
}
