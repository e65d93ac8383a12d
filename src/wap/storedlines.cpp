#include "wap/storedlines.h"

#include <new>

#include "framework/stream.h"

std::optional<std::string> StoredLines(CStream& stream, std::string_view lineEnd)
{
    std::string text;
    try {
        CStringA line;
        bool end = false;
        while (SUCCEEDED(stream.ReadLine(line, &end)) && !end) {
            text += line.GetString();
            text += lineEnd;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return text;
}
