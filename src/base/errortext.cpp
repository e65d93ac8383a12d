#include "base/errortext.h"

#include <optional>

#include "base/log.h"
#include "base/ownmodule.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/resources.h"

namespace {

constexpr DWORD kUserDefaultLanguage = 0x0400;
constexpr char kNoMessage[] = "Unable to get error message";

std::string CommonFilesFolder()
{
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Every message-table text ends in "\r\n"; the error texts are used without it.
std::u16string WithoutLineEnd(std::u16string text)
{
    if (text.ends_with(u"\r\n"))
        text.resize(text.size() - 2);
    return text;
}

std::optional<std::u16string> Format(HMODULE source, HRESULT code, DWORD language, MessageInserts inserts)
{
    constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                             FORMAT_MESSAGE_FROM_HMODULE;
    LPWSTR buffer = nullptr;
    DWORD length = FormatMessageW(kFlags, source, static_cast<DWORD>(code), language, reinterpret_cast<LPWSTR>(&buffer), 0, inserts);
    if (length == 0 || !buffer)
        return std::nullopt;
    std::u16string text(buffer, length);
    LocalFree(buffer);
    return WithoutLineEnd(std::move(text));
}

std::u16string LastErrorText()
{
    const DWORD error = GetLastError();
    LPWSTR buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0,
                                  reinterpret_cast<LPWSTR>(&buffer), 0);
    if (length == 0 || !buffer)
        return platform::to_wide(kNoMessage);
    std::u16string text(buffer, length);
    LocalFree(buffer);
    return WithoutLineEnd(std::move(text));
}

// Heading and detail of hr from `source`; the detail alone when there is no heading.
std::u16string ErrorText(HMODULE source, HRESULT hr, DWORD language, MessageInserts inserts)
{
    const auto heading = Format(source, static_cast<HRESULT>(static_cast<DWORD>(hr) & 0xFFFF0000u), language, inserts);
    const auto detail = Format(source, hr, language, inserts);
    if (!detail)
        return LastErrorText();
    return heading ? *heading + u": " + *detail : *detail;
}

void SetDescription(const std::u16string& text)
{
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return;
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    CComQIPtr<IErrorInfo> info(create);
    if (info)
        SetErrorInfo(0, info);
}

}  // namespace

std::string GetSupportDllPath(const std::string& fileName)
{
    // An unknown own folder is not searched: its candidates would be relative paths.
    if (const std::string own = OwnModuleFolder(); !own.empty())
        for (const std::string& candidate : {own + fileName, own + "..\\kx_libs\\" + fileName})
            if (PathFileExistsA(candidate.c_str()))
                return candidate;
    const std::string common = CommonFilesFolder();
    const std::string libraries = common + "\\Velmora\\Qel\\Product API Libraries\\" + fileName;
    if (PathFileExistsA(libraries.c_str()))
        return libraries;
    return common + "\\Velmora\\Qel\\Communication API\\" + fileName;
}

const std::string& GetDataItemsMessageDllPath()
{
    static const std::string path = GetSupportDllPath(kDataItemsMessageDll);
    return path;
}

const std::string& GetFrameworkMessageDllPath()
{
    static const std::string path = GetSupportDllPath(kFrameworkMessageDll);
    return path;
}

HRESULT FormatErrorInfo(HRESULT hr, DWORD language, const char* modulePath, MessageInserts inserts, IDLogInterface* log) noexcept
{
    try {
        if (language == 0)
            language = kUserDefaultLanguage;
        HMODULE loaded = modulePath ? LoadLibraryExA(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
        const std::u16string text = ErrorText(loaded ? loaded : OwnModule(), hr, language, inserts);
        if (loaded)
            FreeLibrary(loaded);
        if (log)
            log->Write(kLogLevelError, CLogRecord(platform::to_narrow(text), hr));
        SetDescription(text);
    } catch (...) {
        // The report never fails: the caller gets its HRESULT in any case.
    }
    return hr;
}

std::string GetServerNameFromMessage(std::span<const BYTE> message)
{
    if (message.size() < 4)
        return {};
    HMODULE utility = LoadLibraryExA(GetSupportDllPath(kUtilityDll).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!utility)
        return {};
    char16_t name[256] = {};
    const int length = LoadStringW(utility, message[3], name, 256);
    FreeLibrary(utility);
    return length > 0 ? platform::to_narrow(std::u16string_view(name, static_cast<std::size_t>(length))) : std::string();
}
