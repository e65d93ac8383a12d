#include "comm/ostreldll.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/exceptions.h"
#include "comm/streamerror.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resources.h"

namespace Qel::Communication {

namespace {

constexpr char kLinkKey[] = "Software\\Velmora\\QEL\\Communication API";
constexpr char kLinkValue[] = "StreamsDll";
constexpr char kLinkFile[] = "ostrel_link.dll";
constexpr char kCoreKey[] = "SOFTWARE\\Velmora\\Brimo";
constexpr char kCoreValue[] = "InstPath";
constexpr char kCoreFile[] = "ostrel_core.dll";

constexpr DWORD kErrorInvalidData = 13;  // a value that is not a string
constexpr DWORD kMaxFolderBytes = 261;   // with the zero
// The link library lacks the reservation key, and below version 5 the receive count and
// the time stamps too.
constexpr std::size_t kLinkFunctions = kOlkFunctionCount - 1;
constexpr std::size_t kLinkFunctionsBelowVersion5 = kLinkFunctions - 2;
constexpr WORD kFirstAcceptedLinkVersion = 4;
constexpr WORD kFirstLinkVersionWithRxCount = 5;

// An open registry key, closed on every path.
class CRegistryKey {
public:
    CRegistryKey(const char* path) : m_status(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &m_key)) {}
    ~CRegistryKey()
    {
        if (m_status == ERROR_SUCCESS)
            RegCloseKey(m_key);
    }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    LSTATUS OpenStatus() const { return m_status; }

    // A string value (REG_SZ or REG_EXPAND_SZ) of at most 261 bytes with its zero.
    LSTATUS ReadString(const char* name, std::string& text) const
    {
        char buffer[kMaxFolderBytes + 1] = {};  // one more for a zero the value may lack
        DWORD type = REG_NONE;
        DWORD size = kMaxFolderBytes;
        const LSTATUS status = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status != ERROR_SUCCESS)
            return status;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return static_cast<LSTATUS>(kErrorInvalidData);
        text = buffer;
        return ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
    LSTATUS m_status;
};

bool EndsInSeparator(const std::string& folder) { return !folder.empty() && (folder.back() == '\\' || folder.back() == '/'); }

}  // namespace

COstrelDll::~COstrelDll() { Unload(); }

template <class Body>
HRESULT COstrelDll::Guarded(Body&& body)
{
    try {
        body();
        return StreamError::Success;
    } catch (const Qel::CHrException& e) {
        Unload();
        return e.GetHResult();
    } catch (const std::exception& e) {
        Unload();
        return TranslateException(m_log, e);
    } catch (...) {
        Unload();
        return TranslateUnknownException(m_log);
    }
}

HRESULT COstrelDll::LoadAndBind()
{
    return Guarded([&] {
        Unload();
        m_path = Locate();
        LoadLocated();
    });
}

template <class... Inserts>
void COstrelDll::Fail(HRESULT hr, const Inserts&... inserts) const
{
    throw Qel::CHrException(SourcePosition(), ReportStreamError(m_log, hr, inserts...));
}

std::string COstrelDll::PathIn(const std::string& folder, const char* fileName) const
{
    std::string path = folder;
    if (!EndsInSeparator(path))
        path += '\\';
    path += fileName;
    // A path cut to the limit could name another library: it is refused instead.
    if (path.size() >= MAX_PATH)
        Fail(StreamError::LibraryNotLoaded);
    return path;
}

void COstrelDll::LoadLocated()
{
    m_module = LoadLibraryA(m_path.c_str());
    if (!m_module)
        Fail(StreamError::LibraryNotLoaded);
    CheckLoaded();
    Bind();
}

void COstrelDll::Unload() noexcept
{
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    m_olk = OlkFunctions{};
}

void COstrelDll::Bind()
{
    const std::size_t count = FunctionCount();
    std::size_t index = 0;
    auto bind = [&](auto& function, const char* name) {
        if (index++ >= count)
            return;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(GetProcAddress(m_module, name));
        if (!function)
            Fail(StreamError::FunctionMissing, name);
    };
#define KX_OLK_BIND(name) bind(m_olk.name, #name);
    KX_OLK_FUNCTIONS(KX_OLK_BIND)
#undef KX_OLK_BIND
}

