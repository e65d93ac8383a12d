// Compound files: the tree read from and written to OLE2 compound files with libgsf, and the files on disk.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/comptr.h"
#include "storage_impl.h"

// After our headers: glib defines TRUE and FALSE as macros.
#include <gsf/gsf.h>

namespace platform::storage {

namespace {

constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr int kMaxDepth = 256;  // storages within storages; deeper is a damaged directory
constexpr LONGLONG kTicksPerSecond = 10'000'000;
constexpr LONGLONG kUnixEpochTicks = 116'444'736'000'000'000;  // 1601-01-01 to 1970-01-01 in 100 ns

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
struct GDateTimeUnref {
    void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

void init_gsf()
{
    static std::once_flag once;
    std::call_once(once, gsf_init);
}

// Class identifiers lie in a compound file as the GUID structure does in memory: little-endian.
GUID guid_from_bytes(const guint8* b)
{
    GUID g{};
    g.Data1 = DWORD{b[0]} | DWORD{b[1]} << 8 | DWORD{b[2]} << 16 | DWORD{b[3]} << 24;
    g.Data2 = static_cast<WORD>(b[4] | b[5] << 8);
    g.Data3 = static_cast<WORD>(b[6] | b[7] << 8);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

void guid_to_bytes(const GUID& g, guint8* b)
{
    for (int i = 0; i < 4; ++i) b[i] = static_cast<guint8>(g.Data1 >> (8 * i));
    b[4] = static_cast<guint8>(g.Data2);
    b[5] = static_cast<guint8>(g.Data2 >> 8);
    b[6] = static_cast<guint8>(g.Data3);
    b[7] = static_cast<guint8>(g.Data3 >> 8);
    std::memcpy(b + 8, g.Data4, 8);
}

bool is_zero(const FILETIME& t) { return t.dwLowDateTime == 0 && t.dwHighDateTime == 0; }

FILETIME filetime_from(GDateTime* time)
{
    LONGLONG ticks = g_date_time_to_unix(time) * kTicksPerSecond + g_date_time_get_microsecond(time) * 10 + kUnixEpochTicks;
    if (ticks < 0) ticks = 0;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32)};
}

// Null for a time outside what GDateTime holds (years 1 to 9999).
DateTimePtr datetime_from(const FILETIME& t)
{
    const LONGLONG ticks = static_cast<LONGLONG>(ULONGLONG{t.dwHighDateTime} << 32 | t.dwLowDateTime) - kUnixEpochTicks;
    LONGLONG seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kTicksPerSecond;
    }
    DateTimePtr whole(g_date_time_new_from_unix_utc(seconds));
    if (!whole) return nullptr;
    return DateTimePtr(g_date_time_add(whole.get(), rest / 10));
}

// The bytes of the compound file a tree was read from, which the streams it has not changed read from:
// the file mapped into memory (not read whole: only what is read comes in), or a copy of the bytes it
// was opened on. A file that another program cuts short while it is open breaks the share modes
// compound files rely on; our own commits write a new file and rename it over the old one, whose bytes
// stay as they were.
class Source {
public:
    explicit Source(std::span<const BYTE> bytes) : copy_(bytes.begin(), bytes.end()), bytes_(copy_) {}
    Source(void* mapped, std::size_t size) : mapped_(mapped), bytes_(static_cast<const BYTE*>(mapped), size) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (mapped_) ::munmap(mapped_, bytes_.size());
    }
    std::span<const BYTE> bytes() const { return bytes_; }

private:
    std::vector<BYTE> copy_;
    void* mapped_ = nullptr;
    std::span<const BYTE> bytes_;
};

// A stream as libgsf reads it from its source, which it keeps.
class StoredStream final : public StoredContent {
public:
    StoredStream(std::shared_ptr<const Source> source, GPtr<GsfInput> input)
        : source_(std::move(source)), input_(std::move(input))
    {
    }
    void read(ULONGLONG offset, void* into, std::size_t count) override
    {
        if (gsf_input_seek(input_.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET) ||
            !gsf_input_read(input_.get(), count, static_cast<guint8*>(into)))
            std::memset(into, 0, count);  // not reached: the opening read it through
    }
    // The whole stream, as libgsf hands out its own bytes (for a stream in consecutive sectors, those
    // of the source).
    const guint8* whole()
    {
        if (gsf_input_seek(input_.get(), 0, G_SEEK_SET)) return nullptr;
        return gsf_input_read(input_.get(), static_cast<std::size_t>(gsf_input_size(input_.get())), nullptr);
    }

private:
    const std::shared_ptr<const Source> source_;  // declared first: outlives the input
    GPtr<GsfInput> input_;
};

