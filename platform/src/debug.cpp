#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"

namespace {
bool Enabled() { return std::getenv("KX_DEBUG_OUTPUT") != nullptr; }
}  // namespace

void OutputDebugStringA(LPCSTR text)
{
    // Narrow text is in the ANSI code page; standard error takes UTF-8.
    if (text && Enabled()) std::fputs(platform::wide_to_utf8(platform::to_wide(text)).c_str(), stderr);
}

void OutputDebugStringW(LPCWSTR text)
{
    if (text && Enabled()) std::fputs(platform::wide_to_utf8(text).c_str(), stderr);
}
