// bench_row.h - the one line a benchmark prints for each of its figures,
// which bench/run gathers into its table:
//
//   row NAME FIGURE UNIT BASELINE RATIO GOAL VERDICT
//
// separated by tabs.  BASELINE is the figure of the baseline measured in the
// same run ("-" when the row has none), RATIO the figure over the baseline
// ("-" unless the goal is a ratio), GOAL one of "<=Nx" (the ratio at most
// N), "<=N", "<N" or ">=N" (the figure itself), or "-" for a row that is
// only shown, VERDICT "ok", "MISS", or "-" for a row without a goal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

enum class BenchGoalKind { ratio_at_most, at_most, below, at_least, none };

struct BenchGoal {
    BenchGoalKind kind;
    double value;
};

constexpr double BENCH_NO_BASELINE = NAN;

// A figure is the median of its rounds, which one slow round on a loaded
// machine does not move.
inline double bench_median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline BenchGoal bench_ratio_at_most(double x) { return {BenchGoalKind::ratio_at_most, x}; }
inline BenchGoal bench_at_most(double v) { return {BenchGoalKind::at_most, v}; }
inline BenchGoal bench_below(double v) { return {BenchGoalKind::below, v}; }
inline BenchGoal bench_at_least(double v) { return {BenchGoalKind::at_least, v}; }
inline BenchGoal bench_no_goal() { return {BenchGoalKind::none, 0}; }

// Prints the row and flushes it, so that a benchmark ended later by a fault
// or a time-out keeps the rows it has; true when the goal is met.
inline bool bench_row(FILE* out, const char* name, double figure, const char* unit, double baseline,
                      BenchGoal goal) {
    char shown_baseline[32] = "-", shown_ratio[32] = "-", shown_goal[32] = "-";
    if (!std::isnan(baseline)) std::snprintf(shown_baseline, sizeof shown_baseline, "%.6g", baseline);
    bool met = true;
    switch (goal.kind) {
    case BenchGoalKind::ratio_at_most: {
        double ratio = figure / baseline;
        std::snprintf(shown_ratio, sizeof shown_ratio, "%.3f", ratio);
        std::snprintf(shown_goal, sizeof shown_goal, "<=%gx", goal.value);
        met = ratio <= goal.value;
        break;
    }
    case BenchGoalKind::at_most:
        std::snprintf(shown_goal, sizeof shown_goal, "<=%g", goal.value);
        met = figure <= goal.value;
        break;
    case BenchGoalKind::below:
        std::snprintf(shown_goal, sizeof shown_goal, "<%g", goal.value);
        met = figure < goal.value;
        break;
    case BenchGoalKind::at_least:
        std::snprintf(shown_goal, sizeof shown_goal, ">=%g", goal.value);
        met = figure >= goal.value;
        break;
    case BenchGoalKind::none: break;
    }
    const char* verdict = goal.kind == BenchGoalKind::none ? "-" : met ? "ok" : "MISS";
    std::fprintf(out, "row\t%s\t%.6g\t%s\t%s\t%s\t%s\t%s\n", name, figure, unit, shown_baseline, shown_ratio,
                 shown_goal, verdict);
    std::fflush(out);
    return met;
}