// Reads the children of one storage. budget: the bytes the streams may still hold in all. A sound file
// keeps each stream in sectors of its own, so together they never exceed the file; a damaged one that
// points many entries at the same sectors is refused before it can ask for unbounded memory.
HRESULT read_children(GsfInfile* dir, const std::shared_ptr<const Source>& source, StorageNode& node, gsf_off_t& budget,
                      int depth)
{
    if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child || !gsf_input_name(child.get())) return STG_E_DOCFILECORRUPT;
        std::u16string name = utf8_to_wide(gsf_input_name(child.get()));
        if (!is_valid_name(name)) return STG_E_DOCFILECORRUPT;
        const auto [slot, added] = node.children.try_emplace(name_key(name));  // filled below
        if (!added) return STG_E_DOCFILECORRUPT;

        std::shared_ptr<Element> element;
        GsfInput* input = child.get();
        if (GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0) {
            auto storage = std::make_shared<StorageNode>(std::move(name));
            guint8 clsid[16];
            if (GSF_IS_INFILE_MSOLE(input) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), clsid))
                storage->clsid = guid_from_bytes(clsid);
            if (HRESULT hr = read_children(GSF_INFILE(input), source, *storage, budget, depth + 1); FAILED(hr)) return hr;
            element = std::move(storage);
        } else {
            auto stream = std::make_shared<StreamNode>(std::move(name));
            const gsf_off_t size = gsf_input_size(input);
            if (size < 0 || size > budget || static_cast<ULONGLONG>(size) > kMaxStreamSize) return STG_E_DOCFILECORRUPT;
            budget -= size;
            if (size > 0) {
                // Read through once now, so that a damaged file is refused when opened: without a buffer
                // of ours libgsf copies nothing for a stream in consecutive sectors.
                if (!gsf_input_read(input, static_cast<std::size_t>(size), nullptr)) return STG_E_DOCFILECORRUPT;
                stream->stored = std::make_unique<StoredStream>(source, std::move(child));
                stream->storedSize = static_cast<ULONGLONG>(size);
            }
            element = std::move(stream);
        }
        if (GDateTime* modified = gsf_input_get_modtime(input)) element->mtime = filetime_from(modified);
        slot->second = std::move(element);
    }
    return S_OK;
}

void set_modtime(GsfOutput* output, const FILETIME& time)
{
    if (is_zero(time)) return;
    if (DateTimePtr t = datetime_from(time)) gsf_output_set_modtime(output, t.get());
}

HRESULT write_children(GsfOutfile* dir, const StorageNode& node)
{
    for (const auto& [key, child] : node.children) {
        const bool isStorage = child->type() == STGTY_STORAGE;
        GPtr<GsfOutput> output(gsf_outfile_new_child(dir, wide_to_utf8(child->name).c_str(), isStorage));
        if (!output) return STG_E_CANTSAVE;
        HRESULT hr = S_OK;
        if (isStorage) {
            // Compound files keep times for storages only; streams have none.
            const auto& storage = static_cast<const StorageNode&>(*child);
            set_modtime(output.get(), storage.mtime);
            guint8 clsid[16];
            guid_to_bytes(storage.clsid, clsid);
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(output.get()), clsid);
            hr = write_children(GSF_OUTFILE(output.get()), storage);
        } else {
            const auto& stream = static_cast<const StreamNode&>(*child);
            const auto size = static_cast<std::size_t>(stream.size());
            // Stored content goes from libgsf's reading to its writing without a copy of ours.
            const BYTE* data = stream.stored ? static_cast<StoredStream&>(*stream.stored).whole() : stream.bytes.data();
            if (size > 0 && (!data || !gsf_output_write(output.get(), size, data))) hr = STG_E_CANTSAVE;
        }
        const bool closed = gsf_output_close(output.get());
        if (FAILED(hr)) return hr;
        if (!closed) return STG_E_CANTSAVE;
    }
    return S_OK;
}

