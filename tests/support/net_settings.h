// net_settings.h - the skrivel.net of the tests' system: point 21:1/100.1
// of The Wall BBS, its uplink 21:1/100, packets to out/, messages from
// msgs/.  A test adds the lines it is about.
#pragma once

#include <string>

inline const std::string NET_SETTINGS =
    "area SKRIVEL\n"
    "address 21:1/100.1\n"
    "uplink 21:1/100\n"
    "outbound out\n"
    "messages msgs\n"
    "origin The Wall BBS\n";
