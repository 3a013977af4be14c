// Start-up and shutdown of the door environment.  Everything that can fail
// fails before the port is opened and before door_exit is registered, so a
// fatal start-up message leaves nothing to undo.
#include "comm/com.h"
#include "console/console.h"
#include "door/door_internal.h"
#include "platform/host.h"
#include "platform/multitasker.h"

#include <cstdlib>
#include <cstring>

namespace {

void clear_local_screen() {
    con_fill(1, 1, 25, 80, ' ', 7);
    con_cursor_move(1, 1);
}

}   // namespace

void door_note_entry_time() {
    HostTime now;
    host_dos_get_time(&now);
    door_info.entry_hour = static_cast<int16_t>(now.hour);
    door_info.entry_minute = static_cast<int16_t>(now.minute);
    door_info.entry_second = static_cast<int16_t>(now.second);
    door_info.entry_elapsed_ms = host_elapsed_ms();
}

void door_init(int argc, char** argv) {
    // Before anything of the door's own is opened: the serial device or the
    // data file would otherwise become standard input or output.
    door_closed_std_descriptors = host_std_descriptors_fill();
    door_keep_arguments(argc, argv, door_take_options(argc, argv));
    mt_detect();
    con_init();
    door_read_config();
    // A local call's keys come from the sysop's keyboard alone: with no
    // screen to draw on, it would wait for them until its time ran out.
    if (door_info.baud == 0 && !host_video_can_draw())
        door_fatal("ERROR: A local logon needs the sysop's screen", nullptr);

    std::memcpy(door_info.first_name, door_info.user_name, sizeof door_info.first_name);
    if (char* blank = std::strchr(door_info.first_name, ' ')) *blank = '\0';

    if (door_argc > 2) {
        long irq = std::strtol(door_argv[2], nullptr, 10);
        door_info.irq = static_cast<int16_t>(static_cast<uint16_t>(irq));
        if (door_info.irq < 0 || door_info.irq > 15) door_fatal("ERROR: Invalid Nonstandard IRQ", nullptr);
    }

    if (!com_open(door_info.com_port)) door_fatal("ERROR: Unable to open %s", com_line_failure());
    com_set_port(door_info.locked_baud != 0 ? door_info.locked_baud : door_info.baud, 8, 0, 1);
    std::atexit(door_exit);
    // Once, before the first screen, unless the sysop said which.
    if (door_charset == DoorCharset::automatic && door_info.graphics != 0 && com_detect_utf8())
        host_caller_charset(HostCharset::utf8);

    door_note_entry_time();

    clear_local_screen();
    con_set_status_hook(door_status_line);
    com_set_line_watch(door_watch_line);
    door_status_line();
}

void door_end_pause() {
    if (com_output_dropped()) return;
    // Nobody is left to read the last screen, and the BBS waits for the node.
    if (door_info.baud != 0 && !com_carrier()) return;
    host_delay_ms(1000);
}

// The caller stays on the line: the port is closed with DTR left raised and
// no hang-up is sent, so the BBS takes the call back.  Whatever holds the
// line, the door is gone within the two seconds the end gives the output.
void door_exit() {
    door_log_call_end();
    com_start_ending();
    door_set_color(7, 0);
    door_end_pause();
    com_close();
    clear_local_screen();
}