HRESULT from_errno(int error, HRESULT fallback)
{
    switch (error) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return fallback;
    }
}

// Writes the tree through libgsf into sink, and closes it. libgsf reports a failed write of its sink
// only as the sink's error (its writes and closes still answer success), so that error decides.
HRESULT write_compound_file(const StorageNode& root, GsfOutput* sink)
{
    init_gsf();
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink));
    if (!ole) return STG_E_INSUFFICIENTMEMORY;
    guint8 clsid[16];
    guid_to_bytes(root.clsid, clsid);
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), clsid);
    set_modtime(GSF_OUTPUT(ole.get()), root.mtime);
    const HRESULT hr = write_children(ole.get(), root);
    const bool closed = gsf_output_close(GSF_OUTPUT(ole.get()));  // closes the sink as well
    if (const GError* error = gsf_output_error(sink))
        return error->domain == gsf_output_error_id() ? from_errno(error->code, STG_E_WRITEFAULT) : STG_E_WRITEFAULT;
    if (FAILED(hr)) return hr;
    return closed ? S_OK : STG_E_CANTSAVE;
}

// Writes the tree straight into an open file, without a copy of the whole file in memory.
HRESULT write_compound_file(const StorageNode& root, int fd)
{
    const int copy = ::dup(fd);
    if (copy < 0) return from_errno(errno, STG_E_WRITEFAULT);
    FILE* file = ::fdopen(copy, "wb");
    if (!file) {
        const int error = errno;
        ::close(copy);
        return from_errno(error, STG_E_WRITEFAULT);
    }
    HRESULT hr = STG_E_INSUFFICIENTMEMORY;
    if (GPtr<GsfOutput> sink(gsf_output_stdio_new_FILE("", file, TRUE)); sink) hr = write_compound_file(root, sink.get());
    if (::fclose(file) != 0 && SUCCEEDED(hr)) hr = from_errno(errno, STG_E_WRITEFAULT);
    return hr;
}

HRESULT write_all(int fd, std::span<const BYTE> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return from_errno(errno, STG_E_WRITEFAULT);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return S_OK;
}

// What a new compound file holds, made by libgsf once: the bytes of a tree with nothing in it.
HRESULT write_empty_compound_file(int fd)
{
    static const std::vector<BYTE> empty = [] {
        std::vector<BYTE> bytes;
        if (FAILED(save_compound_file(StorageNode(std::u16string()), bytes))) bytes.clear();
        return bytes;
    }();
    return empty.empty() ? STG_E_INSUFFICIENTMEMORY : write_all(fd, empty);
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// The file mapped into memory as the source of its tree. A file too short for a compound file's
// signature is no compound file (and an empty one cannot be mapped).
HRESULT map_file(const std::string& path, std::shared_ptr<const Source>& source)
{
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return from_errno(errno, STG_E_READFAULT);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return from_errno(errno, STG_E_READFAULT);
    if (!S_ISREG(info.st_mode)) return STG_E_ACCESSDENIED;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size < sizeof kSignature) return STG_E_INVALIDHEADER;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED) return from_errno(errno, STG_E_READFAULT);
    source = std::make_shared<const Source>(mapped, size);
    return S_OK;
}

// Writes the contents of a file into an open descriptor (which stays open).
using ContentWriter = std::function<HRESULT(int fd)>;

// Writes a new file beside the old one and renames it over the old: a failure at any point leaves the
// old file as it was, and no reader ever sees half a file. A durable write is synced to the disk
// before the rename, so that not even a crash of the machine leaves less than the old file or the new.
HRESULT write_file_atomically(const std::string& path, const ContentWriter& write_contents, bool durable)
{
    std::string target = path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {  // through a symbolic link to its file
        target = resolved;
        std::free(resolved);
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST) return errno == ENOENT ? STG_E_PATHNOTFOUND : from_errno(errno, STG_E_WRITEFAULT);
    }
    if (file.fd < 0) return STG_E_WRITEFAULT;
    if (existed) (void)::fchmod(file.fd, old.st_mode & 07777);

    HRESULT hr = write_contents(file.fd);
    if (SUCCEEDED(hr) && durable && ::fsync(file.fd) != 0) hr = from_errno(errno, STG_E_WRITEFAULT);
    const int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0 && SUCCEEDED(hr)) hr = from_errno(errno, STG_E_WRITEFAULT);
    if (SUCCEEDED(hr) && ::rename(temporary.c_str(), target.c_str()) != 0) hr = from_errno(errno, STG_E_WRITEFAULT);
    if (FAILED(hr)) ::unlink(temporary.c_str());
    return hr;
}

