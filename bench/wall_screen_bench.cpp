// How long a caller waits for the wall screen, against a program that only
// copies it, on each line a door may have: COM1 linked to a pseudo-terminal,
// the same pseudo-terminal as the door's standard input and output (STDIO),
// and a telnet socket on the loopback handed over in DOOR32.SYS; and on COM1
// to a caller whose terminal reads UTF-8, the screen's glyphs and colours
// turned into UTF-8 on the way.  The charset is given on the command line,
// so no run waits for the terminal's answer to the charset probe.
//
//   figure:   the built door, headless, with a full wall of nine coloured
//             OneLiners, stops at its view question; the caller presses
//             Enter, and the time runs from that byte until every byte of
//             the wall screen, up to and including the menu question, has
//             arrived on the caller's end of the line.
//   baseline: bench/copy_screen, started as the door is on a fresh line of
//             the same kind with the door's settings, writes what the door
//             wrote before the Enter, waits for it, and then writes the
//             door's wall screen; timed the same way.  Both are asleep on
//             their line when the Enter is sent, so both hold the same key
//             round trip and no start of their own, and the figure's excess
//             is the door's own work.  The copy alone, written and read in
//             this process with no key before it, is printed beside it: it
//             shows how much of either time the round trip is.
//
// Goal: each figure within 1.2 x its baseline.  Medians over ROUNDS pairs,
// the door and the copier taking turns to go first, each started on the
// same CPU, the caller's end on another (bench_place_apart).
#include "bench/bench_row.h"
#include "bench/door_process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ROUNDS = 100;
constexpr double GOAL_RATIO = 1.2;

struct Screen {
    std::string before;   // up to the view question
    std::string bytes;    // from the Enter to the end of the menu question
    termios settings{};   // the line as the door set it
};

enum class Way { com1, stdio, telnet };

struct WayOfStarting {
    Way way;
    const char* label;   // what the printed line says
    const char* row;
    LineKind kind;
    const char* charset;   // the option
};

constexpr WayOfStarting WAYS[] = {
    {Way::com1, "full wall screen to a caller", "wall", LineKind::pty, "--charset=cp437"},
    {Way::stdio, "full wall screen on standard input and output", "wall_stdio", LineKind::pty,
     "--charset=cp437"},
    {Way::telnet, "full wall screen to a telnet caller", "wall_telnet", LineKind::tcp, "--charset=cp437"},
    {Way::com1, "full wall screen to a UTF-8 caller", "wall_utf8", LineKind::pty, "--charset=utf-8"},
};

// The door, or the copier given its arguments, on the line as `way` has it.
pid_t start_on(const BenchNode& node, const CallerLine& line, const WayOfStarting& way,
               std::vector<std::string> argv) {
    switch (way.way) {
    case Way::com1: bench_link_com1(node, line); return bench_start(argv, node.path());
    case Way::stdio: return bench_start(argv, node.path(), {{line.slave(), 0}, {line.slave(), 1}});
    case Way::telnet: return bench_start(argv, node.path(), {{line.slave(), BENCH_SOCKET_HANDLE}});
    }
    return -1;
}

pid_t start_door(const BenchNode& node, const CallerLine& line, const WayOfStarting& way) {
    switch (way.way) {
    case Way::com1: return start_on(node, line, way, {SKRIVEL_BINARY, way.charset, "skrivel.cfg"});
    case Way::stdio: return start_on(node, line, way, {SKRIVEL_BINARY, way.charset, "skrivel.cfg", "STDIO"});
    case Way::telnet: return start_on(node, line, way, {SKRIVEL_BINARY, way.charset, "door32.cfg"});
    }
    return -1;
}

pid_t start_copier(const BenchNode& node, const CallerLine& line, const WayOfStarting& way) {
    const std::string on = way.way == Way::com1    ? "COM1"
                           : way.way == Way::stdio ? "STDIO"
                                                   : std::to_string(BENCH_SOCKET_HANDLE);
    return start_on(node, line, way, {COPY_SCREEN_BINARY, "before.bin", "after.bin", on});
}

