// Stored messaging-address documents from outside, restored through the module as installed:
// the first byte picks one of the two rows, the rest is the row's stream in the backup. Each
// input restores into a fresh demo phone.
#include "fuzz/restore_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static auto* host = new fuzz::RestoreHost(CLSID_MessagingSettings);  // lives to the end, as the module does
    host->Restore(data, size);
    return 0;
}
