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
//   baseline: the same measurement of print_bytes, which opens the line by
//             name as the door opens COM1, writes those bytes and exits, on
//             a fresh pseudo-terminal with the door's line settings.
//
// Goal: the figure within 1.5 x the baseline headless, 1.6 x with the
// terminal's answer.  Medians over ROUNDS runs each.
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

struct Terminal {
    const char* label;
    bool answers;   // else code page 437 on the command line
    double goal_ratio;
};
constexpr Terminal TERMINALS[] = {
    {"start-up to the first screen, headless", false, 1.5},
    {"start-up to the first screen, a terminal that answers", true, 1.6},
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

double print_round(const BenchNode& node, const Screen& screen) {
    CallerLine line;
    line.set_settings(screen.settings);
    const size_t want = screen.bytes.size();
    std::string bytes;
    BenchClock::time_point seen;
    BenchClock::time_point start = BenchClock::now();
    pid_t pid = bench_start({PRINT_BYTES_BINARY, "screen.bin", line.slave_name()}, node.path());
    line.read_until(
        bytes, [want](const std::string& b) { return b.size() >= want ? want : std::string::npos; }, &seen);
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
    BenchNode node(false);
    for (const Terminal& terminal : TERMINALS) {
        Screen screen;
        door_round(node, terminal, &screen);   // a first run to warm the caches and take the bytes
        node.write("screen.bin", screen.bytes);
        print_round(node, screen);
        std::vector<double> door_ms, print_ms;
        for (int i = 0; i < ROUNDS; ++i) {
            door_ms.push_back(door_round(node, terminal, nullptr));
            print_ms.push_back(print_round(node, screen));
        }
        double figure = bench_median(door_ms);
        double baseline = bench_median(print_ms);
        double ratio = figure / baseline;
        std::printf(
            "%s, %zu bytes, median of %d: %.3f ms "
            "(baseline program printing the same bytes %.3f ms, ratio %.2f, goal within %.1f x) %s\n",
            terminal.label, screen.bytes.size(), ROUNDS, figure, baseline, ratio, terminal.goal_ratio,
            ratio <= terminal.goal_ratio ? "ok" : "MISSED");
    }
    return 0;
}
