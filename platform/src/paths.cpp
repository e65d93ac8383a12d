#include "platform/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/lasterror.h"

namespace platform {

namespace {

bool ends_with_dll(std::u16string_view name)
{
    if (name.size() <= 4)
        return false;
    std::u16string_view ext = name.substr(name.size() - 4);
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return ext[0] == u'.' && lower(ext[1]) == u'd' && lower(ext[2]) == u'l' && lower(ext[3]) == u'l';
}

}  // namespace

std::string native_path(std::u16string_view path)
{
    std::u16string mapped(path);
    std::replace(mapped.begin(), mapped.end(), u'\\', u'/');
    std::size_t nameStart = mapped.rfind(u'/') == std::u16string::npos ? 0 : mapped.rfind(u'/') + 1;
    std::u16string_view name = std::u16string_view(mapped).substr(nameStart);
    if (ends_with_dll(name))
        mapped = mapped.substr(0, nameStart) + u"lib" + std::u16string(name.substr(0, name.size() - 4)) + u".so";
    return wide_to_utf8(mapped);
}

std::string native_path_a(std::string_view path) { return native_path(to_wide(path)); }

}  // namespace platform

namespace {

DWORD file_attributes(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (errno == EACCES) {
        error = ERROR_ACCESS_DENIED;
    } else if (path.empty() || errno == ENOTDIR) {
        error = ERROR_PATH_NOT_FOUND;
    } else {
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ignored))
            error = ERROR_PATH_NOT_FOUND;
    }
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
}

HRESULT common_files(std::u16string& folder, int csidl)
{
    if ((csidl & 0xFF) != CSIDL_PROGRAM_FILES_COMMON)
        return E_INVALIDARG;
    const char* setting = std::getenv("KX_COMMON_FILES");
    std::string path = setting ? setting : "";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folder = platform::utf8_to_wide(path);
    if (folder.empty() || folder.size() >= MAX_PATH) {
        folder.clear();
        return E_FAIL;
    }
    return S_OK;
}

// Copies at most size - 1 characters and the zero, as the C run-time's path functions do.
void copy_part(char* out, std::size_t size, std::string_view text)
{
    if (!out)
        return;
    std::size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = '\0';
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return file_attributes(platform::native_path(fileName));
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return file_attributes(platform::native_path_a(fileName));
}

BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE; }
BOOL PathFileExistsA(LPCSTR path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE; }

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    std::u16string found;
    HRESULT hr = common_files(found, folder);
    std::copy(found.begin(), found.end(), path);
    path[found.size()] = u'\0';
    return hr;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    if (!path)
        return E_INVALIDARG;
    std::u16string found;
    HRESULT hr = common_files(found, folder);
    std::string narrow = platform::to_narrow(found);
    if (narrow.size() >= MAX_PATH) {
        narrow.clear();
        hr = E_FAIL;
    }
    copy_part(path, MAX_PATH, narrow);
    return hr;
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    std::string_view rest = path ? path : "";
    std::string_view driveText;
    if (rest.size() >= 2 && rest[1] == ':') {
        driveText = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    std::size_t lastSeparator = rest.find_last_of("/\\");
    std::string_view dirText = lastSeparator == std::string_view::npos ? std::string_view() : rest.substr(0, lastSeparator + 1);
    rest.remove_prefix(dirText.size());
    std::size_t dot = rest.rfind('.');
    std::string_view nameText = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    std::string_view extText = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
    copy_part(drive, _MAX_DRIVE, driveText);
    copy_part(dir, _MAX_DIR, dirText);
    copy_part(fname, _MAX_FNAME, nameText);
    copy_part(ext, _MAX_EXT, extText);
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext)
{
    if (!path)
        return;
    std::string out;
    if (drive && *drive) {
        out += drive[0];
        out += ':';
    }
    if (dir && *dir) {
        out += dir;
        if (out.back() != '/' && out.back() != '\\')
            out += '\\';
    }
    if (fname)
        out += fname;
    if (ext && *ext) {
        if (*ext != '.')
            out += '.';
        out += ext;
    }
    copy_part(path, _MAX_PATH, out);
}
