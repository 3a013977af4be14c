// wall_file.h - skrivel.dat as bytes: pure functions, no file and no host.
// Bytes in, the wall they hold out; a wall and new OneLiners in, the bytes
// a save writes out; the same for a removal.  data_file.cpp reads and
// writes the file, under the lock, with these.
//
// The file: a header of two characters and up to nine OneLiners, a line
// each, read with the door's fixed-width rule (at most 78 characters a
// line, the rest taken by the next read).  "00" is an empty wall; N and "0"
// a filling one (no line end after its last line); "9" and k a full one,
// slot k the oldest, which the next OneLiner replaces.
#pragma once

#include <cstddef>

constexpr int WALL_LINE = 79;   // 78 characters of a file line and a NUL
constexpr int WALL_SLOTS = 9;
// The most of a file the wall is read from: ten lines of 78 characters,
// each with its CR LF.
constexpr size_t WALL_FILE_READ = 10 * (WALL_LINE + 1);
// The most a save writes: the header and nine lines, each with its line end.
constexpr size_t WALL_FILE_SIZE = WALL_SLOTS * (WALL_LINE + 1) + 4;

struct WallFile {
    char header[WALL_LINE] = {};              // line 1
    char slots[WALL_SLOTS][WALL_LINE] = {};   // lines 2-10; empty past the end
    int lines = 0;                            // the lines the file held, header included
};

// The wall in a file's first bytes as stored (CR LF or LF ends a line; a
// lone CR is text).
void wall_file_decode(const char* bytes, size_t len, WallFile* wall);

// How many OneLiners the wall holds, 0-9, and the slot of the n-th newest
// (n from 1).  A header that is no valid state stands for every line the
// file held, a full wall's ring starting again at slot 0.
int wall_file_count(const WallFile& wall);
int wall_file_newest_slot(const WallFile& wall, int n);
// One of the wall's OneLiners is this text.
bool wall_file_holds(const WallFile& wall, const char* text);

// The wall with `texts` added in order, each as a save adds it, and the file
// that holds it (line ends as LF; the file is written in text mode): returns
// its length.  *wall becomes the wall written.
size_t wall_file_add(WallFile* wall, const char* const* texts, int n, char* out, size_t size);
// The file of the wall without its n-th newest OneLiner: a filling wall of
// the others, oldest first.  Returns its length.
size_t wall_file_remove(const WallFile& wall, int n, char* out, size_t size);
