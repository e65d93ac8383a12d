// The phone's contact-service server (resource 0xCF): one service-address entry, a number and
// a name, and from ISI version 3.0 on a contact id and a rank. The layout of its messages
// follows its version; it answers the version query.
//
//   below 3.0  read  0x0D: 10-11 fillers          0x0E: 10 status, 11 number length,
//                                                       12-55 number, 56- name
//              write 0x0B: 10 filler, 11 number length, 12-55 number, 56- name
//                                                 0x0C: 10 filler, 11 status
//   from 3.0   read  0x0D                         0x0E: 10 contact id, 11 rank, 12 status,
//                                                       13 number length, 14-57 number, 58- name
//              write 0x0B: 10 contact id, 11 rank, 12 filler, 13 number length, 14-57 number,
//                          58- name               0x0C
//
// The number is a fixed field of 22 UCS-2 units ending in a zero unit (at most 21
// characters); the name ends in a zero unit and the message is padded to a multiple of 4.
// A write whose number has no zero unit in its field, or whose name none before the frame
// ends, is answered with status 1 and changes nothing.
#pragma once

#include <string>

#include "phone/servers/state_server.h"

namespace phone {

struct ZenqState {
    std::u16string number;
    std::u16string name;
    BYTE contactId = 0;  // from 3.0
    BYTE rank = 0;       // from 3.0
    bool operator==(const ZenqState&) const = default;
};

class ZenqServer final : public StateServer<ZenqState> {
public:
    using StateType = ZenqState;
    static constexpr const char* kSectionName = "ContactService";
    static constexpr BYTE kResource = 0xCF;
    static constexpr BYTE kObjectId = 0x3C;
    static constexpr IsiVersion kDefaultVersion{3, 1};
    // From this version on the entry has its contact id and rank.
    static constexpr IsiVersion kRankedVersion{3, 0};

    static constexpr BYTE kWrite = 0x0B;
    static constexpr BYTE kWriteResp = 0x0C;
    static constexpr BYTE kRead = 0x0D;
    static constexpr BYTE kReadResp = 0x0E;

    static constexpr BYTE kRefused = 1;
    static constexpr std::size_t kNumberUnits = 22;

    explicit ZenqServer(ZenqState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, true, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    bool Ranked() const;
    Frame Read(const Frame& request) const;
    Frame Write(const Frame& request);
};

// The server's section of the phone profile; without one, an empty entry at version 3.1.
//
//     <ContactService IsiVersion="2.0" Number="+358401234" Name="Zenq" ContactId="7" Rank="2"/>
using ZenqSection = ServerSection<ZenqServer>;

}  // namespace phone
