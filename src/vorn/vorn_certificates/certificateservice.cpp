#include "vorn/vorn_certificates/certificateservice.h"

LONG CVornCertificateService::JudgeStore(LONG stored, BYTE status, std::optional<BYTE> alsoTaken,
                                         const CCertificateErrorInfo& refused)
{
    if (stored != 0) {
        SetErrorCode(VornStatus::TravFailed);
        AppendError("%s;VORN=0x%lx", "VornSaveCertificateToPhone", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status == 0 || status == alsoTaken)
        return 0;
    WORD resource = 0;
    GetLastResponseMsgFunction(&resource);
    return Refuse(VornStatus::General, "VornSaveCertificateToPhone, Server error, fragment len=%d, Type=%d;SRV_%d=%d",
                  int{refused.m_wFragmentLength}, int{refused.m_byType}, int{resource}, int{status});
}
