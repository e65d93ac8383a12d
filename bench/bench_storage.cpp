// Our structured storage against libgsf: writing a compound file and reading every stream of it
// back, through our IStorage and through libgsf directly, on two shapes in turns within each
// iteration (sizes interleaved): the demo backup's streams (their storages, names and sizes, from
// tests/host/data/demo_backup.streams) and a thousand item streams of 4 KiB.
//
// Like is compared with like. A durable write (Commit without STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE)
// writes a new file beside the target, syncs it to the disk once and renames it over the target, and
// libgsf is made to do the same (its own file output renames but never syncs). A write committed to
// the disk cache is compared with libgsf's own file output: neither syncs, so that ratio is the
// layer's own cost. Reading maps the file into memory on both sides, as the layer does (libgsf's
// stdio input would open the file again for every stream). Each benchmark states its worse shape
// against the goal by CPU time, which the machine's load sways less than the wall clock; the program
// then prints "ratio: " lines per shape, by wall-clock and by CPU time. Where valgrind is installed
// it also counts the instructions of one run of each under callgrind, which the machine's load does
// not sway (the kernel's work, the sync with it, is not counted there).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/storage.h"

// After our headers: glib defines TRUE and FALSE as macros.
#include <gsf/gsf.h>

namespace {

constexpr double kGoal = 1.2;  // times libgsf's own writing and reading of the same streams

// A stream's size, and its name as a caller of IStorage holds it.
struct Stream {
    std::size_t size = 0;
    std::u16string wide;
};

// A storage: its streams and the storages within it, by name; its own name in UTF-16.
struct Tree {
    std::map<std::string, Stream> streams;
    std::map<std::string, Tree> storages;
    std::u16string wide;
};

struct Shape {
    std::string name;
    Tree tree;
    std::size_t bytes = 0;  // all its streams together
    std::size_t largest = 0;
};

void add_stream(Shape& shape, const std::vector<std::string>& path, std::size_t size)
{
    Tree* storage = &shape.tree;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        storage = &storage->storages[path[i]];
        storage->wide = platform::utf8_to_wide(path[i]);
    }
    storage->streams[path.back()] = Stream{size, platform::utf8_to_wide(path.back())};
    shape.bytes += size;
    shape.largest = std::max(shape.largest, size);
}

// The listing of the demo backup's streams, found in the source tree above the program's folder.
std::filesystem::path demo_backup_listing()
{
    const std::filesystem::path relative = "tests/host/data/demo_backup.streams";
    std::error_code error;
    for (auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / relative, error)) return folder / relative;
        if (folder == folder.root_path()) break;
    }
    return relative;  // from the current folder
}

// Each line of the listing: "/Storage/Stream<TAB>size<TAB>hash".
Shape demo_backup()
{
    Shape shape{"demo backup", {}};
    std::ifstream in(demo_backup_listing());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path;
        std::size_t size = 0;
        if (!std::getline(fields, path, '\t') || !(fields >> size)) continue;
        std::vector<std::string> names;
        std::istringstream parts(path);
        for (std::string part; std::getline(parts, part, '/');)
            if (!part.empty()) names.push_back(part);
        if (!names.empty()) add_stream(shape, names, size);
    }
    return shape;
}

Shape thousand_item_streams()
{
    Shape shape{"1000 streams of 4 KiB", {}};
    for (int i = 0; i < 1000; ++i) add_stream(shape, {"ItemStream" + std::to_string(i)}, 4096);
    return shape;
}

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all{demo_backup(), thousand_item_streams()};
    return all;
}

// What every stream holds: the start of one pattern.
const std::vector<BYTE>& contents()
{
    static const std::vector<BYTE> bytes = [] {
        std::size_t largest = 0;
        for (const Shape& shape : shapes()) largest = std::max(largest, shape.largest);
        std::vector<BYTE> pattern(largest);
        for (std::size_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<BYTE>(k * 31 + k / 4093);
        return pattern;
    }();
    return bytes;
}

// ---- through our IStorage

bool write_ours(IStorage* storage, const Tree& tree)
{
    constexpr DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const auto& [name, stream] : tree.streams) {
        CComPtr<IStream> created;
        ULONG written = 0;
        if (FAILED(storage->CreateStream(stream.wide.c_str(), mode, 0, 0, &created))) return false;
        if (FAILED(created->Write(contents().data(), static_cast<ULONG>(stream.size), &written)) || written != stream.size)
            return false;
    }
    for (const auto& [name, below] : tree.storages) {
        CComPtr<IStorage> child;
        if (FAILED(storage->CreateStorage(below.wide.c_str(), mode, 0, 0, &child)) || !write_ours(child, below)) return false;
    }
    return true;
}

