// Stored certificate records from outside, restored through the module as installed into a
// fresh demo phone's WIM server: the input's first byte is taken for the row (Certificates
// has one), the rest is its stream in the backup.
#include "restore_host.h"
#include "items/certificates/certificates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // It lives to the end, as the module does.
    static auto* host = new fuzz::RestoreHost(CLSID_Certificates, kListedRows<CCertificates, &CLSID_Certificates>);
    host->Restore(data, size);
    return 0;
}
