// The phone's messaging server (resource 0x66), as far as its two shortcut lists go: the
// MMS shortcuts (preprogrammed MMS destination addresses) and the MMS postcard shortcuts
// (postcard service addresses), each entry an address and a title. Its generation follows
// its ISI version; it answers the version query unless its state says it does not know it.
//
//   below 12   read  0x13: 10 filler, 11 block count, blocks      0x14: 10 filler, 11 count, blocks
//              write 0x11: likewise                               0x12: likewise
//              blocks: 0 id (7 shortcut, 9 postcard), 1 length, 2 field, 3 filler, 4- address
//              and title, UCS-2 each ended by a zero unit, zeros to a multiple of 4. A read
//              names the lists it asks for with one block each (other ids are passed over);
//              the answer holds their entries with field 0. A write replaces the lists it
//              carries and answers the stored entries, field 0 for each, or, refused, the
//              entries it was given with field 1.
//   from 12    read  0x53: below 15.0 10-11 the list selector; from 15.0 10-11 filler,
//                    12-15 the selector (0x0200 shortcuts, 0x0400 postcards)
//                                                                 0x54: 10 status, 11 count, blocks
//              write 0x51: 10 filler, 11 count, blocks            0x52: 10 status, 11 filler
//              blocks: 0-1 id (0x41 shortcut, 0x42 postcard), 2-3 length, 4 field (1 in
//              an answer), 5-7 filler, 8- the texts as above. Status 1 is success, 2 a
//              refused request (a selector, layout or entry the server does not take).
//
// Each list holds at most kMaxEntries entries, titles of at most 40 and addresses of at most
// 60 characters; a write beyond them is refused and changes nothing. Requests of the other
// generation are not identified.
#pragma once

#include <string>
#include <vector>

#include "phone/servers/state_server.h"

namespace phone {

struct MessagingEntry {
    std::u16string title;
    std::u16string address;
    bool operator==(const MessagingEntry&) const = default;
};

struct MessagingState {
    std::vector<MessagingEntry> shortcuts;
    std::vector<MessagingEntry> postcards;
    bool knowsVersionQuery = true;  // false: the version query is not identified
    bool operator==(const MessagingState&) const = default;
};

class MessagingServer final : public StateServer<MessagingState> {
public:
    using StateType = MessagingState;
    static constexpr const char* kSectionName = "Messaging";
    static constexpr BYTE kResource = 0x66;
    static constexpr BYTE kObjectId = 0x45;
    static constexpr IsiVersion kDefaultVersion{15, 1};
    static constexpr BYTE kFirstNewerMajor = 12;  // the shortcut messages from 12.0 on
    static constexpr BYTE kLongReadMajor = 15;    // the read's 32-bit selector from 15.0 on

    static constexpr BYTE kWriteSettings = 0x11;
    static constexpr BYTE kWriteSettingsResp = 0x12;
    static constexpr BYTE kReadSettings = 0x13;
    static constexpr BYTE kReadSettingsResp = 0x14;
    static constexpr BYTE kSetShortcut = 0x51;
    static constexpr BYTE kSetShortcutResp = 0x52;
    static constexpr BYTE kGetShortcut = 0x53;
    static constexpr BYTE kGetShortcutResp = 0x54;

    static constexpr BYTE kShortcutBlock = 0x07;
    static constexpr BYTE kPostcardBlock = 0x09;
    static constexpr WORD kShortcutSubBlock = 0x41;
    static constexpr WORD kPostcardSubBlock = 0x42;
    static constexpr DWORD kShortcutSelector = 0x0200;
    static constexpr DWORD kPostcardSelector = 0x0400;

    static constexpr BYTE kOk = 1;
    static constexpr BYTE kRefused = 2;

    static constexpr std::size_t kMaxEntries = 4;
    static constexpr std::size_t kMaxTitle = 40;
    static constexpr std::size_t kMaxAddress = 60;

    explicit MessagingServer(MessagingState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, state.knowsVersionQuery, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    bool Newer() const { return Version().major >= kFirstNewerMajor; }
    Frame ReadSettings(const Frame& request) const;
    Frame WriteSettings(const Frame& request);
    Frame GetShortcut(const Frame& request) const;
    Frame SetShortcut(const Frame& request);
};

// Whether a list of entries is one the server holds (kMaxEntries, the lengths of the texts).
bool FitsMessagingList(const std::vector<MessagingEntry>& entries);

// The server's section of the phone profile; without one, both lists empty at version 15.1.
//
//     <Messaging IsiVersion="11.0" VersionQuery="no">
//       <Shortcut Title="Operator MMS" Address="+358401111"/> ...
//       <Postcard Title="Postcards" Address="+358402222"/>
//     </Messaging>
using MessagingSection = ServerSection<MessagingServer>;

}  // namespace phone