// A new file of the temporary folder; its path in path.
HRESULT write_temporary_file(const ContentWriter& write_contents, std::string& path)
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/~stg-XXXXXX";
    FileDescriptor file{::mkostemp(name.data(), O_CLOEXEC)};
    if (file.fd < 0) return errno == ENOENT ? STG_E_PATHNOTFOUND : from_errno(errno, STG_E_WRITEFAULT);
    if (HRESULT hr = write_contents(file.fd); FAILED(hr)) {
        ::unlink(name.c_str());
        return hr;
    }
    path = std::move(name);
    return S_OK;
}

// Share modes are accepted as given: there is no other process here to share a file with, and each
// opening reads its own tree.
HRESULT check_root_mode(DWORD mode, bool create)
{
    DWORD allowed = kAccessMask | kShareMask | STGM_TRANSACTED | STGM_NOSCRATCH | STGM_NOSNAPSHOT;
    if (create) allowed |= STGM_CREATE | STGM_DELETEONRELEASE;
    if (mode & ~allowed) return STG_E_INVALIDFLAG;
    if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    if ((mode & kShareMask) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
    return S_OK;
}

HRESULT open_root(std::shared_ptr<Document> doc, DWORD mode, IStorage** ppstg)
{
    std::lock_guard lock(doc->mutex);
    *ppstg = new Storage(doc, doc->root, mode, true);
    return S_OK;
}

// The tree of the compound file in source; its streams keep reading from there until they change.
HRESULT load_compound_file(const std::shared_ptr<const Source>& source, std::shared_ptr<StorageNode>& root)
{
    const std::span<const BYTE> bytes = source->bytes();
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return STG_E_INVALIDHEADER;
    init_gsf();
    GPtr<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input) return STG_E_INSUFFICIENTMEMORY;
    GError* error = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!ole) return STG_E_DOCFILECORRUPT;

    auto tree = std::make_shared<StorageNode>(std::u16string());
    guint8 clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), clsid)) tree->clsid = guid_from_bytes(clsid);
    if (GDateTime* modified = gsf_input_get_modtime(GSF_INPUT(ole.get()))) tree->mtime = filetime_from(modified);
    gsf_off_t budget = static_cast<gsf_off_t>(bytes.size());
    if (HRESULT hr = read_children(ole.get(), source, *tree, budget, 0); FAILED(hr)) return hr;
    root = std::move(tree);
    return S_OK;
}

}  // namespace

HRESULT save_compound_file(const StorageNode& root, std::vector<BYTE>& bytes)
{
    init_gsf();
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    if (!sink) return STG_E_INSUFFICIENTMEMORY;
    if (HRESULT hr = write_compound_file(root, sink.get()); FAILED(hr)) return hr;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    bytes.assign(data, data + gsf_output_size(sink.get()));
    return S_OK;
}

