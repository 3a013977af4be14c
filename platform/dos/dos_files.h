// dos_files.h - what the DOS file services share.  Never included outside
// platform/dos/, but by the hosts that give dos_lock_wait.
//
//   dos_files.cpp     file streams: names resolved as DOS would, text mode
//   dos_names.h, dos_names.cpp   a DOS name matched without regard to case
//   dos_links.cpp     symbolic links, followed only when they are the user's
//                     or root's
//   dos_replace.cpp   a file replaced as a whole, and the wall's lock
//   dos_spool.cpp     files handed to another program through a directory
//   dos_dir.cpp       the current drive and directory
//   dos_error.cpp     the reason of the last failed file service
#pragma once

#include <cstddef>
#include <sys/types.h>

struct stat;

// Resolves the symbolic links in path into out, a path without any, as an
// open would follow them; only a link that belongs to this process's
// effective user or to root is followed (dos_links.cpp).  A last part that
// is not there is kept as it is, with *missing set, so the name can be made;
// otherwise *st is what the path stands for.  false, with the reason
// recorded, for a link that is not followed, a link to nothing, or any
// other failure of the lookup.
bool dos_follow(const char* path, char* out, size_t size, bool* missing, struct stat* st);

// Opens a path that must be a regular file, or a symbolic link to one that
// dos_follow follows; with O_CREAT a missing name is made, never the
// missing target of a link.  Anything but a regular file is refused before
// it is opened, and the open itself never blocks (a FIFO would wait for a
// writer, a device for its line) and gives no controlling terminal; what it
// got is checked again before the descriptor is returned.  -1, with the
// reason recorded, otherwise.
int dos_open_regular(const char* path, int flags, mode_t mode = 0);

// Writes all len bytes, through short writes and interruptions; false on
// the first failure, errno set.
bool dos_write_all(int fd, const void* data, size_t len);

// Text mode: every line feed goes out as CR LF.  `out` holds 2 * len bytes;
// returns how many it got.
size_t dos_to_crlf(const char* data, size_t len, char* out);

// The reason of the last failure, as DOS keeps its extended error for the
// program to ask after a failed call.  Each returns false, so a failing
// service can end with `return dos_failed();`.
bool dos_failed();                  // errno's text
bool dos_failed(const char* why);   // a reason errno has no word for

// The one thing the file services ask of the machine: an exclusive flock on
// fd, waited for in the kernel's own queue for at most ms (0: tried once).
// false with errno EWOULDBLOCK when the time ran out or a signal came
// first.  The POSIX host bounds a blocking flock with a timer
// (platform/posix/lock_wait.cpp); the fake host of the unit tests tries once
// and moves its clock on.
bool dos_lock_wait(int fd, int ms);
