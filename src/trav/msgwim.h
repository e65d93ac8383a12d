// The WIM certificate server's messages (resource 0x71): store and read one certificate in a
// chain of fragments, the number of certificates, and the server's ISI version. Data offsets
// count from the UTID (0) and the message id (1); numbers are big-endian.
//
//   store 0x1A  2 context (0, then byte 3 of the previous reply), 3 1 in the last request,
//               4-5 value A, 6-7 content length, 8-9 fragment length, 10 value B, 11/12-31
//               length 1 and field 1, 32/33-52 field 2, 53/54-73 field 3 (20-byte slots);
//               first form:  74 length 4, 75 field 4, then the fragment;
//               second form: 74/75-94 field 6, 95 length 4, 96 length 7, 97 value C, 98 field
//               4, then the fragment, then field 7.
//   reply 0x1B  2 status (0: taken), 3 the context of the next request.
//   read  0x1C  2 context (0, then byte 2 of the previous reply), 3 the index (from 1).
//   reply 0x1D  2 context, 3 1 in the last reply, 4-73 as in the store; first form: 74
//               length 4, 75 status, 76 field 4, then the fragment; second form: 74-94 as in
//               the store, 95 length 4, 96 status, 97 length 7, 98 value C, 99 field 4, then
//               the fragment, then field 7. Field 4 takes the last nonzero length 4 of the chain.
//   count 0x4D  fixed bytes (see the source); reply 0x4E 2 status, 3 the count.
//   version     0xF0 0x12 0x00; reply 0xF0 0x13, 3 major, 4 minor (0xF0 0x14: not reachable).
//
// A refusal by the server (a nonzero status byte) is no failure: the operation answers 0 with
// the status. A failed exchange, or a reply that breaks the layout, answers its status.
#pragma once

#include "trav/certificate.h"
#include "trav/msgbase.h"

// Which certificate the server refused.
class CWimErrorInfo : public CCertificateErrorInfo {};

// The form of the store and read messages: the first below server version 6.0, the second
// (with fields 6 and 7 and value C) from 6.0 on.
enum class WimForm { First, Second };

// The version reply's filter: the resource and data byte 1 as expected, and data byte 2 that
// of either answer the expected record holds (bytes 2 and 3). The UTID is not compared.
bool WimVersionReplyCheck(const TravMessage* received, const TravMessage* expected);

class CMsgWim : public CCertificateChainMessages {
public:
    static constexpr WORD kResource = 0x71;

    explicit CMsgWim(IDLogInterface* log) : CMsgBase(log), CCertificateChainMessages(log) {}

    // Stores `certificate` in as many requests as its content needs. A field 1, 2, 3 or 6
    // longer than its 20-byte slot is refused before anything is sent. A refusal fills
    // `errorInfo`.
    LONG MsgStoreCertificate(const CCertificate2& certificate, WimForm form, BYTE* status, CWimErrorInfo* errorInfo);
    // Reads the certificate of `index` into `certificate` (emptied first). A nonzero status
    // hands out no content.
    LONG MsgReadCertificate(BYTE index, WimForm form, CCertificate2* certificate, BYTE* status);
    // The first eight data bytes of the version reply; bytes 3 and 4 the major and minor.
    LONG MsgGetServerISIVersion(BYTE reply[8]);
    LONG MsgGetCountOfCertificates(BYTE* serverStatus, DWORD* count);

protected:
    void InitTravMsg(BYTE requestId, BYTE responseId) { InitRequest(kResource, requestId, responseId); }

private:
    // One reply of a read chain into `certificate`: 0, or the code of what breaks the layout
    // (RefuseReadReply's codes).
    LONG TakeReadReply(WimForm form, CCertificate2& certificate, CFragmentChain& chain);
};
