// Stored settings documents from outside, restored through the module as installed: the
// first byte picks one of the rows of the settings item (its real name and version), the
// rest is the row's stream in the backup. Each input restores into a fresh demo phone.
#include "restore_host.h"
#include "items/generaldataaccess/generaldataaccess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_GeneralDataAccess, kListedRows<CGeneralDataAccess, &CLSID_GeneralDataAccess>);
    host->Restore(data, size);
    return 0;
}
