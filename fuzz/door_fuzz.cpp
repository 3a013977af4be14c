// The whole door, driven by a stream of the caller's bytes and the sysop's
// keys against the fake host: view question, wall, menu, editor, preview,
// colour list, abort, chat.  Each input byte is one event 20 ms after the
// last: a byte from the caller, except
//   F0 k   a sysop function key (k picks F6, F7, F9, F10, Home, Alt-D, ...)
//   F1 c   an ordinary key on the local keyboard
//   F2     a minute and a second of silence
// The first byte picks the caller's terminal (ANSI or plain) and the
// options.  When the stream ends the caller hangs up, so every run must end
// through exit; a door still running an hour of clock time later hangs.
#include "comm/com.h"
#include "console/console.h"
#include "door/door.h"
#include "fuzz/fuzz_dir.h"
#include "fuzz/fuzz_exit.h"
#include "platform/multitasker.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"
#include "wall/wall_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int COM1_IRQ = 4;
constexpr uint64_t STEP_MS = 20;
constexpr uint64_t HANG_MS = 60ULL * 60 * 1000;

constexpr uint8_t SYSOP_SCANS[] = {
    SCAN_F6, SCAN_F7, SCAN_F9, SCAN_F10, SCAN_HOME, SCAN_ALT_D, SCAN_UP, SCAN_F1,
};

const char WALL[] =
    "50\r\nfirst @X1Eyellow on blue\r\nsecond\r\n@X0CRed@X0BCyan\r\n"
    "@XZZabc\r\nlast one @X4";

std::string door_sys(bool graphics) {
    std::string s =
        "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
        "OSLO\r\n555-1234\r\n555-4321\r\nSECRET\r\n30\r\n10\r\n01/01/99\r\n"
        "3600\r\n60\r\n";
    s += graphics ? "GR\r\n" : "NG\r\n";
    for (int line = 21; line <= 35; ++line) s += "\r\n";
    return s + "JD\r\n";
}

void schedule(const uint8_t* data, size_t size) {
    uint64_t t = 0;
    for (size_t i = 0; i < size; ++i) {
        t += STEP_MS;
        uint8_t b = data[i];
        if (b == 0xF0 && i + 1 < size) {
            uint8_t scan = SYSOP_SCANS[data[++i] % sizeof SYSOP_SCANS];
            fake::at(t, [scan] { fake::push_scan(scan); });
        } else if (b == 0xF1 && i + 1 < size) {
            uint8_t c = data[++i];
            if (c != 0) fake::at(t, [c] { fake::push_key(c); });
        } else if (b == 0xF2) {
            t += 61000;
        } else {
            fake::at(t, [b] { fake::caller_sends(COM1, COM1_IRQ, std::string(1, static_cast<char>(b))); });
        }
    }
    fake::at(t + STEP_MS, [] { fake::uart(COM1).dcd = false; });
    fake::at(HANG_MS, [] { std::abort(); });
}

void run_door(void*) {
    char program[] = "skrivel";
    char config[] = "skrivel.cfg";
    char* argv[] = {program, config, nullptr};
    wall_main(2, argv);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_enter_scratch_dir();
    reset_layers();   // door_init finds the host's own kind and the rest
    wall_record = WallRecord{};

    uint8_t options = data[0];
    std::string config = "GAP\r\n.\r\n100% Fuzz BBS\r\n\r\n0\r\n";
    config += (options & 1) ? "Y\r\n" : "N\r\n";   // log
    config += (options & 2) ? "Y\r\n" : "N\r\n";   // view question
    config += (options & 4) ? "R\r\n" : "C\r\n";   // rule colour
    config += "\xC4\r\n";
    fuzz_write_file("skrivel.cfg", config);
    fuzz_write_file("DOOR.SYS", door_sys(options & 8));
    fuzz_write_file("skrivel.dat", WALL);
    if (options & 16) fuzz_write_file("skrivel.bad", "JOHN DOE\r\n");
    else fuzz_remove_file("skrivel.bad");

    schedule(data + 1, size - 1);
    int code = fuzz_call(run_door, nullptr);
    if (code != 0) {
        std::fprintf(stderr, "door ended with %d\n", code);
        std::abort();   // every end is exit(0)
    }
    return 0;
}
