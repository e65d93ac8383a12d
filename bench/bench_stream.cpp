// The item stream's line reader over a T9 dictionary's stored form: one long line of "xx,"
// values and a few short lines, read with CStream::ReadLine as the INI stream reads it. The
// cost per stored byte is measured at 10,000 and 100,000 bytes; the closing line gives their
// ratio (linear: at most 1.15).
#include <string>

#include "bench_per_entry.h"
#include "document/stream.h"
#include "platform/storage.h"

namespace {

// A raw stream of `bytes` stored bytes of hex values on one line, between short lines.
CComPtr<IStorage> StoredPayload(int bytes)
{
    std::string payload = "[Perm_Block]\nData = ";
    for (int i = 0; static_cast<int>(payload.size()) < bytes; ++i)
        payload += "a" + std::to_string(i % 10) + ",";
    payload += "\nData_Length = " + std::to_string(bytes / 3) + "\n";
    CComPtr<IStorage> storage;
    StgCreateMemoryStorage(&storage);
    CComPtr<IStream> stream;
    storage->CreateStream(u"T9", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream);
    ULONG written = 0;
    stream->Write(payload.data(), static_cast<ULONG>(payload.size()), &written);
    return storage;
}

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("item stream", "byte");
    return costs;
}

void BM_ReadLines(benchmark::State& state)
{
    const CComPtr<IStorage> storage = StoredPayload(static_cast<int>(state.range(0)));
    Costs().Measure(state, "ReadLine", [&] {
        CStreamEx stream(false);
        stream.Open(u"T9", storage);
        CStringA line;
        for (bool end = false; !end;)
            stream.ReadLine(line, &end);
        benchmark::DoNotOptimize(line);
        stream.Close();
    });
}

// The sizes interleaved, so that load drift does not pass for non-linearity.
BENCHMARK(BM_ReadLines)->Arg(10000)->Arg(100000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return Costs().Main(argc, argv, 10000, 100000, 1.15); }
