// Modules: loading shared objects by their platform names and finding their functions.
//
// A module name is mapped by platform::native_path ("x\\y\\kx_server_msg.dll" is
// "x/y/libkx_server_msg.so"); a name without extension gets ".dll" first, as the loader of
// the original platform adds it. A name without folder is searched in the folder of the
// program first, then by the dynamic linker's search (the run path of this library,
// LD_LIBRARY_PATH, the system folders); a relative name with a folder is taken from the
// current folder.
//
// An HMODULE stands for one loaded shared object. Loading the same object again gives the
// same handle and counts a reference, which FreeLibrary gives back. A module loaded with
// LOAD_LIBRARY_AS_DATAFILE has its own handle, which serves FormatMessage, LoadString and
// the version resource but no GetProcAddress. Failures set the last error:
// ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT (a file that is no shared object),
// ERROR_PROC_NOT_FOUND, ERROR_INVALID_HANDLE.
//
// File names given out (GetModuleFileName) are native paths. With KX_DEBUG_OUTPUT set, the
// reason a module did not load goes to standard error.
#pragma once

#include "platform/paths.h"

using FARPROC = void (*)();

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// `file` is reserved and must be null. The data-file flags (AS_DATAFILE, AS_IMAGE_RESOURCE,
// AS_DATAFILE_EXCLUSIVE) load for resources only; the other flags change nothing.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
inline HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }
inline HMODULE LoadLibraryA(LPCSTR fileName) { return LoadLibraryExA(fileName, nullptr, 0); }
inline HMODULE LoadLibraryEx(LPCWSTR fileName, HANDLE file, DWORD flags) { return LoadLibraryExW(fileName, file, flags); }
inline HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE file, DWORD flags) { return LoadLibraryExA(fileName, file, flags); }
inline HMODULE LoadLibrary(LPCWSTR fileName) { return LoadLibraryW(fileName); }
inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }

BOOL FreeLibrary(HMODULE module);

// The exported function or variable of that name in the module itself (not in the
// libraries it depends on). Lookup by ordinal is not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The module's file, or the program's for a null module. Returns the length copied without
// the zero; a short buffer gets the cut text with its zero, the result `size` and
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
inline DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) { return GetModuleFileNameW(module, fileName, size); }
inline DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size) { return GetModuleFileNameA(module, fileName, size); }

// An already loaded module by name (matched on the whole native path when the name has a
// folder, else on the file name), or the program for null; counts no reference.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HMODULE GetModuleHandleA(LPCSTR moduleName);
inline HMODULE GetModuleHandle(LPCWSTR moduleName) { return GetModuleHandleW(moduleName); }
inline HMODULE GetModuleHandle(LPCSTR moduleName) { return GetModuleHandleA(moduleName); }

// As GetModuleHandle, counting a reference unless UNCHANGED_REFCOUNT is given; with
// FROM_ADDRESS, `moduleName` is an address inside the module wanted.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
inline BOOL GetModuleHandleEx(DWORD flags, LPCWSTR moduleName, HMODULE* module) { return GetModuleHandleExW(flags, moduleName, module); }
inline BOOL GetModuleHandleEx(DWORD flags, LPCSTR moduleName, HMODULE* module) { return GetModuleHandleExA(flags, moduleName, module); }

namespace platform {
// The module that holds `address` (no reference counted), or null.
HMODULE module_of(const void* address);
}  // namespace platform
