// dos_names.h - DOS file names on a case-sensitive file system.  Shared by
// the DOS file services; never included outside platform/dos/.
#pragma once

#include <cstddef>
#include <sys/stat.h>

// What the lookup learnt of the last part of the name: lstat's answer for
// it as it is spelt on disk (there), that it is not there in any case
// (absent), or nothing (unknown: a part matched in another case, a dot, a
// trailing separator).  The opens ask no second time.
struct DosLastPart {
    enum { unknown, there, absent } found = unknown;
    struct stat st;
};

// Resolves a DOS name to a path that opens here: "\" and "/" both separate,
// a leading drive letter and colon is dropped (the rest is taken from the
// root), and each part is matched without regard to case, an exact match
// first.  A part that matches nothing is kept as written, so a new file gets
// the name as written.  false when the result does not fit in size.
bool dos_resolve(const char* dos_name, char* out, size_t size, DosLastPart* last = nullptr);
