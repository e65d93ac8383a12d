// The phone's call server (resource 0x01), in both generations it has been: the Vask3.5
// call server (calls, their statuses, emergency numbers by index, the server mode) and the
// Quiro call server (the emergency-number list with a network code per number). Their
// message ids do not meet, so one server answers both. Its messages are TRAV messages: data
// byte 0 (frame byte 8) the UTID, byte 1 the message id; offsets below are data offsets.
//
// Vask3.5:
//   create  0x01: 2 n, 3- n UCS-2 characters, the mode, 0  -> pushed 0x03 CALL_CREATED (2 call
//                 id, 3 mode); with a call going on already, or no number, 0x04
//                 CALL_TERMINATED (2 call id, 3 mode, 4 cause, 5 0)
//   answer  0x06                                  -> pushed 0x03 for a ringing call, else 0x04
//   release 0x08: 2 call id, 3 cause              -> 0x09 (2 call id, 3 cause); for the call
//                                                    going on a pushed 0x04 with that cause
//   status  0x20                                  -> 0x21: 2 0, 3 sub-blocks, then for a call
//                                                    4 0x03, 5 length 4, 6 mode, 7 status
//   set     0x77: 2 index, 3 n, 4- n characters (the low byte of each is the number's)
//                                                 -> 0x78: 2 index, 3 0 (n 0 empties the index)
//   get     0x74: 2 index                         -> 0x75: 2 index, 3 n, 4- n characters
//   mode    0x80: 2 mode (0 or 1)                 -> 0x81 (2 mode, 3 0); another mode 0x82
// Quiro:
//   write   0x63: 2 count, then GSM_CALL_EMERG_CODE_INFO sub-blocks -> 0x64: 2 status (1 done,
//                 2 a request that breaks the layout, which changes nothing); the list
//                 becomes the numbers written
//   read    0x65                                  -> 0x66: 2 count, the sub-blocks from 3
//   GSM_CALL_EMERG_CODE_INFO: 0 0x07, 1 length (6 + 2 m), 2-4 the network code in the layout
//   of 3GPP TS 24.008 (MCC digit 2 | digit 1, MNC digit 3 | MCC digit 3, MNC digit 2 | digit 1,
//   0xF for a missing digit), 5 m, 6- m UCS-2 characters. A written number may end in a 0
//   character, which is not the number's; a reply carries none.
//
// Resource 0x10 (CallTestServer) takes the call test's one request and answers nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "phone/servers/state_server.h"

namespace phone {

struct CallState {
    struct CodedNumber {
        std::u16string number;
        std::string mcc;  // the digits; empty: unset
        std::string mnc;
        bool operator==(const CodedNumber&) const = default;
    };
    std::vector<CodedNumber> codedNumbers;      // the Quiro list
    std::map<int, std::string> indexedNumbers;  // the Vask3.5 numbers by index
    bool operator==(const CallState&) const = default;
};

class CallServer final : public StateServer<CallState> {
public:
    using StateType = CallState;
    static constexpr const char* kSectionName = "Call";
    static constexpr BYTE kResource = 0x01;
    static constexpr BYTE kObjectId = 0x3A;
    static constexpr IsiVersion kDefaultVersion{0, 0};

    static constexpr BYTE kCreate = 0x01;
    static constexpr BYTE kCreated = 0x03;
    static constexpr BYTE kTerminated = 0x04;
    static constexpr BYTE kAnswer = 0x06;
    static constexpr BYTE kRelease = 0x08;
    static constexpr BYTE kReleaseResp = 0x09;
    static constexpr BYTE kStatus = 0x20;
    static constexpr BYTE kStatusResp = 0x21;
    static constexpr BYTE kNumberGet = 0x74;
    static constexpr BYTE kNumberGetResp = 0x75;
    static constexpr BYTE kNumberSet = 0x77;
    static constexpr BYTE kNumberSetResp = 0x78;
    static constexpr BYTE kModeChange = 0x80;
    static constexpr BYTE kModeAccepted = 0x81;
    static constexpr BYTE kModeRefused = 0x82;
    static constexpr BYTE kCodedWrite = 0x63;
    static constexpr BYTE kCodedWriteResp = 0x64;
    static constexpr BYTE kCodedRead = 0x65;
    static constexpr BYTE kCodedReadResp = 0x66;

    static constexpr BYTE kCodedDone = 1;
    static constexpr BYTE kCodedBadRequest = 2;
    // Call statuses of the status reply.
    static constexpr BYTE kRinging = 2;
    static constexpr BYTE kActive = 5;
    static constexpr BYTE kCauseBusy = 0x11;
    static constexpr BYTE kCauseNoCall = 0x10;

    explicit CallServer(CallState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

    // An incoming call that rings until it is answered or released.
    void Ring(BYTE mode);

private:
    struct Call {
        BYTE id = 1;
        BYTE mode = 0;
        BYTE status = kActive;
    };

    std::vector<Frame> Create(const Frame& request);
    std::vector<Frame> Answer(const Frame& request);
    std::vector<Frame> Release(const Frame& request);
    Frame Status(const Frame& request) const;
    Frame NumberSet(const Frame& request);
    Frame NumberGet(const Frame& request) const;
    Frame CodedWrite(const Frame& request);
    Frame CodedRead(const Frame& request) const;

    std::optional<Call> m_call;
    BYTE m_mode = 0;
};

// The section of the phone profile:
//
//     <Call>
//       <CodedNumber Mcc="244" Mnc="91">112</CodedNumber> ...    the Quiro list, in order
//       <IndexedNumber Index="1">112</IndexedNumber> ...         the Vask3.5 numbers
//     </Call>
using CallSection = ServerSection<CallServer>;

class CallTestServer final : public Server {
public:
    static constexpr BYTE kResource = 0x10;
    static constexpr BYTE kObjectId = 0x3C;

    CallTestServer() : Server({kResource, {0, 0}, false, kObjectId}) {}
    std::vector<Frame> Handle(const Frame& request) override;

    // The requests it took.
    std::size_t Taken() const { return m_taken; }

private:
    std::size_t m_taken = 0;
};

}  // namespace phone
