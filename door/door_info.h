// door_info.h - the one record of the caller and the connection.
//
// Filled once at start-up from the command line, the configuration file and
// the BBS's drop file (door_init), then read by every layer: the output and
// input code, the serial driver (its port, interrupt line and speed) and the
// wall.  Only time_limit changes afterwards, by the sysop's F6 and F7.  It
// stands in a header of its own because the serial driver below door/ reads
// it too.
#pragma once

#include <cstdint>

constexpr int DOOR_TEXT = 81;   // 80 characters and a NUL

struct DoorInfo {
    char user_name[DOOR_TEXT] = "";
    char first_name[DOOR_TEXT] = "";
    char door_name[DOOR_TEXT] = "";
    char location[DOOR_TEXT] = "";
    char phone[DOOR_TEXT] = "";
    char bbs_name[DOOR_TEXT] = "";
    char config_line4[DOOR_TEXT] = "";
    char alias[DOOR_TEXT] = "";
    int16_t graphics = 1;   // the caller's terminal takes ANSI
    int16_t security_level = 0;
    int16_t time_limit = 60;   // minutes from the entry time
    int16_t node = 1;
    int16_t error_correcting = 0;
    int32_t baud = 0;                 // 0: the caller sits at the local console
    int32_t locked_baud = 0;          // programs the port instead of baud
    int16_t irq = 0;                  // nonstandard interrupt line; 0 standard
    char drop_path[DOOR_TEXT] = "";   // upper case, ends in a backslash
    int16_t com_port = 0;             // 1-4; 0 no port
    int16_t entry_hour = 0;
    int16_t entry_minute = 0;
    int16_t entry_second = 0;
    int64_t entry_elapsed_ms = 0;   // host_elapsed_ms at the entry time
};

extern DoorInfo door_info;
