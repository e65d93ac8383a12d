#include "vorn/vorn_certificates/certificateservice.h"

LONG CVornCertificateService::ServerRefused(WORD fragmentLength, BYTE type, WORD resource, BYTE status)
{
    return Refuse(VornStatus::General, "VornSaveCertificateToPhone, Server error, fragment len=%d, Type=%d;SRV_%d=%d",
                  int{fragmentLength}, int{type}, int{resource}, int{status});
}
