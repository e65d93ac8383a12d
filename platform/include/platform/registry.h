// The registry, read as the system reads it: keys under HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT and HKEY_CURRENT_USER, values of the types REG_SZ, REG_EXPAND_SZ and
// REG_DWORD. Key and value names compare without regard to case, as on the original
// platform. The functions return a Win32 error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_MORE_DATA ...); they do not set the last error.
//
// The tree is read from the text file that the environment variable KX_REGISTRY names
// (none: an empty tree), and read again when the variable or the file changes, or on
// platform::registry::Reload. Its form, in UTF-8:
//
//     ; a comment (also "#"); blank lines are skipped
//     [HKEY_LOCAL_MACHINE\Software\Velmora\QEL\Communication API]
//     "StreamsDll"="/opt/kx/lib"
//     "Retries"=dword:0000000a
//     "Home"=expand:"%HOME%/kx"
//     "Module"=path:"../lib/kx/libkx.so"
//     @="the key's default value"
//
// A section names a key by its full path (HKLM, HKCR and HKCU abbreviate the roots); the
// lines below it are its values: a quoted name or @ for the default value, "=", and a
// quoted text (REG_SZ), expand: and a quoted text (REG_EXPAND_SZ), path: and a quoted path
// (REG_SZ, given out as an absolute path: a relative one is taken from the registry file's
// folder, so that a moved tree still finds its files), or dword: and up to eight hex digits.
// Inside quotes "\\" stands for a backslash, "\"" for a quote, "\n" and "\r" for a line
// feed and a carriage return. A line that is none of these is skipped (and reported with
// KX_DEBUG_OUTPUT set).
//
// HKEY_CLASSES_ROOT is a root of its own here, not a view of HKLM\Software\Classes.
// REG_EXPAND_SZ values are given out expanded: each %NAME% that names an environment
// variable becomes its value (the system takes either string type and never expands them
// itself). Keys cannot be opened for writing here: the system writes nothing; the host's
// installer edits the tree with platform::registry::SetValue and writes the file with
// platform::registry::Save.
#pragma once

#include <string>
#include <string_view>

#include "platform/hresult.h"

struct RegistryKeyTag;
using HKEY = RegistryKeyTag*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD ERROR_KEY_DELETED = 1018;

// Opens `subKey` below `key` (itself for a null or empty subKey). Access that writes gives
// ERROR_ACCESS_DENIED; a missing key ERROR_FILE_NOT_FOUND; `options` must be 0.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
inline LSTATUS RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    return RegOpenKeyExW(key, subKey, options, desired, result);
}
inline LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    return RegOpenKeyExA(key, subKey, options, desired, result);
}

// A value of the open key (the default value for a null or empty name). `dataSize` is in
// bytes, in and out; strings come with their zero (two bytes in the wide form). Without
// `data`, only type and size are given. A short buffer gives ERROR_MORE_DATA with the size
// needed; a missing value ERROR_FILE_NOT_FOUND.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
inline LSTATUS RegQueryValueEx(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return RegQueryValueExW(key, valueName, reserved, type, data, dataSize);
}
inline LSTATUS RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return RegQueryValueExA(key, valueName, reserved, type, data, dataSize);
}

// Closing a root key does nothing; an unknown handle gives ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY key);

namespace platform::registry {

// Keys are full paths such as u"HKEY_LOCAL_MACHINE\\Software\\Velmora" (a path outside
// the three roots throws std::invalid_argument); an empty value name is the default value.
// Edits are kept over the file's content (also when the file is read again) until Reset.
void SetValue(std::u16string_view key, std::u16string_view name, std::u16string_view text, DWORD type = REG_SZ);
void SetValue(std::u16string_view key, std::u16string_view name, DWORD number);
// A path value (path: in the file): REG_SZ, relative to the registry file's folder unless absolute.
void SetPathValue(std::u16string_view key, std::u16string_view name, std::u16string_view path);
void RemoveKey(std::u16string_view key);  // with its subkeys and values

// Writes the tree as it stands (file and edits) in the form above; false when the file
// cannot be written.
bool Save(const std::string& path);
// The tree as it stands, in the form above.
std::string Text();

void Reload();  // reads KX_REGISTRY's file again now
void Reset();   // drops the edits and reads the file again

}  // namespace platform::registry

namespace platform::test {
inline void SetRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view text, DWORD type = REG_SZ)
{
    registry::SetValue(key, name, text, type);
}
inline void SetRegistryValue(std::u16string_view key, std::u16string_view name, DWORD number) { registry::SetValue(key, name, number); }
inline void RemoveRegistryKey(std::u16string_view key) { registry::RemoveKey(key); }
inline void ResetRegistry() { registry::Reset(); }
}  // namespace platform::test
