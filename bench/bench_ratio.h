// How a benchmark states where it stands against its goal: ReportRatio sets the counters
// "ratio" and "goal" and the label "what: 2.7x hand-written (goal <= 3)", and tools/bench.sh
// prints that label on one line per benchmark after the program's table (see README.md).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace bench {

// `value` in `unit` (" x hand-written" reads "2.7x hand-written", " us per exchange" reads
// "6.1 us per exchange"), at most `goal` wanted.
inline void ReportRatio(benchmark::State& state, const std::string& what, double value, const std::string& unit, double goal)
{
    state.counters["ratio"] = value;
    state.counters["goal"] = goal;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.3g%s (goal <= %g)", what.c_str(), value, unit.c_str(), goal);
    state.SetLabel(text);
}

}  // namespace bench
