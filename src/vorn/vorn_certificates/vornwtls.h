// The WTLS certificate service: the certificates of the WTLS server (0x27) between the phone
// and the certificate backup record, headed "WAP".
//
// Record lines of one certificate: value A (word), value B (byte), fields 1 and 2 (each a
// length byte and the field), value C (a byte, not scrambled), field 3 (a length byte and the
// field), field 4 (a length word and the field), the content (a length word and the content).
#pragma once

#include "trav/msgwtls.h"
#include "vorn/vorn_certificates/certificateservice.h"

class CVornWtls : public CMsgWtls, public CVornCertificateService {
public:
    static constexpr char kHeader[] = "WAP";

    explicit CVornWtls(IDLogInterface* log) : CMsgBase(log), CMsgWtls(log) {}

    // Stores one certificate; the statuses 0 and 1 are success, `status` receives the server's.
    LONG VornSaveCertificateToPhone(const CCertificate& certificate, BYTE* status);

    // The backup into `stream` and the restore from it; `status` receives the server's
    // status of a refused request (0 when there was none).
    LONG VornReadCertificateFromPhoneToFile(CStream* stream, BYTE* status, bool scramble);
    LONG VornWriteCertificateFromFileToPhone(CStream* stream, BYTE* status, bool scramble);
};
