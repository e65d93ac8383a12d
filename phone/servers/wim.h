// The phone's WIM certificate server (resource 0x71): the certificates stored with 0x1A and
// read with 0x1C in chains of fragments, counted with 0x4D (from version 6.2 on), and the
// version query (the router's). The layouts (data offsets: 0 the UTID, 1 the message id):
//
//   store 0x1A  2 context, 3 1 in the last request, 4-5 value A, 6-7 content length, 8-9
//               fragment length, 10 type, 11/12-31 field 1, 32/33-52 field 2, 53/54-73 field 3
//               (a length byte and a 20-byte slot each); below 6.0: 74 length 4, 75 field 4,
//               the fragment; from 6.0: 74/75-94 field 6, 95 length 4, 96 length 7, 97 value C,
//               98 field 4, the fragment, field 7.
//   reply 0x1B  2 status, 3 the context of the next request.
//   read  0x1C  2 context, 3 index (from 1).
//   reply 0x1D  2 context, 3 1 in the last reply, 4-73 as in the store; below 6.0: 74 length
//               4, 75 status, 76 field 4, the fragment; from 6.0: 74-94 as in the store, 95
//               length 4, 96 status, 97 length 7, 98 value C, 99 field 4, the fragment, field 7.
//               A reply carries at most 900 content bytes; a refusal the layout with zeros.
//   count 0x4D  32 data bytes; reply 0x4E 2 status, 3 the number of certificates (at most 255).
//
// Statuses (certificate_server.h): 0 done, 7 a request that breaks the layout or its chain, 8
// no certificate at the index, 13 a store of a certificate the server holds already.
#pragma once

#include <vector>

#include "phone/servers/certificate_server.h"
#include "phone/servers/state_server.h"

namespace phone {

struct WimState {
    std::vector<PhoneCertificate> certificates;
    bool operator==(const WimState&) const = default;
};

class WimServer final : public StateServer<WimState> {
public:
    using StateType = WimState;
    static constexpr const char* kSectionName = "Wim";
    static constexpr BYTE kResource = 0x71;
    static constexpr BYTE kObjectId = 0x61;
    static constexpr IsiVersion kDefaultVersion{6, 2};
    static constexpr IsiVersion kSecondFormVersion{6, 0};
    static constexpr IsiVersion kCountVersion{6, 2};

    static constexpr BYTE kStore = 0x1A;
    static constexpr BYTE kStoreResp = 0x1B;
    static constexpr BYTE kRead = 0x1C;
    static constexpr BYTE kReadResp = 0x1D;
    static constexpr BYTE kCount = 0x4D;
    static constexpr BYTE kCountResp = 0x4E;
    static constexpr std::size_t kSlot = 20;

    explicit WimServer(WimState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, true, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    bool SecondForm() const;
    Frame Store(const Frame& request);
    Frame Read(const Frame& request);
    Frame Count(const Frame& request) const;
    Frame ReadReply(const Frame& request, const CertificateReads::Step& step) const;

    // The store chain under way: its certificate so far, and the context its next request carries.
    struct Storing {
        BYTE context = 0;
        PhoneCertificate certificate;
        std::size_t contentLength = 0;
    };
    std::optional<Storing> m_storing;
    CertificateReads m_reads;
    ChainContext m_contexts;
};

// The server's section of the phone profile; its ISI version a setting (6.2 when not given):
//
//     <Wim IsiVersion="6.0">
//       <Certificate .../> ...        the certificates in index order (certificate_server.h)
//     </Wim>
using WimSection = ServerSection<WimServer>;

}  // namespace phone