std::string COstrelLinkDll::Locate() const
{
    std::string folder;
    const CRegistryKey key(kLinkKey);
    if (key.OpenStatus() != ERROR_SUCCESS)
        Fail(StreamError::LinkKeyMissing, kLinkKey);
    if (key.ReadString(kLinkValue, folder) != ERROR_SUCCESS)
        Fail(StreamError::LinkValueMissing, kLinkValue);
    return PathIn(folder, kLinkFile);
}

void COstrelLinkDll::CheckLoaded()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(m_path.c_str(), &handle);
    if (size == 0)
        Fail(StreamError::NoVersionResource);
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(m_path.c_str(), handle, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed || length == 0)
        Fail(StreamError::NoVersionResource);
    m_productMajorVersion = HIWORD(fixed->dwProductVersionMS);
    if (m_productMajorVersion < kFirstAcceptedLinkVersion)
        Fail(StreamError::LibraryTooOld);
}

std::size_t COstrelLinkDll::FunctionCount() const
{
    return m_productMajorVersion < kFirstLinkVersionWithRxCount ? kLinkFunctionsBelowVersion5 : kLinkFunctions;
}

std::string COstrelCoreDll::Locate() const
{
    std::string folder;
    const CRegistryKey key(kCoreKey);
    LSTATUS status = key.OpenStatus();
    if (status == ERROR_SUCCESS)
        status = key.ReadString(kCoreValue, folder);
    if (status != ERROR_SUCCESS)
        Fail(StreamError::CoreNotLocated, static_cast<DWORD>(status), kCoreKey);
    return PathIn(folder, kCoreFile);
}

std::size_t COstrelCoreDll::FunctionCount() const { return kOlkFunctionCount; }

namespace {

// What tells one library file from another at the same path: a file replaced or rewritten
// has another identity, size or time of change.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat status {};
    if (::stat(platform::native_path_a(path).c_str(), &status) != 0)
        return std::nullopt;
    constexpr std::int64_t kNs = 1'000'000'000;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_ctim.tv_sec * kNs + status.st_ctim.tv_nsec,
                     status.st_mtim.tv_sec * kNs + status.st_mtim.tv_nsec};
}

}  // namespace

HRESULT ShareBinding(LibraryForm form, IDLogInterface* log, std::shared_ptr<const COstrelDll>& binding)
{
    // The bindings made, by form and library path, each with the stamp of the file it was
    // checked and bound from. They are kept for the module's life, so that a stream after
    // the last one gone finds the library loaded and checked; the library itself starts its
    // counters afresh when its last registration goes.
    struct Kept {
        LibraryForm form;
        FileStamp stamp;
        std::shared_ptr<const COstrelDll> binding;
    };
    static std::mutex mutex;
    static std::vector<Kept> kept;

    binding.reset();
    std::shared_ptr<COstrelDll> fresh;
    try {
        if (form == LibraryForm::Link)
            fresh = std::make_shared<COstrelLinkDll>(log);
        else
            fresh = std::make_shared<COstrelCoreDll>(log);
    } catch (const std::exception& e) {
        return TranslateException(log, e);
    }
    const std::lock_guard lock(mutex);
    return fresh->Guarded([&] {
        // The registry is read for every stream, so that its failures are those of an own binding.
        fresh->m_path = fresh->Locate();
        const std::optional<FileStamp> stamp = StampOf(fresh->m_path);
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& entry) {
            return entry.form == form && entry.binding->m_path == fresh->m_path;
        });
        if (same != kept.end()) {
            if (stamp && same->stamp == *stamp) {
                binding = same->binding;
                return;
            }
            // Another file at the path: checked and bound anew. Streams open on the old one keep it.
            kept.erase(same);
        }
        fresh->LoadLocated();
        if (stamp)
            kept.push_back({form, *stamp, fresh});
        binding = std::move(fresh);
    });
}

}  // namespace Qel::Communication
