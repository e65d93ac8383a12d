// A stored settings text from outside, read as a Restore reads it. A text the reader accepts
// is written again, and that text must read back to the same data.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "document/stream.h"
#include "platform/storage.h"
#include "wap/wapdata.h"
#include "wap/wapparse.h"

namespace {

// The settings text of the data as a version-2 file, which writes every kind's identifiers.
std::string Written(const CWapData& data)
{
    CComPtr<IStorage> storage;
    if (FAILED(StgCreateMemoryStorage(&storage)))
        return {};
    CStreamEx stream(false);
    if (FAILED(stream.Create(u"Item", storage)) || data.Save(&stream, 0, 0, 2) != 0)
        __builtin_trap();
    stream.Seek(0, STREAM_SEEK_SET);
    std::string text;
    char piece[4096];
    for (ULONG read = 0; stream.Read(piece, sizeof piece, &read) == S_OK && read > 0;)
        text.append(piece, read);
    return text;
}

int Load(const std::string& text, CWapData& data)
{
    std::istringstream input(text);
    CWapParse parser;
    return parser.Load(input, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CWapData settings;
    if (Load(std::string(reinterpret_cast<const char*>(data), size), settings) == 1)
        return 0;
    const std::string text = Written(settings);
    CWapData again;
    if (Load(text, again) != 0 || Written(again) != text || again.GetActiveSet() != settings.GetActiveSet())
        __builtin_trap();
    return 0;
}
