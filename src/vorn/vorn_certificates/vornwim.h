// The WIM certificate service: the certificates of the WIM server (0x71) between the phone
// and the certificate backup record. The server's ISI version picks the forms: below 6.0
// the first messages and the record headed "WAP2"; from 6.0 the second messages (fields 6 and
// 7 and value C) and the record headed "WAP2 (ISI V.6.0)"; from 6.2 on the backup first asks
// the number of certificates for its progress.
//
// Record lines of one certificate: value A (word), value B (byte), fields 1 to 4 (each a
// length byte and the field), the content (a length word and the content); in the 6.0 form
// then fields 6 and 7 and value C (a byte line, scrambled). An older record restored onto a
// server of 6.0 or later gets field 6 empty, the default field 7 and value C 0x41.
#pragma once

#include "trav/msgwim.h"
#include "vorn/vorn_certificates/certificateservice.h"

class CVornWim : public CMsgWim, public CVornCertificateService {
public:
    static constexpr LONG kSecondFormVersion = 0x600;
    static constexpr LONG kCountVersion = 0x602;
    static constexpr BYTE kDefaultValueC = 0x41;
    static constexpr char kHeader[] = "WAP2";
    static constexpr char kSecondFormHeader[] = "WAP2 (ISI V.6.0)";

    explicit CVornWim(IDLogInterface* log) : CMsgBase(log), CMsgWim(log) {}

    // major × 256 + minor; 0x8004100A when the server is not reachable, 0x80041009 otherwise.
    LONG VornGetServerISIVersion(LONG* version);
    LONG VornGetCountOfCertificates(DWORD* count);
    // Stores one certificate in the form of `version`; `status` receives the server's status.
    LONG VornSaveCertificateToPhone(const CCertificate2& certificate, BYTE* status, LONG version);

    // The backup into `stream` and the restore from it; `status` receives the server's
    // status of a refused request (0 when there was none).
    LONG VornReadCertificateFromPhoneToFile(CStream* stream, BYTE* status, bool scramble);
    LONG VornWriteCertificateFromFileToPhone(CStream* stream, BYTE* status, bool scramble);
};
