// Compound files from outside: open, walk every storage and read every stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/comptr.h"
#include "platform/storage.h"

namespace {

void Walk(IStorage* storage, int depth)
{
    // Nesting comes from the input, so the recursion needs a bound: the root is depth 0, and
    // storages below depth 64 are skipped.
    if (depth > 64)
        return;
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements)
        return;
    STATSTG stat{};
    // One element is fetched at a time; an end or a failure both stop the walk of this storage.
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> child;
            if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child)))
                Walk(child, depth + 1);
        } else if (stat.type == STGTY_STREAM) {
            CComPtr<IStream> stream;
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
                BYTE buffer[4096];
                ULONG read = 0;
                // The bytes are discarded, as only the reading matters. Zero bytes read must also
                // end the loop, because a read at the end can still succeed.
                while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
                }
            }
        }
        // The enumerator allocates each name and the caller owns it, so it is freed after its last
        // use, whichever branch ran.
        CoTaskMemFree(stat.pwcsName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CComPtr<IStorage> root;
    if (SUCCEEDED(platform::open_storage_on_bytes(std::span<const BYTE>(data, size), STGM_READ | STGM_SHARE_EXCLUSIVE, &root)))
        Walk(root, 0);
    return 0;
}
