// The ban list skrivel.bad: callers who may read the wall but not post.
#include "wall/wall_internal.h"

#include <cstring>

#include "door/door.h"
#include "wall/wall_net.h"

namespace {
constexpr int BAN_NAMES = 10;
}

// Names match whole and byte for byte: case and blanks count, so a sysop
// writes each name exactly as the BBS passes it.  Lines the file does not
// reach are empty names.
bool wall_name_banned(const char* who) {
    HostFile* f = host_file_open("skrivel.bad", "r");
    if (!f) return false;
    char name[WALL_LINE];
    bool banned = false;
    for (int i = 0; i < BAN_NAMES; ++i) {
        wall_read_line(f, name, WALL_LINE);
        if (std::strcmp(name, who) == 0) banned = true;
    }
    host_file_close(f);
    return banned;
}

void wall_read_ban_list() {
    if (wall_name_banned(door_info.user_name)) wall_banned = true;
}
