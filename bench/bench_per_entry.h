// Cost per entry of an item's backup and restore, for the benchmarks that show it grows
// linearly: the smallest and the largest count are run in turns, three rounds; each run
// records its mean time per entry by operation and entry count, the least of the rounds
// kept, and the program ends with one "ratio: " line per operation, the cost at the largest
// count over that at the smallest, which tools/bench.sh shows in its summary (see README.md).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace bench {

class PerEntryCost {
public:
    // `entry` names one entry in the counter and the closing lines ("contact", "setting").
    PerEntryCost(std::string what, std::string entry) : m_what(std::move(what)), m_entry(std::move(entry)) {}

    // Times `run` for state.range(0) entries and sets the counter "per_<entry>".
    template <class Run>
    void Measure(benchmark::State& state, const std::string& operation, Run&& run)
    {
        const int count = static_cast<int>(state.range(0));
        double total = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            run();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            total += seconds;
        }
        // The least of the rounds: load on the machine only ever adds.
        const double perEntry = total / static_cast<double>(state.iterations()) / count;
        auto [kept, first] = m_seconds[operation].try_emplace(count, perEntry);
        if (!first)
            kept->second = std::min(kept->second, perEntry);
        state.counters["per_" + m_entry] = benchmark::Counter(
            static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // Runs the program's benchmarks, then prints the ratio of each operation measured at both
    // `small` and `large` entries, at most `goal` wanted.
    int Main(int argc, char** argv, int small, int large, double goal)
    {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::ConsoleReporter display(benchmark::ConsoleReporter::OO_Tabular);
        RunInTurns(display, small, large);
        benchmark::Shutdown();
        PrintRatios(small, large, goal);
        return 0;
    }

    // The counts take turns (small, large, small, large ...), so that a change of the
    // machine's load between them does not pass for a cost that grows. One reporter serves
    // every round: the library's own default lasts a single run.
    static void RunInTurns(benchmark::BenchmarkReporter& display, int small, int large)
    {
        for (int round = 0; round < kRounds; ++round)
            for (const int count : {small, large})
                benchmark::RunSpecifiedBenchmarks(&display, "/" + std::to_string(count) + "(/|$)");
    }

    // One "ratio: " line per operation measured at both counts.
    void PrintRatios(int small, int large, double goal) const
    {
        for (const auto& [operation, byCount] : m_seconds) {
            const auto low = byCount.find(small), high = byCount.find(large);
            if (low == byCount.end() || high == byCount.end() || low->second <= 0)
                continue;
            const double ratio = high->second / low->second;
            std::printf("ratio: %s %s: per-%s cost at %d / at %d = %.2f (goal <= %g)%s\n", m_what.c_str(),
                        operation.c_str(), m_entry.c_str(), large, small, ratio, goal,
                        ratio <= goal ? "" : "  <- over the goal");
        }
    }

private:
    static constexpr int kRounds = 3;

    std::string m_what;
    std::string m_entry;
    std::map<std::string, std::map<int, double>> m_seconds;
};

}  // namespace bench
