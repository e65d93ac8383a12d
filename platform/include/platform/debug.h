// Debugger output. There is no debugger to listen here: the text goes to standard error,
// and only when the environment variable KX_DEBUG_OUTPUT is set.
#pragma once

#include "platform/types.h"

void OutputDebugStringA(LPCSTR text);   // ANSI code page
void OutputDebugStringW(LPCWSTR text);  // written as UTF-8
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }
