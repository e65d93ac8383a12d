// Stored Rv10Settings texts from outside, restored through the module as installed: the first
// byte picks the row (Rv10Settings 1.0 or EmergencyNumbers Rv10), the rest is the row's stream
// in the backup. Each input restores into a fresh demo phone's settings server.
#include "restore_host.h"
#include "items/rv10settings/rv10settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_Rv10Settings, kListedRows<CRv10Settings, &CLSID_Rv10Settings>);
    host->Restore(data, size);
    return 0;
}
