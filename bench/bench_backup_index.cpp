// The index of a kxtool backup read back with ParseIndex, which checks every sub-storage name
// against all the names before it (once quadratic in them). The cost per entry is measured at
// 4,000 and 40,000 entries; the closing line gives their ratio (linear: at most 1.15).
#include <string>
#include <vector>

#include "bench_per_entry.h"
#include "host/kxtool_backupfile.h"

namespace {

using host::tool::IndexEntry;

std::string IndexText(int entries)
{
    std::vector<IndexEntry> index;
    index.reserve(static_cast<std::size_t>(entries));
    for (int n = 0; n < entries; ++n)
        index.push_back({"Item" + std::to_string(n), "1.0", "S" + std::to_string(n), "Item"});
    return host::tool::FormatIndex(index);
}

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("backup index", "entry");
    return costs;
}

void BM_ParseIndex(benchmark::State& state)
{
    const std::string text = IndexText(static_cast<int>(state.range(0)));
    Costs().Measure(state, "ParseIndex", [&] {
        std::vector<IndexEntry> entries;
        std::string error;
        if (!host::tool::ParseIndex(text, entries, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(entries);
    });
}

// The sizes interleaved, so that load drift does not pass for non-linearity.
BENCHMARK(BM_ParseIndex)->Arg(4000)->Arg(40000)->Arg(4000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return Costs().Main(argc, argv, 4000, 40000, 1.15); }
