// The road the WIM and WTLS certificate services share: the backup reads certificates 1,
// 2, ... from the server into the record until the server has none at an index; the restore
// reads the whole record, then stores its certificates one after another.
//
// Failures end the transfer with a status (0x80004003 no stream or owner, 0x80004005 the owner
// asked to stop, 0x80041001 a server status, 0x80041004 a record that is not whole,
// 0x80041009 a failed exchange; stream codes as they are), and leave a trail in the error
// holder ending in "<operation>;VORN=0x<status>". A certificate the server refuses with status
// 13 is skipped: the others are still stored, and the restore then answers 0x80041001 with
// status 13 whatever the later stores gave; any other refusal ends it with its own status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trav/certificate.h"
#include "vorn/vorn_certificates/certificaterecord.h"

class CVornCertificateService : public virtual CMsgBase {
public:
    // The item the transfers report progress to and ask whether to go on; must be set first.
    void SetOwner(ICertificateOwner* owner) { m_owner = owner; }
    void SetSettings(const CCertificateSettings& settings) { m_settings = settings; }

protected:
    // How a restore's progress rises: to i × 20 / n after reading certificate i and to
    // 20 + i × 80 / n after storing it (WIM), or by 20 / n and 80 / n a step (WTLS).
    enum class RestoreProgress { Proportional, Stepwise };

    // The body's status, with `status` 0 first; a LONG or CErrTrav thrown from it is appended
    // to the trail and answered.
    template <class Body>
    LONG Guarded(const char* operation, CStream* stream, BYTE* status, Body body);

    // `read`(index, record, server status) reads one certificate and writes its lines when
    // the status is 0; it throws VornStatus::TravFailed for a failed exchange.
    template <class Read>
    LONG BackupRecord(CStream& stream, BYTE* status, bool scramble, std::string_view header, DWORD total, Read read);

    // `read`(record) gives one certificate of the record; `beforeStoring`(certificates) runs
    // once all are read and checked; `store`(certificate) stores one and answers its status with the server's in `status`.
    // Before anything is stored every certificate is checked: its content must unscramble into
    // a DER sequence (kVornKeyMismatch otherwise), `fits`(certificate) must give no text of
    // what the server could not take, and no certificate may come twice
    // (kVornDamagedCertificate).
    template <class Certificate, class Read, class Fits, class BeforeStoring, class StoreOne>
    LONG RestoreRecord(CCertificateRecordReader& record, BYTE* status, RestoreProgress form, Read read, Fits fits,
                       BeforeStoring beforeStoring, StoreOne store);
    // The check of the certificates read, as RestoreRecord gives it; throws the refusal.
    template <class Certificate, class Fits>
    void CheckRecord(const std::vector<Certificate>& certificates, Fits fits);

    // The certificates the server holds: `read`(index, certificate, server status) for 1, 2, ...
    // until the server has none at an index (a failed exchange thrown as VornStatus::TravFailed,
    // another status as VornStatus::General with it in `status`).
    template <class Certificate, class Read>
    std::vector<Certificate> ReadHeld(BYTE* status, Read read);
    // A certificate of the record that the server holds in another form: the same key
    // identifier (field 1) or the same content, but not the same as `stored`(record, held)
    // compares them. Storing it would make a second copy of one certificate (a damaged
    // record, or one the phone changed since), so the restore is refused with
    // kVornDamagedCertificate before anything is stored.
    template <class Certificate, class Stored>
    void RefuseSecondCopies(const std::vector<Certificate>& record, const std::vector<Certificate>& held, Stored stored);

    // The most-derived service constructs the message base with its log.
    CVornCertificateService() : CMsgBase(nullptr) {}

    // The outcome of a store whose message answered `stored` and the server `status`: 0 when
    // the server took the certificate (status 0, or `alsoTaken`), VornStatus::TravFailed for a
    // failed exchange, VornStatus::General with code and text set for a refusal.
    LONG JudgeStore(LONG stored, BYTE status, std::optional<BYTE> alsoTaken, const CCertificateErrorInfo& refused);

    ICertificateOwner* m_owner = nullptr;
    CCertificateSettings m_settings;
};

template <class Body>
LONG CVornCertificateService::Guarded(const char* operation, CStream* stream, BYTE* status, Body body)
{
    if (!stream || !status || !m_owner)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", operation, E_POINTER);
    *status = 0;
    LONG code = 0;
    try {
        return body();
    } catch (LONG thrown) {
        code = thrown;
    } catch (const CErrTrav& thrown) {
        code = thrown.Status();
    }
    SetErrorCode(code);
    AppendError("%s;VORN=0x%lx", operation, code);
    return code;
}

