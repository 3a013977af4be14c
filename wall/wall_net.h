// wall_net.h - one wall across BBSes, through an FTN network's echomail.
//
// With skrivel.net in the door's directory, every OneLiner saved goes out as
// one echomail message in a packet that the door leaves in `outbound` for
// the system's tosser, and skrivel-wall's import adds the OneLiners of other
// systems from the *.MSG area (`messages`) that the tosser fills.  Without
// the file nothing of this happens.  The formats are in wall/ftn.h.
//
//   net_file.cpp   skrivel.net
//   net_out.cpp    the packet after a save (wall_save calls it, under the lock)
//   data_file.cpp  the import's steps on the wall and the log
//   ban_list.cpp   wall_name_banned
#pragma once

#include <cstddef>

#include "platform/host.h"
#include "wall/ftn.h"

constexpr size_t WALL_NET_PATH = 1024;
constexpr size_t WALL_NET_ORIGIN = 80;

// skrivel.net, as read.
struct WallNet {
    bool on = false;   // the file is there and was read whole
    char area[FTN_AREA] = "";
    FtnAddress address;   // this system's
    FtnAddress uplink;    // where the packets are addressed to
    char outbound[WALL_NET_PATH] = "";
    char messages[WALL_NET_PATH] = "";
    char origin[WALL_NET_ORIGIN] = "";
    char password[FTN_PASSWORD + 1] = "";   // never shown, never logged
    // A command the door runs after a save once it has ended: an absolute
    // path and its arguments, split at blanks (wall/net_exec.cpp).
    char exec[WALL_NET_PATH] = "";
};
// The one reading is a field of the wall's record (wall_record.net,
// wall/wall.h); the functions below that use it take it as a parameter.

// Reads skrivel.net into wall_record.net.  false with the reason in error (one
// line, naming the line and the keyword) when it is there but wrong; true
// with its `on` false when there is none.
bool wall_net_read(char* error, size_t size);

// The OneLiner just stored on the wall as a packet in `outbound`; a failure
// goes to the sysop as a failed save does.  Nothing without skrivel.net.
void wall_net_post(const WallNet& net, const char* author, const char* text);
// Packets that an outbound could not take when their OneLiners were saved
// wait in the door's directory; each save sends them first, and the import
// calls this.  Under the wall's lock.
void wall_net_send_kept(const WallNet& net);

// What the import does to the wall, in steps it can record between: the
// wall's lock, waited for as a save waits (HOST_FILE_BUSY or -1 with the
// reason in wall_error); the wall as it is now on disk with `texts` added in
// order, written under `staged_name` but not yet in its place; and then put
// in its place.  false with the reason in wall_error.
int wall_lock();
bool wall_stage(const char* const* texts, int n, const char* staged_name);
bool wall_commit(const char* staged_name);
// A log record of a OneLiner by `who` (a name, and for another system's
// its address), as a save writes it; returns its length.
// The rule, who and a line, with room to spare.
constexpr size_t WALL_LOG_RECORD = 512;
size_t wall_log_record(const char* who, const char* text, char* record, size_t size);
// The log: its size now (-1 when missing), whether it holds `records` from
// `offset` on, and `records` appended in one write.
int64_t wall_log_size();
// After an append of n records (one after another in `records`, lengths[i]
// bytes each) that was to begin at `offset` and may have been stopped: how
// many of them the log holds whole from there on.  A piece of the next one
// at the log's very end, left by a process killed in the middle of its
// write, is taken off, so that the rest can be appended whole.
int wall_log_resume(int64_t offset, const char* records, const size_t* lengths, int n);
bool wall_log_append(const char* records, size_t len);
// The ban list names the author.
bool wall_name_banned(const char* name);
