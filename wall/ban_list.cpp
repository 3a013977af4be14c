// The ban list skrivel.bad: callers who may read the wall but not post.
#include "wall/wall_internal.h"

#include <cstring>

#include "door/door.h"

namespace {
constexpr int BAN_NAMES = 10;
}

// Names match whole and byte for byte: case and blanks count, so a sysop
// writes each name exactly as the BBS passes it.  Lines the file does not
// reach are empty names.
void wall_read_ban_list() {
    HostFile* f = host_file_open("skrivel.bad", "r");
    if (!f) return;
    char name[WALL_LINE];
    for (int i = 0; i < BAN_NAMES; ++i) {
        wall_read_line(f, name, WALL_LINE);
        if (std::strcmp(name, door_info.user_name) == 0) wall_banned = true;
    }
    host_file_close(f);
}
