// Stored presence texts from outside, restored through the module as installed into a
// fresh demo phone: the first byte is passed over (the item has one row), the rest is its
// stream in the backup.
#include "restore_host.h"
#include "items/mypresence/mypresence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_MyPresence, kListedRows<CMyPresence, &CLSID_MyPresence>);
    host->Restore(data, size);
    return 0;
}
