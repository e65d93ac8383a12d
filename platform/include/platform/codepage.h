// Code pages: the one pair of conversions between narrow and wide text.
// CP_ACP is Windows-1252 unless the setting KX_ACP names another code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// As on the original platform: cchMultiByte / cchWideChar of -1 means "up to and including
// the terminating zero"; a zero output size asks for the size needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int cbMultiByte, LPWSTR wide, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR mb, int cbMultiByte,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

UINT GetACP();

namespace platform {
// Whole-string forms of the two conversions.
std::u16string to_wide(std::string_view text, UINT codePage = CP_ACP);
std::string to_narrow(std::u16string_view text, UINT codePage = CP_ACP);
inline std::u16string utf8_to_wide(std::string_view text) { return to_wide(text, CP_UTF8); }
inline std::string wide_to_utf8(std::u16string_view text) { return to_narrow(text, CP_UTF8); }
}  // namespace platform