bool write_ours(const std::string& path, const Shape& shape, DWORD commitFlags)
{
    CComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(platform::utf8_to_wide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root))) return false;
    return write_ours(root, shape.tree) && SUCCEEDED(root->Commit(commitFlags));
}

// The caller's buffer for what it reads, large enough for every stream, made once.
BYTE* read_buffer()
{
    static std::vector<BYTE> buffer(contents().size());
    return buffer.data();
}

std::size_t read_ours(IStorage* storage, const Tree& tree)
{
    constexpr DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    std::size_t total = 0;
    for (const auto& [name, stream] : tree.streams) {
        CComPtr<IStream> opened;
        ULONG read = 0;
        if (FAILED(storage->OpenStream(stream.wide.c_str(), nullptr, mode, 0, &opened))) return 0;
        if (FAILED(opened->Read(read_buffer(), static_cast<ULONG>(stream.size), &read))) return 0;
        total += read;
    }
    for (const auto& [name, below] : tree.storages) {
        CComPtr<IStorage> child;
        if (FAILED(storage->OpenStorage(below.wide.c_str(), nullptr, mode, nullptr, 0, &child))) return 0;
        total += read_ours(child, below);
    }
    return total;
}

bool read_ours(const std::string& path, const Shape& shape)
{
    CComPtr<IStorage> root;
    const std::u16string name = platform::utf8_to_wide(path);
    if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) return false;
    return read_ours(root, shape.tree) == shape.bytes;
}

// ---- through libgsf

