// crowd.h - many callers saving on one wall in the same moment.
//
// A BBS of many nodes starts a door for each caller on standard input and
// output (argument 2 STDIO), all in the door's one directory.  A Crowd
// starts one door for each OneLiner, every one before any is waited for,
// brings each to the preview of its own text, and then presses S in every
// door, one write after another without waiting, so that the saves meet at
// the wall's lock.  The callers' terminals say which character set they
// read, so no door waits for an answer at start-up.  The doors' standard
// error goes to one file in the node, as a BBS keeps its doors' complaints:
// a report the door would otherwise give the system log alone (standard
// error being the caller's line) is there to read.
#pragma once

#include <string>
#include <vector>

#include "tests/support/door_run.h"

// In the node, every failure the doors reported, one line each.
constexpr const char* CROWD_ERRORS = "errors.log";

class Crowd {
public:
    // The doors of `texts.size()` callers in `node` (configuration line 6
    // logs), each at the preview of its text within timeout_ms of the
    // start.  Returns what went wrong, or "".
    std::string gather(const Scratch& node, const std::vector<std::string>& texts, int timeout_ms);
    // S in every door.
    void press_save();
    // Once each door has said its save is over ("...Please Wait...")
    // within timeout_ms: ""; else what went wrong.
    std::string wait_saved(int timeout_ms);

    Doors doors;
};
