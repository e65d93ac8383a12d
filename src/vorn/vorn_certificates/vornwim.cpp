#include "vorn/vorn_certificates/vornwim.h"

#include <string>
#include <utility>

#include "kxapi/olk.h"

namespace {

constexpr const char* kBackup = "VornReadCertificateFromPhoneToFile";
constexpr const char* kRestore = "VornWriteCertificatesFromFileToPhone";

WimForm FormOf(LONG version) { return version < CVornWim::kSecondFormVersion ? WimForm::First : WimForm::Second; }

void WriteCertificate(CCertificateRecordWriter& record, const CCertificate2& certificate, WimForm form)
{
    record.Word(certificate.valueA);
    record.Byte(certificate.valueB);
    for (const std::vector<BYTE>* field : {&certificate.field1, &certificate.field2, &certificate.field3, &certificate.field4})
        record.Field8(*field);
    record.Field16(certificate.content);
    if (form == WimForm::First)
        return;
    record.Field8(certificate.field6);
    record.Field8(certificate.field7);
    record.Scrambled({&certificate.valueC, 1});
}

CCertificate2 ReadCertificate(CCertificateRecordReader& record, WimForm form, BYTE makerEnterpriseNumber)
{
    CCertificate2 certificate;
    certificate.valueA = record.Word();
    certificate.valueB = record.Byte();
    for (std::vector<BYTE>* field : {&certificate.field1, &certificate.field2, &certificate.field3, &certificate.field4})
        *field = record.Field8();
    certificate.content = record.Field16();
    if (form == WimForm::First) {
        certificate.field7 = DefaultWimField7(makerEnterpriseNumber);
        certificate.valueC = CVornWim::kDefaultValueC;
        return certificate;
    }
    certificate.field6 = record.Field8();
    certificate.field7 = record.Field8();
    certificate.valueC = record.Scrambled(1)[0];
    return certificate;
}

// What the WIM store could not send: a field longer than its slot.
std::string Unfit(const CCertificate2& certificate)
{
    const std::pair<const char*, const std::vector<BYTE>*> slots[] = {
        {"1", &certificate.field1}, {"2", &certificate.field2}, {"3", &certificate.field3}, {"6", &certificate.field6}};
    for (const auto& [name, field] : slots)
        if (field->size() > certificate_chain::kWimSlot)
            return "its field " + std::string(name) + " holds " + std::to_string(field->size()) + " bytes, more than the " +
                   std::to_string(certificate_chain::kWimSlot) + " of its slot";
    return {};
}

// Whether the store of `record` in `form` would store what `held`, read in that form, is.
bool StoredAlike(const CCertificate2& record, const CCertificate2& held, WimForm form)
{
    const bool first = record.valueA == held.valueA && record.valueB == held.valueB && record.field1 == held.field1 &&
                       record.field2 == held.field2 && record.field3 == held.field3 && record.field4 == held.field4 &&
                       record.content == held.content;
    return first && (form == WimForm::First ||
                     (record.field6 == held.field6 && record.field7 == held.field7 && record.valueC == held.valueC));
}

}  // namespace

LONG CVornWim::VornGetServerISIVersion(LONG* version)
{
    if (!version)
        return Refuse(E_POINTER, "CVornWim::VornGetServerISIVersion;PCI=0x%lx", E_POINTER);
    BYTE reply[8] = {};
    if (const LONG result = MsgGetServerISIVersion(reply); result != 0) {
        const LONG code = result == olk::kNotSupported ? VornStatus::NotSupported : VornStatus::TravFailed;
        SetErrorCode(code);
        AppendError("CVornWim::VornGetServerISIVersion;PCI=0x%lx", code);
        return code;
    }
    *version = LONG{reply[3]} << 8 | reply[4];
    return 0;
}

LONG CVornWim::VornGetCountOfCertificates(DWORD* count)
{
    if (!count)
        return Refuse(E_POINTER, "CVornWim::VornGetCountOfCertificates;PCI=0x%lx", E_POINTER);
    BYTE server = 0;
    if (MsgGetCountOfCertificates(&server, count) != 0) {
        SetErrorCode(VornStatus::TravFailed);
        AppendError("CVornWim::VornGetCountOfCertificates;PCI=0x%lx", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (server != 0)
        return Refuse(VornStatus::General,
                      "CMsgWim::VornGetCountOfCertificates;Reading number of certificates from phone failed: VORN=0x%x;ServerStatus=0x%x;",
                      VornStatus::General, unsigned{server});
    return 0;
}

LONG CVornWim::VornSaveCertificateToPhone(const CCertificate2& certificate, BYTE* status, LONG version)
{
    if (!status)
        return Refuse(E_POINTER, "VornSaveCertificateToPhone: NULL parameter.");
    *status = 0;
    CWimErrorInfo refused;
    const LONG stored = MsgStoreCertificate(certificate, FormOf(version), status, &refused);
    return JudgeStore(stored, *status, std::nullopt, refused);
}

LONG CVornWim::VornReadCertificateFromPhoneToFile(CStream* stream, BYTE* status, bool scramble)
{
    return Guarded(kBackup, stream, status, [&] {
        LONG version = 0;
        ThrowIfError(VornGetServerISIVersion(&version));
        DWORD total = 0;
        if (version >= kCountVersion)
            ThrowIfError(VornGetCountOfCertificates(&total));
        const WimForm form = FormOf(version);
        return BackupRecord(*stream, status, scramble, form == WimForm::First ? kHeader : kSecondFormHeader, total,
                            [&](BYTE index, CCertificateRecordWriter& record, BYTE& server) {
                                CCertificate2 certificate;
                                if (MsgReadCertificate(index, form, &certificate, &server) != 0)
                                    throw VornStatus::TravFailed;
                                if (server == 0)
                                    WriteCertificate(record, certificate, form);
                            });
    });
}

LONG CVornWim::VornWriteCertificateFromFileToPhone(CStream* stream, BYTE* status, bool scramble)
{
    return Guarded(kRestore, stream, status, [&] {
        CCertificateRecordReader record(*stream, m_settings.scramblerKey, scramble, *this, kRestore);
        const std::string header = record.Header();
        if (header != kHeader && header != kSecondFormHeader)
            record.RefuseHeader(header);
        const WimForm recorded = header == kHeader ? WimForm::First : WimForm::Second;
        LONG version = 0;
        return RestoreRecord<CCertificate2>(
            record, status, RestoreProgress::Proportional,
            [&](CCertificateRecordReader& lines) { return ReadCertificate(lines, recorded, m_settings.makerEnterpriseNumber); },
            Unfit,
            [&](const std::vector<CCertificate2>& certificates) {
                ThrowIfError(VornGetServerISIVersion(&version));
                const WimForm form = FormOf(version);
                const auto held = ReadHeld<CCertificate2>(status, [&](BYTE index, CCertificate2& certificate, BYTE& server) {
                    if (MsgReadCertificate(index, form, &certificate, &server) != 0)
                        throw VornStatus::TravFailed;
                });
                RefuseSecondCopies(certificates, held, [form](const CCertificate2& record, const CCertificate2& phone) {
                    return StoredAlike(record, phone, form);
                });
            },
            [&](const CCertificate2& certificate) { return VornSaveCertificateToPhone(certificate, status, version); });
    });
}
