#include "vorn/vorn_certificates/vornwtls.h"

#include <string>

namespace {

constexpr const char* kBackup = "VornReadCertificateFromPhoneToFile";
constexpr const char* kRestore = "VornWriteCertificatesFromFileToPhone";
constexpr BYTE kAlsoTaken = 1;

void WriteCertificate(CCertificateRecordWriter& record, const CCertificate& certificate)
{
    record.Word(certificate.valueA);
    record.Byte(certificate.valueB);
    record.Field8(certificate.field1);
    record.Field8(certificate.field2);
    record.Byte(certificate.valueC);
    record.Field8(certificate.field3);
    record.Field16(certificate.field4);
    record.Field16(certificate.content);
}

CCertificate ReadCertificate(CCertificateRecordReader& record)
{
    CCertificate certificate;
    certificate.valueA = record.Word();
    certificate.valueB = record.Byte();
    certificate.field1 = record.Field8();
    certificate.field2 = record.Field8();
    certificate.valueC = record.Byte();
    certificate.field3 = record.Field8();
    certificate.field4 = record.Field16();
    certificate.content = record.Field16();
    return certificate;
}

// What the WTLS store could not send: a type other than 1 to 4, or fields that leave the
// content no room in a request.
std::string Unfit(const CCertificate& certificate)
{
    if (certificate.valueB < 1 || certificate.valueB > 4)
        return "its type " + std::to_string(certificate.valueB) + " is none of 1 to 4";
    const std::size_t fields =
        certificate.field1.size() + certificate.field2.size() + certificate.field3.size() + certificate.field4.size();
    if (certificate_chain::WtlsFragments(fields, certificate.content.size()).empty())
        return "its fields of " + std::to_string(fields) + " bytes leave no room in a request";
    return {};
}

// Whether `record` is what `held` is as a read gives it (a read gives no value C nor field 3).
bool StoredAlike(const CCertificate& record, const CCertificate& held)
{
    return record.valueA == held.valueA && record.valueB == held.valueB && record.field1 == held.field1 &&
           record.field2 == held.field2 && record.field4 == held.field4 && record.content == held.content;
}

}  // namespace

LONG CVornWtls::VornSaveCertificateToPhone(const CCertificate& certificate, BYTE* status)
{
    if (!status)
        return Refuse(E_POINTER, "VornSaveCertificateToPhone: NULL parameter.");
    *status = 0;
    CWtlsErrorInfo refused;
    const LONG stored = MsgStoreCertificate(certificate, status, &refused);
    return JudgeStore(stored, *status, kAlsoTaken, refused);
}

LONG CVornWtls::VornReadCertificateFromPhoneToFile(CStream* stream, BYTE* status, bool scramble)
{
    return Guarded(kBackup, stream, status, [&] {
        return BackupRecord(*stream, status, scramble, kHeader, 0, [&](BYTE index, CCertificateRecordWriter& record, BYTE& server) {
            CCertificate certificate;
            if (MsgReadCertificate(index, &certificate, &server) != 0)
                throw VornStatus::TravFailed;
            if (server == 0)
                WriteCertificate(record, certificate);
        });
    });
}

LONG CVornWtls::VornWriteCertificateFromFileToPhone(CStream* stream, BYTE* status, bool scramble)
{
    return Guarded(kRestore, stream, status, [&] {
        CCertificateRecordReader record(*stream, m_settings.scramblerKey, scramble, *this, kRestore);
        if (const std::string header = record.Header(); header != kHeader)
            record.RefuseHeader(header);
        return RestoreRecord<CCertificate>(
            record, status, RestoreProgress::Stepwise, ReadCertificate, Unfit,
            [&](const std::vector<CCertificate>& certificates) {
                const auto held = ReadHeld<CCertificate>(status, [&](BYTE index, CCertificate& certificate, BYTE& server) {
                    if (MsgReadCertificate(index, &certificate, &server) != 0)
                        throw VornStatus::TravFailed;
                });
                RefuseSecondCopies(certificates, held, StoredAlike);
            },
            [&](const CCertificate& certificate) { return VornSaveCertificateToPhone(certificate, status); });
    });
}
