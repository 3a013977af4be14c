// door_get_key: the one place where the door waits for a person, and where
// it ends the door for a caller who is idle too long, whose time is used up
// or whose carrier is gone.  The limits are looked at only while nothing is
// waiting, so a key typed ahead is always taken, even in the last second.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"
#include "platform/host.h"
#include "platform/multitasker.h"

#include <cstdlib>

namespace {

constexpr int32_t SECONDS_PER_DAY = 86400;
// Whole clock seconds, so an interval ends at the 61st second.
constexpr int32_t IDLE_INTERVAL_SECONDS = 60;
constexpr int IDLE_INTERVALS = 3;

int32_t seconds_of_day(int hour, int minute, int second) {
    return static_cast<int32_t>(hour) * 3600 + minute * 60 + second;
}

int32_t seconds_now() {
    HostTime t{};
    host_dos_get_time(&t);
    return seconds_of_day(t.hour, t.minute, t.second);
}

// Seconds from start to now on a clock that may have passed midnight.
int32_t seconds_since(int32_t start) {
    int32_t now = seconds_now();
    if (now < start) now += SECONDS_PER_DAY;
    return now - start;
}

// The milliseconds until `seconds` whole clock seconds have passed since
// start; 0 when they have.
int64_t ms_until_elapsed(int32_t start, int64_t seconds) {
    HostTime t{};
    host_dos_get_time(&t);
    int64_t now = seconds_of_day(t.hour, t.minute, t.second);
    if (now < start) now += SECONDS_PER_DAY;
    int64_t left = seconds - (now - start);
    return left <= 0 ? 0 : left * 1000 - t.hundredths * 10;
}

int32_t entry_seconds() {
    return seconds_of_day(door_info.entry_hour, door_info.entry_minute, door_info.entry_second);
}

// The wait sleeps until the idle interval ends or the time runs out,
// whichever comes first; a key, a hang-up or a signal wakes it before.
int next_look_ms(int32_t idle_start) {
    int64_t ms = ms_until_elapsed(idle_start, IDLE_INTERVAL_SECONDS + 1);
    int64_t time_up = ms_until_elapsed(entry_seconds(), int64_t{door_info.time_limit} * 60);
    return static_cast<int>(time_up < ms ? time_up : ms);
}

bool caller_connected() { return door_info.baud != 0; }

// In a local logon nobody is on the port, so the port is never asked.
void end_if_carrier_lost() {
    if (!caller_connected() || com_carrier()) return;
    door_set_end(DoorEnd::carrier);
    std::exit(0);
}

bool key_waiting() {
    if (con_key_waiting()) return true;
    return caller_connected() && com_key_waiting();
}

// The door is ending from here on: the message has the time the end gives
// what is still to go, however the caller holds the line.
[[noreturn]] void end_with_message(const char* message, DoorEnd how) {
    door_set_end(how);
    com_start_ending();
    door_set_color(14, 0);
    door_puts(message);
    door_end_pause();
    std::exit(0);
}

const char* const TIME_UP = "\nSorry, your time has expired!\n";

}   // namespace

int32_t door_seconds_on() { return seconds_since(entry_seconds()); }

int door_time_on() { return static_cast<int>(door_seconds_on() / 60); }

int door_time_left() { return door_info.time_limit - door_time_on(); }

int door_watch_line() {
    door_sysop_quit_check();
    if (door_time_left() < 1) end_with_message(TIME_UP, DoorEnd::time_limit);
    int64_t ms = ms_until_elapsed(entry_seconds(), int64_t{door_info.time_limit} * 60);
    return static_cast<int>(ms < INT32_MAX ? ms : INT32_MAX);
}

KeyCode door_get_key() {
    for (;;) {
        int32_t idle_start = seconds_now();
        int idle_count = 0;
        door_status_line();
        end_if_carrier_lost();
        while (!key_waiting()) {
            end_if_carrier_lost();
            if (seconds_since(idle_start) > IDLE_INTERVAL_SECONDS) {
                // Keeps "Time On" and "Time Left" current while the caller idles.
                door_status_line();
                idle_start = seconds_now();
                if (++idle_count == IDLE_INTERVALS)
                    end_with_message("\nKeyboard input time has expired!\n", DoorEnd::idle);
            }
            if (door_time_left() < 1) end_with_message(TIME_UP, DoorEnd::time_limit);
            mt_release_slice(next_look_ms(idle_start));
        }
        // The sysop's keyboard goes first; a handled sysop key starts the
        // wait over with a fresh idle count.
        if (con_key_waiting()) {
            KeyCode key = door_sysop_key();
            if (key != 0) return key;
            continue;
        }
        return static_cast<KeyCode>(com_get_key());
    }
}
