// A stored product-profile text from outside, read as a restore reads it. A text the reader
// accepts holds its declared sets, each of exactly its declared pairs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/stream.h"
#include "platform/storage.h"
#include "vorn/vorn_productprofile/vornphoneinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CComPtr<IStorage> storage;
    CStreamEx stream(false);
    ULONG written = 0;
    if (FAILED(StgCreateMemoryStorage(&storage)) || FAILED(stream.Create(u"Item", storage)) ||
        (!text.empty() && FAILED(stream.Write(text.data(), static_cast<ULONG>(text.size()), &written))) ||
        FAILED(stream.Seek(0, STREAM_SEEK_SET)))
        __builtin_trap();
    CVornPhoneInfo service(nullptr);
    if (service.VornLoadProductProfile(&stream) != 0) {
        if (!service.LoadedProfile().sets.empty())
            __builtin_trap();  // a text that fails leaves nothing loaded
        return 0;
    }
    const ProductProfileTable& table = service.LoadedProfile();
    if (table.customerId > kLastProductProfileCustomer || table.sets.size() > 0xFF || table.elements == 0)
        __builtin_trap();
    for (const ProductProfileSet& set : table.sets)
        if (set.features.size() != table.elements || set.values.size() != table.elements)
            __builtin_trap();
    return 0;
}