bool write_libgsf(GsfOutfile* storage, const Tree& tree)
{
    bool ok = true;
    for (const auto& [name, stream] : tree.streams) {
        GsfOutput* child = gsf_outfile_new_child(storage, name.c_str(), FALSE);
        if (!child) return false;
        ok = gsf_output_write(child, stream.size, contents().data()) && ok;
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    for (const auto& [name, below] : tree.storages) {
        GsfOutput* child = gsf_outfile_new_child(storage, name.c_str(), TRUE);
        if (!child) return false;
        ok = write_libgsf(GSF_OUTFILE(child), below) && ok;
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    return ok;
}

bool write_libgsf(GsfOutput* sink, const Shape& shape)
{
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    bool ok = write_libgsf(ole, shape.tree);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    return ok && !gsf_output_error(sink);
}

// libgsf's own file output: a file beside the target, renamed over it when closed; no sync.
bool write_libgsf(const std::string& path, const Shape& shape)
{
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        g_clear_error(&error);
        return false;
    }
    const bool ok = write_libgsf(sink, shape);
    g_object_unref(sink);
    return ok;
}

// What a durable commit must do, done around libgsf: the file beside the target, synced once, renamed.
bool write_libgsf_durably(const std::string& path, const Shape& shape)
{
    std::string temporary = path + ".~XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "wb");
    bool ok = file != nullptr;
    if (GsfOutput* sink = ok ? gsf_output_stdio_new_FILE(temporary.c_str(), file, TRUE) : nullptr) {
        ok = write_libgsf(sink, shape);
        g_object_unref(sink);
    }
    ok = file && std::fflush(file) == 0 && ::fsync(fd) == 0 && ok;
    ok = (file ? std::fclose(file) == 0 : ::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::size_t read_libgsf(GsfInfile* storage, const Tree& tree)
{
    std::size_t total = 0;
    for (const auto& [name, stream] : tree.streams) {
        GsfInput* child = gsf_infile_child_by_name(storage, name.c_str());
        if (!child) return 0;
        const gsf_off_t length = gsf_input_size(child);
        if (gsf_input_read(child, static_cast<std::size_t>(length), read_buffer())) total += static_cast<std::size_t>(length);
        g_object_unref(child);
    }
    for (const auto& [name, below] : tree.storages) {
        GsfInput* child = gsf_infile_child_by_name(storage, name.c_str());
        if (!child) return 0;
        total += read_libgsf(GSF_INFILE(child), below);
        g_object_unref(child);
    }
    return total;
}

// libgsf reading the file mapped into memory, as our storage does.
bool read_libgsf(const std::string& path, const Shape& shape)
{
    GError* error = nullptr;
    GsfInput* source = gsf_input_mmap_new(path.c_str(), &error);
    if (!source) {
        g_clear_error(&error);
        return false;
    }
    GsfInfile* ole = gsf_infile_msole_new(source, &error);
    g_object_unref(source);
    if (!ole) {
        g_clear_error(&error);
        return false;
    }
    const bool ok = read_libgsf(ole, shape.tree) == shape.bytes;
    g_object_unref(ole);
    return ok;
}

// ---- the operations, each through ours and through libgsf

struct Operation {
    const char* name;
    bool (*ours)(const std::string& path, const Shape& shape);
    bool (*direct)(const std::string& path, const Shape& shape);
    bool readsAFile;  // its file is written first, with libgsf
};

const Operation kOperations[] = {
    {"durable write (each: beside, one fsync, rename)",
     [](const std::string& path, const Shape& shape) { return write_ours(path, shape, STGC_DEFAULT); },
     write_libgsf_durably, false},
    {"write to the disk cache (the layer's own cost: neither syncs)",
     [](const std::string& path, const Shape& shape) {
         return write_ours(path, shape, STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE);
     },
     [](const std::string& path, const Shape& shape) { return write_libgsf(path, shape); }, false},
    {"read (each: the file mapped into memory)", read_ours, read_libgsf, true},
};

struct Folder {
    std::string path;
    Folder()
    {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/bench-storage-XXXXXX";
        if (!::mkdtemp(path.data())) path.clear();
    }
    ~Folder()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string file(const Shape& shape, const char* who) const
    {
        std::string name = shape.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return path + "/" + name + "." + who + ".ole";
    }
};

bool prepare(const Folder& folder, const Operation& operation)
{
    if (folder.path.empty() || shapes().front().bytes == 0) return false;  // no folder, or no listing
    for (const Shape& shape : shapes())
        if (operation.readsAFile && !write_libgsf(folder.file(shape, "input"), shape)) return false;
    return true;
}

std::string file_for(const Folder& folder, const Operation& operation, const Shape& shape, const char* who)
{
    return folder.file(shape, operation.readsAFile ? "input" : who);
}

std::string ratio_line(const std::string& what, const Shape& shape, double ratio, const char* unit)
{
    char text[256];
    std::snprintf(text, sizeof text, "ratio: %s, %s: %.3gx libgsf%s (goal <= %g)%s", what.c_str(), shape.name.c_str(), ratio,
                  unit, kGoal, ratio > kGoal ? "  <- over the goal" : "");
    return text;
}

std::vector<std::string>& ratio_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

double thread_cpu_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall-clock and CPU time of one side (the CPU time leaves out the wait for the disk and whatever
// else the machine runs meanwhile).
struct Times {
    double wall = 0, cpu = 0;
};

template <class Run>
bool timed(Times& times, Run&& run)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double cpuStart = thread_cpu_seconds();
    const bool went = run();
    times.cpu += thread_cpu_seconds() - cpuStart;
    times.wall += std::chrono::duration<double>(Clock::now() - start).count();
    return went;
}

// Every shape in turn, ours and then libgsf's, once per iteration; the manual time is our wall-clock
// time, the ratio against the goal that of the CPU times.
void CompareWithLibgsf(benchmark::State& state, const Operation& operation)
{
    const Folder folder;
    if (!prepare(folder, operation)) {
        state.SkipWithError("cannot prepare the files");
        return;
    }
    const std::size_t count = shapes().size();
    std::vector<Times> ours(count), direct(count);
    for (auto _ : state) {
        double iteration = -std::accumulate(ours.begin(), ours.end(), 0.0, [](double sum, const Times& t) { return sum + t.wall; });
        for (std::size_t i = 0; i < count; ++i) {
            const Shape& shape = shapes()[i];
            const bool oursWent = timed(ours[i], [&] { return operation.ours(file_for(folder, operation, shape, "ours"), shape); });
            const bool directWent =
                timed(direct[i], [&] { return operation.direct(file_for(folder, operation, shape, "libgsf"), shape); });
            if (!oursWent || !directWent) {
                state.SkipWithError("a run failed");
                return;
            }
        }
        iteration += std::accumulate(ours.begin(), ours.end(), 0.0, [](double sum, const Times& t) { return sum + t.wall; });
        state.SetIterationTime(iteration);
    }
    double worst = 0;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const double cpu = ours[i].cpu / direct[i].cpu;
        worst = std::max(worst, cpu);
        lines.push_back(ratio_line(operation.name, shapes()[i], ours[i].wall / direct[i].wall, "'s time"));
        lines.push_back(ratio_line(operation.name, shapes()[i], cpu, "'s CPU time"));
    }
    std::vector<std::string>& all = ratio_lines();
    std::erase_if(all, [&](const std::string& line) { return line.find(operation.name) != std::string::npos; });
    all.insert(all.end(), lines.begin(), lines.end());
    bench::ReportRatio(state, std::string(operation.name) + " (CPU time, worse shape)", worst, "x libgsf", kGoal);
    std::size_t bytes = 0;
    for (const Shape& shape : shapes()) bytes += shape.bytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---- instructions under callgrind

// The one run whose instructions callgrind counts (--toggle-collect names it).
extern "C" [[gnu::noinline]] bool bench_storage_measured(bool (*run)(const std::string&, const Shape&), const std::string* path,
                                                         const Shape* shape)
{
    return run(*path, *shape);
}

constexpr const char* kCountOption = "--count=";

// In the process that valgrind runs: "--count=OPERATION,SHAPE,ours|libgsf" (indices). Runs it once
// to warm up, then once measured.
int count_one(const std::string& what)
{
    std::size_t operationIndex = 0, shapeIndex = 0;
    char who[8] = {};
    if (std::sscanf(what.c_str(), "%zu,%zu,%7s", &operationIndex, &shapeIndex, who) != 3) return 2;
    const Operation& operation = kOperations[operationIndex];
    const Shape& shape = shapes()[shapeIndex];
    const Folder folder;
    if (!prepare(folder, operation)) return 1;
    const bool ours = std::strcmp(who, "ours") == 0;
    const auto run = ours ? operation.ours : operation.direct;
    const std::string path = file_for(folder, operation, shape, who);
    if (!run(path, shape)) return 1;  // first-time costs (the pattern, libgsf's types, symbol binding) apart
    return bench_storage_measured(run, &path, &shape) ? 0 : 1;
}

bool have_valgrind() { return std::system("command -v valgrind >/dev/null 2>&1") == 0; }

// The instructions of one measured run, or 0 when callgrind could not count them.
double instructions(const std::string& program, std::size_t operation, std::size_t shape, const char* who)
{
    const Folder folder;
    if (folder.path.empty()) return 0;
    const std::string out = folder.path + "/callgrind.out";
    const std::string command = "valgrind --tool=callgrind --collect-atstart=no --toggle-collect=bench_storage_measured"
                                " --callgrind-out-file=" + out + " " + program + " " + kCountOption +
                                std::to_string(operation) + "," + std::to_string(shape) + "," + who + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return 0;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) return std::stod(line.substr(line.find(':') + 1));
    return 0;
}

// One line per operation and shape; a durable write differs from one to the disk cache only by the
// kernel's work, so the writes are counted once.
void print_instruction_ratios()
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    for (std::size_t operation = 1; operation < std::size(kOperations); ++operation) {
        const std::string what = operation == 1 ? "write" : kOperations[operation].name;
        for (std::size_t shape = 0; shape < shapes().size(); ++shape) {
            const double ours = instructions(program, operation, shape, "ours");
            const double direct = instructions(program, operation, shape, "libgsf");
            if (ours <= 0 || direct <= 0) {
                std::printf("callgrind could not count %s, %s\n", what.c_str(), shapes()[shape].name.c_str());
                continue;
            }
            std::printf("%s (%.0f instructions, libgsf %.0f)\n",
                        ratio_line(what, shapes()[shape], ours / direct, "'s instructions").c_str(), ours, direct);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strncmp(argv[1], kCountOption, std::strlen(kCountOption)) == 0)
        return count_one(argv[1] + std::strlen(kCountOption));
    for (const Operation& operation : kOperations)
        benchmark::RegisterBenchmark(operation.name, [&operation](benchmark::State& state) { CompareWithLibgsf(state, operation); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& line : ratio_lines()) std::printf("%s\n", line.c_str());
    if (have_valgrind()) print_instruction_ratios();
    return 0;
}
