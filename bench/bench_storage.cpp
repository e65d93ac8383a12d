// Writing and committing a backup-sized compound file through our IStorage, beside libgsf writing the
// same streams directly in the same run; the counter "ours_per_libgsf" is the ratio of the two times.
//
// Our commit also calls fsync before it renames the new file over the old one (libgsf's own file
// output does not), so on a slow disk the ratio includes that durability.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/storage.h"

// After our headers: glib defines TRUE and FALSE as macros.
#include <gsf/gsf.h>

namespace {

constexpr int kStreams = 1000;
constexpr std::size_t kStreamSize = 4096;

std::vector<BYTE> item_bytes(int i)
{
    std::vector<BYTE> bytes(kStreamSize);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<BYTE>(k * 31 + i);
    return bytes;
}

std::string stream_name(int i) { return "ItemStream" + std::to_string(i); }

bool write_ours(const std::string& path, const std::vector<std::vector<BYTE>>& items)
{
    CComPtr<IStorage> root;
    const std::u16string name = platform::utf8_to_wide(path);
    if (FAILED(StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root))) return false;
    for (int i = 0; i < kStreams; ++i) {
        CComPtr<IStream> stream;
        const std::u16string streamName = platform::utf8_to_wide(stream_name(i));
        if (FAILED(root->CreateStream(streamName.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
            return false;
        if (FAILED(stream->Write(items[i].data(), static_cast<ULONG>(items[i].size()), nullptr))) return false;
    }
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

bool write_libgsf(const std::string& path, const std::vector<std::vector<BYTE>>& items)
{
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        g_clear_error(&error);
        return false;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    bool ok = true;
    for (int i = 0; i < kStreams && ok; ++i) {
        GsfOutput* child = gsf_outfile_new_child(ole, stream_name(i).c_str(), FALSE);
        ok = child && gsf_output_write(child, items[i].size(), items[i].data());
        if (child) {
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    g_object_unref(sink);
    return ok;
}

void BM_CommitThousandItemStreams(benchmark::State& state)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/bench-storage-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    std::vector<std::vector<BYTE>> items;
    for (int i = 0; i < kStreams; ++i) items.push_back(item_bytes(i));

    using Clock = std::chrono::steady_clock;
    double ours = 0, direct = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool wroteOurs = write_ours(folder + "/ours.ole", items);
        const auto middle = Clock::now();
        const bool wroteDirect = write_libgsf(folder + "/libgsf.ole", items);
        const auto end = Clock::now();
        if (!wroteOurs || !wroteDirect) {
            state.SkipWithError("writing failed");
            break;
        }
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        direct += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    if (direct > 0) {
        state.counters["libgsf_ms"] = benchmark::Counter(direct * 1000 / static_cast<double>(state.iterations()));
        state.counters["ours_per_libgsf"] = benchmark::Counter(ours / direct);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreams * static_cast<int64_t>(kStreamSize));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CommitThousandItemStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
