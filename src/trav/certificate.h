// The certificates as the WIM (0x71) and WTLS (0x27) certificate servers move them: numbers
// and length-prefixed byte strings that nothing on the host side interprets, and the content,
// which travels in a chain of fragments. Each field's length is the size of its bytes.
//
// A store sends one request per fragment, a read gathers one fragment per reply; what both
// servers share of that is here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/types.h"
#include "trav/errbase.h"
#include "trav/msgbase.h"

// One WIM certificate. Fields 6 and 7 and value C belong to the second form only (server
// version 6.0 on).
struct CCertificate2 {
    WORD valueA = 0;
    BYTE valueB = 0;  // the certificate type
    std::vector<BYTE> field1, field2, field3, field4;
    std::vector<BYTE> content;
    std::vector<BYTE> field6, field7;
    BYTE valueC = 0;

    bool operator==(const CCertificate2&) const = default;
};

// One WTLS certificate (value B, the type, is 1 to 4). The read gives value C 1 and no field 3.
struct CCertificate {
    WORD valueA = 0;
    BYTE valueB = 0;
    std::vector<BYTE> field1, field2;
    BYTE valueC = 1;
    std::vector<BYTE> field3;
    std::vector<BYTE> field4;  // a 16-bit length
    std::vector<BYTE> content;

    bool operator==(const CCertificate&) const = default;
};

namespace certificate_chain {

// The most data bytes a store request carries when the whole certificate fits, and the
// largest fragment of a longer one.
constexpr std::size_t kWholeRequest = 1000;
constexpr std::size_t kLargestFragment = 900;
// The WTLS store's fragment while the content is longer than this.
constexpr std::size_t kWtlsShortContent = 980;
// The WIM messages hold fields 1, 2, 3 and 6 in slots of this size.
constexpr std::size_t kWimSlot = 20;
// The bytes of a WTLS store request besides its four fields and the fragment.
constexpr std::size_t kWtlsNumbers = 20;

// The WIM store's next fragment: all that is left when the request of `headerSize` bytes
// holds it within kWholeRequest (the last request), else what is left of kWholeRequest, at
// most kLargestFragment. `headerSize` stays below kWholeRequest for any field lengths.
struct Fragment {
    std::size_t size = 0;
    bool last = false;
};
Fragment NextWimFragment(std::size_t headerSize, std::size_t left);

// The WTLS store's fragments of a certificate whose four fields take `fields` bytes, in
// order; the last request carries the real field lengths. None when the fields and the
// numbers exceed kWholeRequest: no request could carry them with the rest of the content.
// A certificate of exactly kWholeRequest bytes goes in one request.
std::vector<Fragment> WtlsFragments(std::size_t fields, std::size_t contentLength);

}  // namespace certificate_chain

// The content a chain of read replies gathers. A chain ends only with the reply that says
// it is the last; every other reply must bring content, and the whole never grows past what
// the 16-bit content length can state, so that no phone keeps a read going forever.
class CFragmentChain {
public:
    // False, taking nothing, for a fragment the chain cannot take.
    bool Take(std::span<const BYTE> fragment, bool last);
    // Whether the gathered bytes are `contentLength` bytes.
    bool Complete(std::size_t contentLength) const { return m_content.size() == contentLength; }
    std::vector<BYTE> Release() { return std::move(m_content); }

private:
    std::vector<BYTE> m_content;
};

// How a certificate read refuses a reply that breaks the chain, by its code: TooShortBuffer
// a reply cut short, NoMessage a field longer than its slot, VornStatus::NotFound fragments
// that do not make the content. Sets the code and the text; answers the code.
LONG RefuseReadReply(CErrBase& holder, LONG code);

// Which certificate a server refused: its content length and value B.
class CCertificateErrorInfo {
public:
    virtual ~CCertificateErrorInfo() = default;
    WORD m_wFragmentLength = 0;
    BYTE m_byType = 0;
};

// What the WIM and WTLS message classes share: the request record made ready and the
// exchange of one request of a chain.
class CCertificateChainMessages : public virtual CMsgBase {
protected:
    explicit CCertificateChainMessages(IDLogInterface* log) : CMsgBase(log) {}

    // Clears the request record, sets the common header to `resource`, the UTID in both
    // records and the message ids.
    void InitRequest(WORD resource, BYTE requestId, BYTE responseId);
    // Exchanges the store request built: the reply's status (byte 2) and the context of the
    // next request (byte 3). A failed exchange has its status as the code and a piece appended.
    LONG ExchangeStoreRequest(BYTE& server, BYTE& nextContext);
    // Exchanges the read request built; a failed exchange appends `failure` (one %X, the status).
    LONG ExchangeReadRequest(const char* failure);

    // Where a server's read reply holds its status, its last-reply flag, the content length and
    // the context of the next request; and the pieces a failed exchange appends.
    struct ReadLayout {
        WORD resource;
        BYTE requestId;
        BYTE responseId;
        std::size_t status;
        std::size_t last;
        std::size_t contentLength;
        std::size_t nextContext;
        const char* firstFailure;
        const char* laterFailure;
    };
    // Reads the certificate of `index` in a chain of requests (data bytes 2 the context, 3 the
    // index). `take`(certificate, chain) takes one reply of status 0 and answers 0 or
    // RefuseReadReply's code. A nonzero status hands out no certificate; so does any failure.
    template <class Certificate, class Take>
    LONG ReadChain(const ReadLayout& layout, BYTE index, Certificate& certificate, BYTE& status, Take take);
};

template <class Certificate, class Take>
LONG CCertificateChainMessages::ReadChain(const ReadLayout& layout, BYTE index, Certificate& certificate, BYTE& status, Take take)
{
    certificate = {};
    const auto drop = [&](LONG code) {
        certificate = {};
        return code;
    };
    CFragmentChain chain;
    BYTE context = 0;
    for (bool first = true;; first = false) {
        InitRequest(layout.resource, layout.requestId, layout.responseId);
        CTravWriter(*m_pSendTravMsg).U8(context).U8(index);
        m_pSendTravMsg->wDataLength = 4;
        if (const LONG failed = ExchangeReadRequest(first ? layout.firstFailure : layout.laterFailure); failed != 0)
            return drop(failed);
        const CTravReader reply(*m_pResponseTravMsg);
        const auto server = reply.U8(layout.status);
        if (server && *server != 0) {
            status = *server;
            return drop(TRAV_OK);
        }
        if (const LONG broken = server ? take(certificate, chain) : TravStatus::TooShortBuffer; broken != 0)
            return drop(RefuseReadReply(*this, broken));
        if (reply.U8(layout.last) == 1) {
            if (!chain.Complete(*reply.U16(layout.contentLength)))
                return drop(RefuseReadReply(*this, VornStatus::NotFound));
            certificate.content = chain.Release();
            return TRAV_OK;
        }
        context = *reply.U8(layout.nextContext);
    }
}
