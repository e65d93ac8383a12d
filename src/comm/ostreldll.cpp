#include "comm/ostreldll.h"

#include <vector>

#include "base/exceptions.h"
#include "comm/streamerror.h"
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

HRESULT COstrelDll::LoadAndBind()
{
    try {
        Unload();
        Load();
        Bind();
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

template <class... Inserts>
void COstrelDll::Fail(HRESULT hr, const Inserts&... inserts) const
{
    throw Qel::CHrException(SourcePosition(), ReportStreamError(m_log, hr, inserts...));
}

void COstrelDll::LoadFrom(const std::string& folder, const char* fileName)
{
    m_path = folder;
    if (!EndsInSeparator(m_path))
        m_path += '\\';
    m_path += fileName;
    // A path cut to the limit could name another library: it is refused instead.
    if (m_path.size() >= MAX_PATH)
        Fail(StreamError::LibraryNotLoaded);
    m_module = LoadLibraryA(m_path.c_str());
    if (!m_module)
        Fail(StreamError::LibraryNotLoaded);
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

void COstrelLinkDll::Load()
{
    std::string folder;
    {
        const CRegistryKey key(kLinkKey);
        if (key.OpenStatus() != ERROR_SUCCESS)
            Fail(StreamError::LinkKeyMissing, kLinkKey);
        if (key.ReadString(kLinkValue, folder) != ERROR_SUCCESS)
            Fail(StreamError::LinkValueMissing, kLinkValue);
    }
    LoadFrom(folder, kLinkFile);
    CheckProductVersion();
}

void COstrelLinkDll::CheckProductVersion()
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

void COstrelCoreDll::Load()
{
    std::string folder;
    {
        const CRegistryKey key(kCoreKey);
        LSTATUS status = key.OpenStatus();
        if (status == ERROR_SUCCESS)
            status = key.ReadString(kCoreValue, folder);
        if (status != ERROR_SUCCESS)
            Fail(StreamError::CoreNotLocated, static_cast<DWORD>(status), kCoreKey);
    }
    LoadFrom(folder, kCoreFile);
}

std::size_t COstrelCoreDll::FunctionCount() const { return kOlkFunctionCount; }

}  // namespace Qel::Communication
