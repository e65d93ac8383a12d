// Stored SimSpeedDials documents from outside, restored through the module as installed: the
// first byte picks the row of the Phonebook item (the contacts rows answer that they are not
// built), the rest is the row's stream in the backup. Each input restores into a fresh demo phone.
#include "restore_host.h"
#include "items/phonebook/phonebook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_Phonebook, kListedRows<CPhonebook, &CLSID_Phonebook>);
    host->Restore(data, size);
    return 0;
}
