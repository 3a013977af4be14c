// dos_files.h - what the DOS file services share.  Never included outside
// platform/dos/.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Opens a path that must be a regular file, or a symbolic link to one.  The
// open itself never blocks (a FIFO would wait for a writer, a device for its
// line) and gives no controlling terminal; what it got is checked before the
// descriptor is returned.  -1, with the reason recorded, otherwise.
int dos_open_regular(const char* path, int flags, mode_t mode = 0);

// Text mode: every line feed goes out as CR LF.  `out` holds 2 * len bytes;
// returns how many it got.
size_t dos_to_crlf(const char* data, size_t len, char* out);

// The reason of the last failure, as DOS keeps its extended error for the
// program to ask after a failed call.  Each returns false, so a failing
// service can end with `return dos_failed();`.
bool dos_failed();                  // errno's text
bool dos_failed(const char* why);   // a reason errno has no word for
