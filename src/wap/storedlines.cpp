#include "wap/storedlines.h"

#include <new>

#include "document/stream.h"

HRESULT StoredLines(CStream& stream, std::string_view lineEnd, std::string& text)
{
    text.clear();
    try {
        CStringA line;
        bool end = false;
        for (;;) {
            if (const HRESULT hr = stream.ReadLine(line, &end); FAILED(hr))
                return hr;
            if (end)
                return S_OK;
            text += line.GetString();
            text += lineEnd;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