template <class Read>
LONG CVornCertificateService::BackupRecord(CStream& stream, BYTE* status, bool scramble, std::string_view header,
                                           DWORD total, Read read)
{
    CCertificateRecordWriter record(stream, m_settings.scramblerKey, scramble);
    record.Header(header);
    record.CountPlaceholder();
    CBackupProgress progress(*m_owner, total);
    DWORD index = 1;
    for (;; ++index) {
        if (index > kLastCertificateIndex)
            throw Refuse(kVornTooManyCertificates,
                         "VornReadCertificateFromPhoneToFile, a certificate at index %u: more than a record counts;VORN=0x%lx",
                         static_cast<unsigned>(kLastCertificateIndex), kVornTooManyCertificates);
        BYTE server = 0;
        read(static_cast<BYTE>(index), record, server);
        if (server == kNoSuchCertificate)
            break;
        if (server != 0) {
            *status = server;
            return Refuse(VornStatus::General, "%s;VORN=0x%lx", "VornReadCertificateFromPhoneToFile", VornStatus::General);
        }
        ThrowIfStopped(*m_owner);
        progress.After(index);
    }
    record.RewriteCount(static_cast<BYTE>(index - 1));
    m_owner->ReportProgress(100);
    return 0;
}

template <class Certificate, class Fits>
void CVornCertificateService::CheckRecord(const std::vector<Certificate>& certificates, Fits fits)
{
    constexpr const char* kOperation = "VornWriteCertificatesFromFileToPhone";
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        const Certificate& certificate = certificates[i];
        const unsigned number = static_cast<unsigned>(i + 1);
        if (!certificate.content.empty() && !IsDerSequence(certificate.content))
            throw Refuse(kVornKeyMismatch,
                         "%s, certificate %u: its content does not unscramble into a DER sequence of its %u bytes with the "
                         "configured scrambler key;VORN=0x%lx",
                         kOperation, number, static_cast<unsigned>(certificate.content.size()), kVornKeyMismatch);
        if (const std::string unfit = fits(certificate); !unfit.empty())
            throw Refuse(kVornDamagedCertificate, "%s, certificate %u: %s;VORN=0x%lx", kOperation, number, unfit.c_str(),
                         kVornDamagedCertificate);
        for (std::size_t j = 0; j < i; ++j)
            if (certificates[j] == certificate)
                throw Refuse(kVornDamagedCertificate, "%s, certificate %u: the same as certificate %u;VORN=0x%lx", kOperation,
                             number, static_cast<unsigned>(j + 1), kVornDamagedCertificate);
    }
}

template <class Certificate, class Read>
std::vector<Certificate> CVornCertificateService::ReadHeld(BYTE* status, Read read)
{
    std::vector<Certificate> held;
    for (DWORD index = 1; index <= kLastCertificateIndex; ++index) {
        Certificate certificate;
        BYTE server = 0;
        read(static_cast<BYTE>(index), certificate, server);
        if (server == kNoSuchCertificate)
            break;
        if (server != 0) {
            *status = server;
            throw Refuse(VornStatus::General, "%s, reading the certificates the phone holds;VORN=0x%lx",
                         "VornWriteCertificatesFromFileToPhone", VornStatus::General);
        }
        held.push_back(std::move(certificate));
    }
    return held;
}

template <class Certificate, class Stored>
void CVornCertificateService::RefuseSecondCopies(const std::vector<Certificate>& record, const std::vector<Certificate>& held,
                                                 Stored stored)
{
    for (std::size_t i = 0; i < record.size(); ++i) {
        for (std::size_t j = 0; j < held.size(); ++j) {
            const bool sameKey = !record[i].field1.empty() && record[i].field1 == held[j].field1;
            if ((sameKey || record[i].content == held[j].content) && !stored(record[i], held[j]))
                throw Refuse(kVornDamagedCertificate,
                             "%s, certificate %u: the phone holds its certificate %u of the same %s with other values, and a "
                             "second copy would be stored;VORN=0x%lx",
                             "VornWriteCertificatesFromFileToPhone", static_cast<unsigned>(i + 1), static_cast<unsigned>(j + 1),
                             sameKey ? "key identifier" : "content", kVornDamagedCertificate);
        }
    }
}

template <class Certificate, class Read, class Fits, class BeforeStoring, class StoreOne>
LONG CVornCertificateService::RestoreRecord(CCertificateRecordReader& record, BYTE* status, RestoreProgress form, Read read,
                                            Fits fits, BeforeStoring beforeStoring, StoreOne store)
{
    const LONG n = record.Byte();
    LONG value = 0;
    const auto report = [&](LONG proportional, LONG step) {
        value = form == RestoreProgress::Proportional ? proportional : value + step;
        m_owner->ReportProgress(value);
    };
    std::vector<Certificate> certificates;
    for (LONG i = 1; i <= n; ++i) {
        certificates.push_back(read(record));
        ThrowIfStopped(*m_owner);
        report(i * 20 / n, 20 / n);
    }
    CheckRecord(certificates, fits);
    beforeStoring(certificates);
    bool skipped = false;
    for (LONG i = 1; i <= n; ++i) {
        const LONG result = store(certificates[static_cast<std::size_t>(i - 1)]);
        if (result == VornStatus::General && *status == kSkippedCertificate)
            skipped = true;
        else
            ThrowIfError(result);
        ThrowIfStopped(*m_owner);
        report(20 + i * 80 / n, 80 / n);
    }
    m_owner->ReportProgress(100);
    if (!skipped)
        return 0;
    *status = kSkippedCertificate;
    SetErrorCode(VornStatus::General);
    AppendError("VornWriteCertificateFromFileToPhone, certificates refused with status %u were skipped;VORN=0x%lx",
                static_cast<unsigned>(kSkippedCertificate), VornStatus::General);
    return VornStatus::General;
}
