// How fast the local ANSI interpreter draws what the door sends.
//
//   plain text: lines of 79 printable characters, each ended by the door's
//               bare line feed, scrolling the text window.  Goal: at least
//               50 MB/s.
//   ANSI art:   every four block glyphs preceded by a full colour sequence
//               from attr_to_ansi, and every line placed with ESC[row;1H, as
//               a colour-heavy screen is sent.
//
// The interpreter needs no terminal: it draws into the fake host's cell grid,
// so the figures are the interpreter's and the console's alone.
#include "bench/bench_row.h"
#include "console/console.h"
#include "tests/support/fake_host.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t TEXT_BYTES = 64 * 1024;
constexpr double PLAIN_GOAL_MB_PER_S = 50;

std::string plain_text() {
    std::string text;
    for (int line = 0; text.size() < TEXT_BYTES; ++line) {
        for (int col = 0; col < 79; ++col) text += static_cast<char>(' ' + 1 + (line + col) % 94);
        text += '\n';
    }
    return text;
}

std::string ansi_art() {
    std::string text;
    char sequence[ATTR_ANSI_BYTES];
    for (int line = 0; text.size() < TEXT_BYTES; ++line) {
        text += "\x1b[" + std::to_string(line % 23 + 1) + ";1H";
        for (int group = 0; group < 20; ++group) {
            text += attr_to_ansi(static_cast<TextAttr>(line * 20 + group), sequence);
            text += "\xdb\xb2\xb1\xb0";
        }
    }
    return text;
}

void interpreter_run(benchmark::State& state, const std::string& text) {
    fake::reset();
    con_init();
    con_cursor_move(1, 1);
    for (auto _ : state) {
        ansi_local_puts(text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_interpreter_plain_text(benchmark::State& state) {
    static const std::string text = plain_text();
    interpreter_run(state, text);
}
BENCHMARK(BM_interpreter_plain_text);

void BM_interpreter_ansi_art(benchmark::State& state) {
    static const std::string text = ansi_art();
    interpreter_run(state, text);
}
BENCHMARK(BM_interpreter_ansi_art);

// The console's table as usual, and the plain text's rate kept for its row:
// the median of the repetitions where there are several.
class RowReporter : public benchmark::ConsoleReporter {
public:
    RowReporter() : ConsoleReporter(OO_None) {}   // no colours before the row

    double plain_bytes_per_second = BENCH_NO_BASELINE;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name != "BM_interpreter_plain_text") continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) plain_bytes_per_second = rate->second;
        }
    }
};

}   // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!std::isnan(reporter.plain_bytes_per_second))
        bench_row(stdout, "interpreter", reporter.plain_bytes_per_second / 1e6, "MB/s", BENCH_NO_BASELINE,
                  bench_at_least(PLAIN_GOAL_MB_PER_S));
    benchmark::Shutdown();
    return 0;
}