// One run of the door; the time from the caller's Enter to the whole screen.
double door_round(const BenchNode& node, const WayOfStarting& way, Screen* screen) {
    CallerLine line(way.kind);
    pid_t door = start_door(node, line, way);
    std::string question;
    BenchClock::time_point seen;
    size_t asked = line.read_until(question, bench_view_question_end, &seen);
    if (asked != question.size()) {
        errno = 0;
        bench_fail("the door sent more than its view question before the caller answered");
    }
    bench_wait_asleep(door);
    std::string bytes;
    BenchClock::time_point enter = BenchClock::now();
    line.send("\r");
    size_t end = line.read_until(bytes, bench_menu_question_end, &seen);
    if (screen != nullptr) {
        screen->before = question;
        screen->bytes = bytes.substr(0, end);
        screen->settings = line.settings();
    }
    bench_kill(door);
    return bench_ms(enter, seen);
}

double copy_round(const BenchNode& node, const Screen& screen, const WayOfStarting& way) {
    CallerLine line(way.kind);
    line.set_settings(screen.settings);
    pid_t copier = start_copier(node, line, way);
    std::string before;
    BenchClock::time_point seen;
    const size_t asked = screen.before.size();
    line.read_until(before, bench_first_bytes(asked), &seen);
    bench_wait_asleep(copier);
    const size_t want = screen.bytes.size();
    std::string bytes;
    BenchClock::time_point enter = BenchClock::now();
    line.send("\r");
    line.read_until(bytes, bench_first_bytes(want), &seen);
    bench_kill(copier);
    if (before != screen.before || bytes != screen.bytes) {
        errno = 0;
        bench_fail("the copy arrived changed: the line settings alter the bytes");
    }
    return bench_ms(enter, seen);
}

// The bytes written to the slave side and read on the master side by one
// thread, as fast as the pseudo-terminal moves them.
double copy_alone(const Screen& screen, LineKind kind) {
    CallerLine line(kind);
    line.set_settings(screen.settings);
    fcntl(line.slave(), F_SETFL, fcntl(line.slave(), F_GETFL) | O_NONBLOCK);
    const size_t want = screen.bytes.size();
    std::string bytes;
    BenchClock::time_point seen;
    BenchClock::time_point start = BenchClock::now();
    for (size_t done = 0; done < want;) {
        ssize_t n = write(line.slave(), screen.bytes.data() + done, want - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN) bench_fail("write to the pseudo-terminal");
        if (n > 0) done += static_cast<size_t>(n);
        else
            line.read_until(
                bytes,
                [before = bytes.size()](const std::string& b) {
                    return b.size() > before ? b.size() : std::string::npos;
                },
                &seen);
    }
    line.read_until(bytes, bench_first_bytes(want), &seen);
    return bench_ms(start, seen);
}

}   // namespace

int main() {
    bench_place_apart();
    BenchNode node(true);
    for (const WayOfStarting& way : WAYS) {
        Screen screen;
        door_round(node, way, &screen);   // a first run to warm the caches and take the bytes
        node.write("before.bin", screen.before);
        node.write("after.bin", screen.bytes);
        copy_round(node, screen, way);
        std::vector<double> door_ms, copy_ms, alone_ms;
        for (int i = 0; i < ROUNDS; ++i) {
            if (i % 2 == 0) door_ms.push_back(door_round(node, way, nullptr));
            copy_ms.push_back(copy_round(node, screen, way));
            if (i % 2 == 1) door_ms.push_back(door_round(node, way, nullptr));
            alone_ms.push_back(copy_alone(screen, way.kind));
        }
        double figure = bench_median(door_ms);
        double baseline = bench_median(copy_ms);
        std::printf(
            "%s, %zu bytes, median of %d: %.3f ms (copier %.3f ms; the copy alone without the key "
            "round trip %.3f ms)\n",
            way.label, screen.bytes.size(), ROUNDS, figure, baseline, bench_median(alone_ms));
        bench_row(stdout, way.row, figure, "ms", baseline, bench_ratio_at_most(GOAL_RATIO));
    }
    return 0;
}
