// full_wall.h - a full skrivel.dat at any place of its ring, as the door
// writes it: slot i holds "si", and the next save replaces slot k.  Slot
// k - 1 is then the newest, slot k the oldest.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> FULL_WALL_SLOTS = {"s0", "s1", "s2", "s3", "s4",
                                                         "s5", "s6", "s7", "s8"};

inline std::string full_wall(int k) {
    std::string dat = "9" + std::to_string(k);
    for (const std::string& slot : FULL_WALL_SLOTS) dat += "\r\n" + slot;
    return dat + "\r\n";
}
