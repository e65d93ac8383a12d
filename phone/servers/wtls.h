// The phone's WTLS certificate server (resource 0x27): the certificates stored with 0x6F and
// read with 0x75 in chains of fragments. A phone has it when its profile has the section.
// The layouts (data offsets: 0 the UTID, 1 the message id):
//
//   store 0x6F  2 context, 3 1 in the last request, 4-5 value A, 6-7 content length, 8 type
//               (1 to 4), 9-11 0, 12 length 1, field 1, length 2 (1 byte), field 2, length 3
//               (1 byte), value C, field 3, length 4 (2 bytes), field 4, the fragment length
//               (2 bytes), the fragment. Every request carries the four fields; only the last
//               one says their lengths, so the server keeps a chain's requests until its last.
//   reply 0x70  2 status, 3 the context of the next request.
//   read  0x75  2 context, 3 index (from 1).
//   reply 0x76  2 status, 3 context, 4 1 in the last reply, 5-6 value A, 7-8 content length, 9
//               type, 10-12 0, 13 length 1, field 1, length 2 (1 byte), field 2, length 4 (2
//               bytes), field 4, the fragment length (2 bytes), the fragment (at most 900
//               bytes); a refusal only bytes 2-4.
//
// Statuses (certificate_server.h): 0 done, 7 a request that breaks the layout or its chain, 8
// no certificate at the index, 13 a store of a certificate the server holds already.
#pragma once

#include <optional>
#include <vector>

#include "phone/profile.h"
#include "phone/servers/certificate_server.h"
#include "phone/servers/state_server.h"

namespace phone {

struct WtlsState {
    std::vector<PhoneCertificate> certificates;
    bool operator==(const WtlsState&) const = default;
};

class WtlsServer final : public StateServer<WtlsState> {
public:
    static constexpr BYTE kResource = 0x27;
    static constexpr BYTE kObjectId = 0x62;

    static constexpr BYTE kStore = 0x6F;
    static constexpr BYTE kStoreResp = 0x70;
    static constexpr BYTE kRead = 0x75;
    static constexpr BYTE kReadResp = 0x76;

    explicit WtlsServer(WtlsState state = {}) : StateServer({kResource, {0, 0}, false, kObjectId}, std::move(state)) {}

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame Store(const Frame& request);
    Frame Read(const Frame& request);

    // The requests of the store chain under way, and the context its next request carries.
    struct Storing {
        BYTE context = 0;
        std::vector<Frame> requests;
    };
    std::optional<Storing> m_storing;
    CertificateReads m_reads;
    ChainContext m_contexts;
};

// The section of the phone profile; a phone without it has no WTLS server:
//
//     <Wtls>
//       <Certificate .../> ...        the certificates in index order (certificate_server.h)
//     </Wtls>
struct WtlsSection final : SectionStateOf<WtlsSection> {
    static constexpr char kName[] = "Wtls";
    bool present = false;
    WtlsState state;
    bool operator==(const WtlsSection&) const = default;
};

}  // namespace phone