HRESULT Document::commit(bool durable)
{
    if (path.empty() || !dirty) return S_OK;
    try {
        const ContentWriter write_tree = [&](int fd) { return write_compound_file(*root, fd); };
        if (HRESULT hr = write_file_atomically(path, write_tree, durable); FAILED(hr)) return hr;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    dirty = false;
    return S_OK;
}

HRESULT Document::revert()
{
    if (!transacted || path.empty()) return S_OK;  // direct mode holds nothing back
    try {
        std::shared_ptr<const Source> source;
        std::shared_ptr<StorageNode> committed;
        if (HRESULT hr = map_file(path, source); FAILED(hr)) return hr;
        if (HRESULT hr = load_compound_file(source, committed); FAILED(hr)) return hr;
        // The root object keeps its node; what lies below it is replaced, and whatever was open there
        // is reverted.
        for (auto& [key, child] : root->children) revert_all(*child);
        root->children = std::move(committed->children);
        root->clsid = committed->clsid;
        root->stateBits = 0;
        root->mtime = committed->mtime;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    dirty = false;
    return S_OK;
}

void Document::close(bool writable) noexcept
{
    if (!path.empty()) {
        if (deleteOnRelease)
            ::unlink(path.c_str());
        else if (writable && !transacted)
            // Direct mode writes through on the real platform, so what was written must not be lost
            // when the caller releases without Commit. Release cannot report a failure; the file is
            // replaced whole or not at all.
            (void)commit(true);
    }
    if (root) revert_all(*root);
}

}  // namespace platform::storage

using namespace platform::storage;

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen)
{
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (platform::faults::Fail("StgCreateDocfile")) return STG_E_INSUFFICIENTMEMORY;
    if (reserved) return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = check_root_mode(grfMode, true); FAILED(hr)) return hr;
    if (!can_write(grfMode)) return STG_E_INVALIDFLAG;
    try {
        auto doc = std::make_shared<Document>();
        doc->root = std::make_shared<StorageNode>(std::u16string());
        doc->transacted = grfMode & STGM_TRANSACTED;
        doc->deleteOnRelease = grfMode & STGM_DELETEONRELEASE;
        const ContentWriter write_empty = write_empty_compound_file;
        if (pwcsName) {
            doc->path = platform::wide_to_utf8(pwcsName);
            struct stat info {};
            if (!(grfMode & STGM_CREATE) && ::stat(doc->path.c_str(), &info) == 0) return STG_E_FILEALREADYEXISTS;
            // Not synced: until a commit there is nothing in it to lose.
            if (HRESULT hr = write_file_atomically(doc->path, write_empty, false); FAILED(hr)) return hr;
        } else if (HRESULT hr = write_temporary_file(write_empty, doc->path); FAILED(hr)) {
            return hr;
        }
        doc->root->name = platform::utf8_to_wide(doc->path);
        return open_root(std::move(doc), grfMode, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                       IStorage** ppstgOpen)
{
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (platform::faults::Fail("StgOpenStorage")) return STG_E_INSUFFICIENTMEMORY;
    if (!pwcsName) return STG_E_INVALIDPOINTER;
    if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = check_root_mode(grfMode, false); FAILED(hr)) return hr;
    try {
        auto doc = std::make_shared<Document>();
        doc->path = platform::wide_to_utf8(pwcsName);
        doc->transacted = grfMode & STGM_TRANSACTED;
        std::shared_ptr<const Source> source;
        if (HRESULT hr = map_file(doc->path, source); FAILED(hr)) return hr;
        if (HRESULT hr = load_compound_file(source, doc->root); FAILED(hr)) return hr;
        doc->root->name = pwcsName;
        return open_root(std::move(doc), grfMode, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT platform::open_storage_on_bytes(std::span<const BYTE> bytes, DWORD grfMode, IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (platform::faults::Fail("open_storage_on_bytes")) return STG_E_INSUFFICIENTMEMORY;
    // Nothing to revert to or commit into.
    if (grfMode & STGM_TRANSACTED) return STG_E_INVALIDFLAG;
    if (HRESULT hr = check_root_mode(grfMode, false); FAILED(hr)) return hr;
    try {
        auto doc = std::make_shared<Document>();
        // The caller's bytes may go once this returns: the tree reads from a copy of them.
        if (HRESULT hr = load_compound_file(std::make_shared<const Source>(bytes), doc->root); FAILED(hr)) return hr;
        return open_root(std::move(doc), grfMode, ppstg);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT platform::storage_to_bytes(IStorage* storage, std::vector<BYTE>& bytes)
{
    if (!storage) return STG_E_INVALIDPOINTER;
    if (platform::faults::Fail("storage_to_bytes")) return STG_E_INSUFFICIENTMEMORY;
    try {
        if (auto* ours = dynamic_cast<Storage*>(storage)) return ours->save(bytes);
        // Another implementation: copy its tree into one of ours first.
        CComPtr<IStorage> copy;
        if (HRESULT hr = StgCreateMemoryStorage(&copy); FAILED(hr)) return hr;
        if (HRESULT hr = storage->CopyTo(0, nullptr, nullptr, copy); FAILED(hr)) return hr;
        return static_cast<Storage*>(copy.p)->save(bytes);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}
