// File names as the system writes them, and the file tests it makes.
//
// The system keeps the platform's texts for paths ("..\\kx_libs\\", "ostrel_link.dll").
// native_path is the one place where such a text becomes a path of this system:
//   - backslashes become slashes;
//   - a file name "NAME.dll" (any case of ".dll") is the shared object "libNAME.so" in the
//     same folder; other names stay as they are.
// Every file and module function of the platform (GetFileAttributes, PathFileExists,
// LoadLibrary, GetFileVersionInfo ...) maps its argument through it. Narrow texts are in the
// ANSI code page, as on the original platform; native paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/hresult.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Folders of SHGetFolderPath.
constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

struct WindowTag;
using HWND = WindowTag*;

namespace platform {

// The native path of a platform path text (see above).
std::string native_path(std::u16string_view path);
std::string native_path_a(std::string_view path);  // narrow text in the ANSI code page

}  // namespace platform

// Attributes of a file or folder; INVALID_FILE_ATTRIBUTES (last error ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND) when there is none.
DWORD GetFileAttributesW(LPCWSTR fileName);
DWORD GetFileAttributesA(LPCSTR fileName);
inline DWORD GetFileAttributes(LPCWSTR fileName) { return GetFileAttributesW(fileName); }
inline DWORD GetFileAttributes(LPCSTR fileName) { return GetFileAttributesA(fileName); }

BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);
inline BOOL PathFileExists(LPCWSTR path) { return PathFileExistsW(path); }
inline BOOL PathFileExists(LPCSTR path) { return PathFileExistsA(path); }

// Only CSIDL_PROGRAM_FILES_COMMON is known: the folder that the environment variable
// KX_COMMON_FILES names. `path` takes MAX_PATH characters. Without the variable, or for
// another folder, the path is empty and the result E_FAIL (E_INVALIDARG for another folder).
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
inline HRESULT SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path)
{
    return SHGetFolderPathW(owner, folder, token, flags, path);
}
inline HRESULT SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path)
{
    return SHGetFolderPathA(owner, folder, token, flags, path);
}

// The C run-time's path splitting, with both separators. The parts take at most
// _MAX_DRIVE, _MAX_DIR, _MAX_FNAME and _MAX_EXT characters with their zero; null parts
// are skipped. A drive is a letter and a colon, so native paths have none.
constexpr int _MAX_PATH = 260;
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
