// How long a caller waits for the door's first screen, against a program
// that prints the same bytes and exits.
//
//   figure:   from fork and exec of the built door, headless, in a node
//             whose configuration shows the wall at once (line 7 "N") and
//             whose wall holds nine coloured OneLiners, until every byte of
//             the first screen, up to and including the menu question, has
//             arrived on the caller's side of the pseudo-terminal.  Once
//             for a terminal of code page 437 given on the command line,
//             once for a terminal that the door asks whether it reads
//             UTF-8, which answers both questions at once (the answer's round
//             trip is the door's to wait for, and counts).
//   baseline: the same measurement of bench/print_bytes, linked as the door
//             is in this build (against the same shared libraries, or
//             whole), which opens COM1 by name as the door does, on a fresh
//             pseudo-terminal with the door's line settings, writes those
//             bytes and exits.  With the terminal that answers it writes the
//             bytes up to the door's last question first, reads the answer
//             (the bench sends it when it sees the question, as for the
//             door), and only then writes the rest: the door cannot draw its
//             first screen before it knows the charset, so the answer's
//             round trip is in both times.
//
// Goal: the figure within 1.3 x the baseline, headless and with the
// terminal's answer.  Medians over ROUNDS pairs, the door and the printer
// taking turns to go first, each started on the same CPU, the caller's end
// on another (bench_place_apart).
#include "bench/bench_row.h"
#include "bench/door_process.h"

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ROUNDS = 100;

struct Screen {
    std::string bytes;   // everything the caller received up to the menu question
    termios settings{};
};

constexpr char CURSOR_REQUEST[] = "\x1b[6n";
// The ANSI question's answer and the UTF-8 one: the cursor in column 2.
constexpr char UTF8_ANSWER[] = "\x1b[1;1R\x1b[1;2R";

constexpr double GOAL_RATIO = 1.3;

struct Terminal {
    const char* label;
    const char* row;
    bool answers;   // else code page 437 on the command line
};
constexpr Terminal TERMINALS[] = {
    {"start-up to the first screen, headless", "startup", false},
    {"start-up to the first screen, a terminal that answers", "startup_answer", true},
};

double door_round(const BenchNode& node, const Terminal& terminal, Screen* screen) {
    CallerLine line;
    bench_link_com1(node, line);
    std::string bytes;
    BenchClock::time_point seen;
    BenchClock::time_point start = BenchClock::now();
    pid_t door = terminal.answers
                     ? bench_start({SKRIVEL_BINARY, "skrivel.cfg"}, node.path())
                     : bench_start({SKRIVEL_BINARY, "--charset=cp437", "skrivel.cfg"}, node.path());
    if (terminal.answers) {
        line.read_until(
            bytes, [](const std::string& b) { return b.find(CURSOR_REQUEST); }, &seen);
        line.send(UTF8_ANSWER);
    }
    size_t end = line.read_until(bytes, bench_menu_question_end, &seen);
    if (screen != nullptr) {
        screen->bytes = bytes.substr(0, end);
        screen->settings = line.settings();
    }
    bench_kill(door);
    return bench_ms(start, seen);
}

double print_round(const BenchNode& node, const Terminal& terminal, const Screen& screen) {
    CallerLine line;
    line.set_settings(screen.settings);
    bench_link_com1(node, line);
    std::vector<std::string> argv = {PRINT_BYTES_BINARY, "screen.bin", "COM1"};
    if (terminal.answers) {
        size_t asked = screen.bytes.rfind(CURSOR_REQUEST);
        if (asked == std::string::npos) {
            errno = 0;
            bench_fail("the door never asked the terminal");
        }
        argv.push_back(std::to_string(asked + sizeof CURSOR_REQUEST - 1));
        argv.push_back(std::to_string(sizeof UTF8_ANSWER - 1));
    }
    const size_t want = screen.bytes.size();
    std::string bytes;
    BenchClock::time_point seen;
    BenchClock::time_point start = BenchClock::now();
    pid_t pid = bench_start(argv, node.path());
    if (terminal.answers) {
        line.read_until(
            bytes, [](const std::string& b) { return b.find(CURSOR_REQUEST); }, &seen);
        line.send(UTF8_ANSWER);
    }
    line.read_until(bytes, bench_first_bytes(want), &seen);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes != screen.bytes) {
        errno = 0;
        bench_fail("print_bytes did not deliver the screen unchanged");
    }
    return bench_ms(start, seen);
}

}   // namespace

int main() {
    bench_place_apart();
    BenchNode node(false);
    for (const Terminal& terminal : TERMINALS) {
        Screen screen;
        door_round(node, terminal, &screen);   // a first run to warm the caches and take the bytes
        node.write("screen.bin", screen.bytes);
        print_round(node, terminal, screen);
        std::vector<double> door_ms, print_ms;
        for (int i = 0; i < ROUNDS; ++i) {
            if (i % 2 == 0) door_ms.push_back(door_round(node, terminal, nullptr));
            print_ms.push_back(print_round(node, terminal, screen));
            if (i % 2 == 1) door_ms.push_back(door_round(node, terminal, nullptr));
        }
        double figure = bench_median(door_ms);
        double baseline = bench_median(print_ms);
        std::printf("%s, %zu bytes, median of %d: %.3f ms (printer %.3f ms)\n", terminal.label,
                    screen.bytes.size(), ROUNDS, figure, baseline);
        bench_row(stdout, terminal.row, figure, "ms", baseline, bench_ratio_at_most(GOAL_RATIO));
    }
    return 0;
}
