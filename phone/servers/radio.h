// The phone's radio server (resource 0x3E): the radio presets. Channel sets, each a name and
// a list of channel numbers (255 an empty slot), are read and uploaded whole; a channel
// (frequency, name, audio mode, index) is read by its number with its service-code and RDS
// records, and saved under its index with them.
//
//   channel read  0x05: 10 number, 11 a field          0x06: 10 filler, 11 block count, the
//                                                            channel block, its records
//   set read      0x0D: 10-11 fillers                  0x0E: 10 status, 11 count, set blocks
//   set upload    0x11: 10 filler, 11 count, sets      0x15: 10 status, 11 filler
//   channel save  0x23: 10-11 fields, 12-14 fillers,   0x15
//                       15 count, the channel blocks,
//                       then code records, then RDS records
//
// Blocks (offsets from the block's first byte; each padded to a multiple of 4):
//   channel 0: 1 length, 2 name units, 3 Field1, 4 audio mode, 5 Field3, 6 index, 7 Field5,
//              8-11 frequency, 12- the name
//   set     1: 1 filler, 2-3 length, 4 name units, 5 channel count, 6 Field1, 7 filler,
//              8- the name, padded, then the channel numbers, padded
//   RDS     3: 1 length (8), 2-3, 4-5, 6-7 its three fields
//   code    4: 1 filler, 2-3 length, 4 code units, 5 filler, 6- the code
//
// A save stores each channel block under its index, the k-th code and RDS record with the
// k-th channel; a channel saved without one has none. A number never saved reads as an
// empty slot (no name, frequency 0, stereo). A request that is too short, holds a block of
// another kind or a block that overruns its length or the frame, is answered with status 1
// and changes nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "phone/servers/state_server.h"

namespace phone {

struct RadioState {
    struct Rds {
        WORD field1 = 0;
        WORD field2 = 0x8000;
        WORD field3 = 0x8000;
        bool operator==(const Rds&) const = default;
    };
    struct Channel {
        BYTE field1 = 17;
        BYTE audioMode = 10;  // 10 stereo; any other value mono
        BYTE field3 = 0;
        BYTE index = 0;
        BYTE field5 = 0;
        std::int32_t frequency = 0;
        std::u16string name;
        std::optional<std::u16string> quorvaCode;
        std::optional<Rds> rds;
        bool operator==(const Channel&) const = default;
    };
    struct Set {
        BYTE field1 = 0;
        std::u16string name;
        std::vector<BYTE> channels;
        bool operator==(const Set&) const = default;
    };

    std::vector<Set> sets;
    std::map<BYTE, Channel> channels;  // by channel number
    bool operator==(const RadioState&) const = default;
};

// Two sets (the presets and what a scan found) and the channels they list, one with a
// service code, one with an RDS record, one in mono.
RadioState DemoRadioState();

class RadioServer final : public StateServer<RadioState> {
public:
    using StateType = RadioState;
    static constexpr const char* kSectionName = "Radio";
    static constexpr BYTE kResource = 0x3E;
    static constexpr BYTE kObjectId = 0x2A;
    static constexpr IsiVersion kDefaultVersion{6, 2};

    static constexpr BYTE kChannelRead = 0x05;
    static constexpr BYTE kChannelReadResp = 0x06;
    static constexpr BYTE kSetRead = 0x0D;
    static constexpr BYTE kSetReadResp = 0x0E;
    static constexpr BYTE kSetUpload = 0x11;
    static constexpr BYTE kOk = 0x15;
    static constexpr BYTE kChannelSave = 0x23;

    static constexpr BYTE kRefused = 1;
    static constexpr BYTE kEmptySlot = 0xFF;

    explicit RadioServer(RadioState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame ReadChannel(const Frame& request) const;
    Frame ReadSets(const Frame& request) const;
    Frame UploadSets(const Frame& request);
    Frame SaveChannels(const Frame& request);
};

// The server's section of the phone profile; without one, a radio without presets.
//
//     <Radio IsiVersion="6.2">
//       <Set Name="Presets" Field1="0">0 1 255 2</Set>      the channel numbers
//       <Channel Number="1" Name="Coast FM" Frequency="94200" AudioMode="9" Index="1"
//                Field1="17" Field3="0" Field5="2" Quorva="QX-94" Rds="0x1 0x8000 0x8000"/>
//     </Radio>
//
// Field1, Field3, Field5 and AudioMode may be left out (17, 0, 0, 10); Index defaults to the
// number; Quorva and Rds are there only when the channel has the record.
using RadioSection = ServerSection<RadioServer>;

}  // namespace phone
