// String, version and named-type resources of modules (their binary form is in resource_abi.h).
#pragma once

#include "platform/module.h"

// The string resource `id` of the module (the program's for null), cut to fit `bufferMax`
// characters with its zero. Returns its length without the zero, 0 when there is none
// (last error ERROR_RESOURCE_NAME_NOT_FOUND, or ERROR_RESOURCE_TYPE_NOT_FOUND for a module
// without string table). A `bufferMax` of 0 (wide form only) stores in `buffer` the
// address of the resource's own read-only text, which is not zero-terminated for the
// caller's purposes: use the returned length.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
inline int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) { return LoadStringW(instance, id, buffer, bufferMax); }
inline int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) { return LoadStringA(instance, id, buffer, bufferMax); }

// The fixed part of a version resource.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // VS_FFI_SIGNATURE
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VFT_DLL = 0x00000002;

constexpr WORD HIWORD(DWORD value) { return static_cast<WORD>(value >> 16); }
constexpr WORD LOWORD(DWORD value) { return static_cast<WORD>(value & 0xFFFF); }

// The version resource of a module file, read as a data file (its path is mapped as every
// module name). The size is 0 when the file has none (last error ERROR_RESOURCE_TYPE_NOT_FOUND)
// or cannot be loaded (ERROR_MOD_NOT_FOUND ...). `handle` is set to 0 and ignored.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
inline DWORD GetFileVersionInfoSize(LPCWSTR fileName, DWORD* handle) { return GetFileVersionInfoSizeW(fileName, handle); }
inline DWORD GetFileVersionInfoSize(LPCSTR fileName, DWORD* handle) { return GetFileVersionInfoSizeA(fileName, handle); }
inline BOOL GetFileVersionInfo(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data) { return GetFileVersionInfoW(fileName, handle, size, data); }
inline BOOL GetFileVersionInfo(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data) { return GetFileVersionInfoA(fileName, handle, size, data); }

// Only the root block "\\" is known: it gives the VS_FIXEDFILEINFO inside `block` and its
// size. Another block, or a block that GetFileVersionInfo did not fill, gives FALSE.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
inline BOOL VerQueryValue(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) { return VerQueryValueW(block, subBlock, buffer, length); }
inline BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) { return VerQueryValueA(block, subBlock, buffer, length); }

// Resources of a named type ("DATA_DEFINITIONS"), read as a host reads them:
//     HRSRC found = FindResourceW(module, u"DATAITEM_CONTACTS_V2_0", u"DATA_DEFINITIONS");
//     const void* bytes = LockResource(LoadResource(module, found));
//     DWORD size = SizeofResource(module, found);
// Type and name compare without regard to ASCII letter case; integer identifiers
// (MAKEINTRESOURCE) name no resource of this platform. The bytes are the module's own,
// read-only, valid while the module stays loaded; nothing needs freeing.
struct ResourceTag;
using HRSRC = ResourceTag*;
using HGLOBAL = void*;

// The resource, or null: last error ERROR_RESOURCE_TYPE_NOT_FOUND (no resource of that type),
// ERROR_RESOURCE_NAME_NOT_FOUND (none of that name), ERROR_INVALID_HANDLE (no module).
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceW(module, name, type); }
inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) { return FindResourceA(module, name, type); }
// The resource's bytes for a resource that FindResource found in that module; null otherwise
// (ERROR_RESOURCE_DATA_NOT_FOUND).
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
// Its size in bytes; 0 for a resource that FindResource did not find in that module.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources are never unloaded apart from their module: always FALSE, as on the original platform.
BOOL FreeResource(HGLOBAL loaded);
