// Writing and committing a backup-sized compound file through our IStorage, beside libgsf writing the
// same streams directly in the same run, and reading them back through both; each states the ratio of
// the two times against its goal (at most 1.2).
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

#include "bench_ratio.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/storage.h"

// After our headers: glib defines TRUE and FALSE as macros.
#include <gsf/gsf.h>

namespace {

constexpr int kStreams = 1000;
constexpr std::size_t kStreamSize = 4096;
constexpr double kGoal = 1.2;  // times libgsf's own writing and reading of the same streams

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

// Runs `ours` and then `direct` (each true when it went well) once per iteration in a folder
// of its own, times both, and states the ratio of our time to libgsf's against the goal.
template <class Prepare, class Ours, class Direct>
void CompareWithLibgsf(benchmark::State& state, const char* what, Prepare&& prepare, Ours&& ours, Direct&& direct)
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
    double oursTotal = 0, directTotal = 0;
    if (!prepare(folder, items)) state.SkipWithError("preparing failed");
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool oursWent = ours(folder, items);
        const auto middle = Clock::now();
        const bool directWent = direct(folder, items);
        const auto end = Clock::now();
        if (!oursWent || !directWent) {
            state.SkipWithError("a run failed");
            break;
        }
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        oursTotal += oursSeconds;
        directTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    if (directTotal > 0) {
        state.counters["libgsf_ms"] = benchmark::Counter(directTotal * 1000 / static_cast<double>(state.iterations()));
        bench::ReportRatio(state, what, oursTotal / directTotal, "x libgsf", kGoal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreams * static_cast<int64_t>(kStreamSize));
    std::filesystem::remove_all(folder);
}

using Items = std::vector<std::vector<BYTE>>;

void BM_CommitThousandItemStreams(benchmark::State& state)
{
    CompareWithLibgsf(
        state, "write", [](const std::string&, const Items&) { return true; },
        [](const std::string& folder, const Items& items) { return write_ours(folder + "/ours.ole", items); },
        [](const std::string& folder, const Items& items) { return write_libgsf(folder + "/libgsf.ole", items); });
}
BENCHMARK(BM_CommitThousandItemStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every stream of the file read through our IStorage, and through libgsf directly.
std::size_t read_ours(const std::string& path)
{
    CComPtr<IStorage> root;
    const std::u16string name = platform::utf8_to_wide(path);
    if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) return 0;
    std::size_t total = 0;
    std::vector<BYTE> buffer(kStreamSize);
    for (int i = 0; i < kStreams; ++i) {
        CComPtr<IStream> stream;
        const std::u16string streamName = platform::utf8_to_wide(stream_name(i));
        if (FAILED(root->OpenStream(streamName.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return 0;
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read))) return 0;
        total += read;
    }
    return total;
}

std::size_t read_libgsf(const std::string& path)
{
    GError* error = nullptr;
    GsfInput* source = gsf_input_stdio_new(path.c_str(), &error);
    if (!source) {
        g_clear_error(&error);
        return 0;
    }
    GsfInfile* ole = gsf_infile_msole_new(source, &error);
    g_object_unref(source);
    if (!ole) {
        g_clear_error(&error);
        return 0;
    }
    std::size_t total = 0;
    std::vector<BYTE> buffer(kStreamSize);
    for (int i = 0; i < kStreams; ++i) {
        GsfInput* child = gsf_infile_child_by_name(ole, stream_name(i).c_str());
        if (!child) break;
        const gsf_off_t size = gsf_input_size(child);
        if (gsf_input_read(child, static_cast<std::size_t>(size), buffer.data())) total += static_cast<std::size_t>(size);
        g_object_unref(child);
    }
    g_object_unref(ole);
    return total;
}

void BM_ReadThousandItemStreams(benchmark::State& state)
{
    constexpr std::size_t kExpected = kStreams * kStreamSize;
    CompareWithLibgsf(
        state, "read", [](const std::string& folder, const Items& items) { return write_libgsf(folder + "/streams.ole", items); },
        [](const std::string& folder, const Items&) { return read_ours(folder + "/streams.ole") == kExpected; },
        [](const std::string& folder, const Items&) { return read_libgsf(folder + "/streams.ole") == kExpected; });
}
BENCHMARK(BM_ReadThousandItemStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
