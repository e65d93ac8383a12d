// Stored messaging-address documents from outside, restored through the module as installed:
// the first byte picks one of the two rows, the rest is the row's stream in the backup. Each
// input restores into a fresh demo phone.
#include "restore_host.h"
#include "items/messagingsettings/messagingsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_MessagingSettings, kListedRows<CMessagingSettings, &CLSID_MessagingSettings>);
    host->Restore(data, size);
    return 0;
}
