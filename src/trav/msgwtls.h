// The WTLS certificate server's messages (resource 0x27): store and read one certificate in a
// chain of fragments. Data offsets count from the UTID (0) and the message id (1); numbers
// are big-endian.
//
//   store 0x6F  2 context (0, then byte 3 of the previous reply), 3 1 in the last request,
//               4-5 value A, 6-7 content length, 8 value B, 9-11 0, 12 length 1, field 1,
//               length 2 (1 byte), field 2, length 3 (1 byte), value C, field 3, length 4
//               (2 bytes), field 4, the fragment length (2 bytes), the fragment. Every request
//               carries the four fields; only the last one gives their lengths (the others 0).
//   reply 0x70  2 status (0: taken), 3 the context of the next request.
//   read  0x75  2 context (0, then byte 3 of the previous reply), 3 the index (from 1).
//   reply 0x76  2 status, 3 context, 4 1 in the last reply, 5-6 value A, 7-8 content length,
//               9 value B, 13 length 1, field 1, length 2 (1 byte), field 2, length 4 (2
//               bytes), field 4, the fragment length (2 bytes), the fragment.
//
// A refusal by the server (a nonzero status byte) is no failure: the operation answers 0 with
// the status. A failed exchange, or a reply that breaks the layout, answers its status.
#pragma once

#include "trav/certificate.h"
#include "trav/msgbase.h"

// Which certificate the server refused.
class CWtlsErrorInfo : public CCertificateErrorInfo {};

class CMsgWtls : public CCertificateChainMessages {
public:
    static constexpr WORD kResource = 0x27;

    explicit CMsgWtls(IDLogInterface* log) : CMsgBase(log), CCertificateChainMessages(log) {}

    // Stores `certificate` in as many requests as certificate_chain::WtlsFragments plans. A
    // type outside 1 to 4 (0x8004100C), or fields that leave no room in a request of 1000
    // bytes, are refused before anything is sent. `status` and `errorInfo` may be null.
    LONG MsgStoreCertificate(const CCertificate& certificate, BYTE* status, CWtlsErrorInfo* errorInfo);
    // Reads the certificate of `index` into `certificate` (emptied first: value C 1, no
    // field 3). A nonzero status hands out no content.
    LONG MsgReadCertificate(BYTE index, CCertificate* certificate, BYTE* status);

protected:
    void InitTravMsg(BYTE requestId, BYTE responseId) { InitRequest(kResource, requestId, responseId); }

private:
    // One reply of a read chain into `certificate`: 0, or RefuseReadReply's code.
    LONG TakeReadReply(CCertificate& certificate, CFragmentChain& chain);
};
