// A stored item stream from outside: the envelope is opened and its payload read line by line,
// as a Restore reads it; then the same bytes as INI text.
#include <cstddef>
#include <cstdint>

#include "document/inistream.h"
#include "document/stream.h"
#include "platform/comptr.h"
#include "platform/storage.h"

namespace {

// Puts the input into a stream named Item in a memory storage, the form both readers open. The
// stream is released on return, so the exclusive access it was created with does not stand in
// their way. Null means nothing could be set up.
CComPtr<IStorage> StorageWith(const std::uint8_t* data, std::size_t size)
{
    CComPtr<IStorage> storage;
    CComPtr<IStream> stream;
    if (FAILED(StgCreateMemoryStorage(&storage)) ||
        FAILED(storage->CreateStream(u"Item", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
        return nullptr;
    ULONG written = 0;
    stream->Write(data, static_cast<ULONG>(size), &written);
    return storage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CComPtr<IStorage> storage = StorageWith(data, size);
    if (!storage)
        return 0;
    {
        // The inner scope closes this reader before the next one opens the same stream.
        CStreamEx stream;
        stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
        if (stream.Open(u"Item", storage) == S_OK) {
            CStringA line;
            bool end = false;
            // The limit bounds the time an input can take; a failed line or the end stops the loop
            // sooner.
            for (int lines = 0; !end && lines < 100000 && SUCCEEDED(stream.ReadLine(line, &end)); ++lines) {
            }
            BYTE bytes[64];
            ULONG count = 0;
            // Runs wherever the loop stopped, often with nothing left to read.
            stream.ReadHexLine(bytes, sizeof bytes, &count);
        }
    }
    {
        CINIStream ini;
        ini.SetNameAndVersion(u"T9Dictionary", u"1.0");
        if (ini.Open(u"Item", storage) == S_OK) {
            CStringA value;
            ini.GetValue("Data", "Count", &value);
            ini.GetIntValue("[Data]", "Index1", 0);
        }
    }
    return 0;
}
