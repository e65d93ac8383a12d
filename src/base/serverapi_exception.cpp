#include "base/serverapi_exception.h"

#include "base/ownmodule.h"

#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/debug.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace Qel::ServerApi {

namespace {

constexpr char kRegistryKey[] = "Software\\Velmora\\QEL\\QEL Server API";
constexpr char kRegistryValue[] = "Message DLL";
constexpr char kNoModuleText[] = "No error description available";
constexpr char kNoTextText[] = "Unable to format error description";

HMODULE LoadAsDataFile(const std::string& path) { return LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); }

HMODULE LoadBeside(const std::string& modulePath)
{
    const auto separator = modulePath.find_last_of("\\/");
    if (separator == std::string::npos)
        return nullptr;
    const std::string path = modulePath.substr(0, separator + 1) + kMessageDll;
    return path.size() > MAX_PATH ? nullptr : LoadAsDataFile(path);
}

HMODULE LoadFromRegistry()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    char path[MAX_PATH + 2] = {};  // 260 characters, their zero, and a zero the value may lack
    DWORD type = REG_NONE;
    DWORD size = MAX_PATH + 1;
    const LSTATUS status = RegQueryValueExA(key, kRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || path[0] == '\0')
        return nullptr;
    return LoadAsDataFile(path);
}

std::string WithoutLineEnd(std::string text)
{
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    return text;
}

}  // namespace

std::string ErrorLocation(std::source_location where)
{
    return std::string(where.file_name()) + "(" + std::to_string(where.line()) + ") : Error: ";
}

HMODULE LoadMessageDll() { return LoadMessageDll(OwnModulePath()); }

HMODULE LoadMessageDll(const std::string& modulePath)
{
    if (HMODULE beside = LoadBeside(modulePath))
        return beside;
    if (HMODULE byName = LoadAsDataFile(kMessageDll))
        return byName;
    return LoadFromRegistry();
}

std::string FormatMessageText(HMODULE messageDll, HRESULT hr, MessageInserts inserts)
{
    if (!messageDll)
        return kNoModuleText;
    constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    LPSTR buffer = nullptr;
    const DWORD length = FormatMessageA(kFlags, messageDll, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<LPSTR>(&buffer), 0, inserts);
    if (length == 0 || !buffer)
        return kNoTextText;
    std::string text(buffer, length);
    LocalFree(buffer);
    return WithoutLineEnd(std::move(text));
}

void ThrowErrorWithInserts(const std::string& location, HRESULT hr, MessageInserts inserts)
{
    HMODULE messageDll = LoadMessageDll();
    std::string text = FormatMessageText(messageDll, hr, inserts);
    if (messageDll)
        FreeLibrary(messageDll);
    throw CException(location, hr, std::move(text));
}

}  // namespace Qel::ServerApi

void SetErrorInfoFromException(const Qel::ServerApi::CException& e) noexcept
{
    try {
        CComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
            std::u16string source = platform::to_wide(e.GetLocation());
            std::u16string description = platform::to_wide(e.what());
            CComQIPtr<IErrorInfo> info(create);
            if (info && SUCCEEDED(create->SetSource(source.data())) && SUCCEEDED(create->SetDescription(description.data())) &&
                SUCCEEDED(SetErrorInfo(0, info)))
                return;
        }
    } catch (...) {
    }
    OutputDebugStringA("Warning: Unable to set COM error information object\n");
    SetErrorInfo(0, nullptr);
}
