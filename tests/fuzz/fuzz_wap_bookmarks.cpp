// A stored bookmark text from outside, read line by line as a Restore reads it. A text the
// reader accepts is written again, and that text must read back to the same bookmarks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/stream.h"
#include "platform/storage.h"
#include "wap/bookmarkparser.h"

namespace {

// An item stream without envelope holding `text`, read from its start.
class TextStream : public CStreamEx {
public:
    explicit TextStream(std::string_view text) : CStreamEx(false)
    {
        ULONG written = 0;
        if (FAILED(StgCreateMemoryStorage(&m_storage)) || FAILED(Create(u"Item", m_storage)) ||
            (!text.empty() && FAILED(Write(text.data(), static_cast<ULONG>(text.size()), &written))) ||
            FAILED(Seek(0, STREAM_SEEK_SET)))
            __builtin_trap();
    }

private:
    CComPtr<IStorage> m_storage;
};

bool Same(const CWAPBookmarkList& a, const CWAPBookmarkList& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (LONG i = 0; i < a.GetCount(); ++i) {
        const CWAPBookmark& x = a.GetAt(i);
        const CWAPBookmark& y = b.GetAt(i);
        if (x.GetName() != y.GetName() || x.GetUrl() != y.GetUrl() || x.GetLocked() != y.GetLocked() ||
            (x.GetGoToMenu() == 1) != (y.GetGoToMenu() == 1))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TextStream input(std::string_view(reinterpret_cast<const char*>(data), size));
    CWAPBookmarkList list;
    if (CBookmarkParser().Load(&input, list) != 0)
        return 0;
    TextStream written("");
    if (CBookmarkParser().Save(&written, list) != 0)
        __builtin_trap();
    written.Seek(0, STREAM_SEEK_SET);
    CWAPBookmarkList again;
    if (CBookmarkParser().Load(&written, again) != 0 || !Same(list, again))
        __builtin_trap();
    return 0;
}
