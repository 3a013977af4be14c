// door_get_key: the one place where the door waits for a person, and where
// it ends the door for a caller who is idle too long, whose time is used up
// or whose carrier is gone.  The limits are looked at only while nothing is
// waiting, so a key typed ahead is always taken, even in the last second.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"
#include "platform/control_codes.h"
#include "platform/host.h"
#include "platform/multitasker.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The limits count the time that has passed, which no step of the clock
// and no change of daylight-saving time moves.  An idle interval ends at
// the 61st second.
constexpr int64_t IDLE_INTERVAL_MS = 61'000;
constexpr int IDLE_INTERVALS = 3;
constexpr int64_t MINUTE_MS = 60'000;

// The milliseconds until `ms` have passed since `start`; 0 when they have.
int64_t ms_until_passed(int64_t start, int64_t ms) {
    int64_t left = start + ms - host_elapsed_ms();
    return left < 0 ? 0 : left;
}

int64_t ms_until_time_up() {
    return ms_until_passed(door_info.entry_elapsed_ms, int64_t{door_info.time_limit} * MINUTE_MS);
}

// The wait sleeps until the idle interval ends or the time runs out,
// whichever comes first; a key, a hang-up or a signal wakes it before.
int next_look_ms(int64_t idle_start) {
    int64_t ms = std::min(ms_until_passed(idle_start, IDLE_INTERVAL_MS), ms_until_time_up());
    return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

bool caller_connected() { return door_info.baud != 0; }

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

// A line end this soon after a one-key answer is the answer's: the rest of
// a line-mode client's send, or of a key pressed with Enter out of habit.
constexpr int64_t ANSWER_LINE_END_MS = 500;
constinit bool& answered = door_state.answered;
constinit int64_t& answered_at = door_state.answered_at;

// The caller's next key, unless it is the line end of the answer before.
bool line_end_of_answer(KeyCode key) {
    const bool of_answer =
        answered && key == ASCII_CR && host_elapsed_ms() - answered_at < ANSWER_LINE_END_MS;
    answered = false;
    return of_answer;
}

}   // namespace

int32_t door_seconds_on() {
    return static_cast<int32_t>((host_elapsed_ms() - door_info.entry_elapsed_ms) / 1000);
}

int door_time_on() { return static_cast<int>(door_seconds_on() / 60); }

int door_time_left() { return door_info.time_limit - door_time_on(); }

void door_end_if_carrier_lost() {
    if (!caller_connected() || com_carrier()) return;
    door_set_end(DoorEnd::carrier);
    std::exit(0);
}

int door_watch_line() {
    door_sysop_quit_check();
    if (door_time_left() < 1) end_with_message(TIME_UP, DoorEnd::time_limit);
    return static_cast<int>(std::min<int64_t>(ms_until_time_up(), INT32_MAX));
}

KeyCode door_get_key() {
    for (;;) {
        int64_t idle_start = host_elapsed_ms();
        int idle_count = 0;
        door_status_line();
        door_end_if_carrier_lost();
        while (!key_waiting()) {
            door_end_if_carrier_lost();
            if (ms_until_passed(idle_start, IDLE_INTERVAL_MS) == 0) {
                // Keeps "Time On" and "Time Left" current while the caller idles.
                door_status_line();
                idle_start = host_elapsed_ms();
                if (++idle_count == IDLE_INTERVALS)
                    end_with_message("\nKeyboard input time has expired!\n", DoorEnd::idle);
            }
            if (door_time_left() < 1) end_with_message(TIME_UP, DoorEnd::time_limit);
            mt_release_slice(host_earliest(next_look_ms(idle_start), com_key_wake_ms()));
        }
        // The sysop's keyboard goes first; a handled sysop key starts the
        // wait over with a fresh idle count.  A refused Alt-D is told on
        // the bar until the next key.
        door_shell_refused = false;
        if (con_key_waiting()) {
            KeyCode key = door_sysop_key();
            if (key != 0) return key;
            continue;
        }
        KeyCode key = static_cast<KeyCode>(com_get_key());
        if (!line_end_of_answer(key)) return key;
    }
}

KeyCode door_get_answer() {
    KeyCode key = door_get_key();
    if (key == ASCII_CR || !caller_connected()) return key;
    // What came with the answer is there already, whatever the next prompt
    // costs to draw; what comes after it, the next key tells.
    if (com_peek_key() == ASCII_CR) com_get_key();
    else {
        answered = true;
        answered_at = host_elapsed_ms();
    }
    return key;
}
