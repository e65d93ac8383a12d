#include "vorn/vorn_certificates/vornwtls.h"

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
            record, status, RestoreProgress::Stepwise, ReadCertificate, [] {},
            [&](const CCertificate& certificate) { return VornSaveCertificateToPhone(certificate, status); });
    });
}
