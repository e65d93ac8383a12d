// The call servers' messages: the Vask3.5 call server (resource 0x01), the modem call server
// (resource 0xC9) and the Quiro call server (resource 0x01 too, with its own message ids).
// Data offsets below count from the UTID at 0 and the message id at 1; values big-endian.
//
// Vask3.5 (UTID 0 in every request; CMsgCallTest35 resets the shared counter to 0):
//   create   0x01: 2 n, 3- n UCS-2 characters, then the mode byte and 0
//                  -> pushed 0x03 CALL_CREATED (2 call id, 3 mode) or 0x04 CALL_TERMINATED
//                     (2 call id, 3 mode, 4 cause, 5 0)
//   answer   0x06: 2-5 0                     -> pushed 0x03 or 0x04
//   release  0x08: 2 call id, 3 cause, 4-5 0 -> 0x09 (2 call id, 3 cause), then a pushed 0x04
//   status   0x20: 2-3 0                     -> 0x21: 2 0, 3 sub-blocks (0 or 1), 4 id 0x03 or
//                                               0x0B, 5 its length 4, 6 mode, 7 status
//   set      0x77: 2 index, 3 n, 4- n characters -> 0x78: 2 index, 3 0
//   get      0x74: 2 index, 3-5 0            -> 0x75: 2 index, 3 n, 4- n characters
//   mode     0x80: 2 mode, 3-5 0             -> 0x81 accepted or 0x82 refused: 2 mode, 3 0
//   (to resource 0x10) 0x10: 2 0x01, 3 0x01  -> nothing
//
// Modem call server (UTID from the counter):
//   read     0x26: 2-3 0                     -> 0x27: 3 sub-blocks, from 4
//   modify   0x24: 2 operation (0 remove the removable numbers, 1 add), 3 sub-blocks, from 4
//                                            -> 0x25: 3 sub-blocks, a cause sub-block at 4
//   sub-blocks (byte 1 the length, head included): 0x14 a number (2 flags, 3-4 0, 5 link key,
//   6 0, 7 n, 8- n characters, zero filler to a multiple of 4 in a request); 0x1B (reply) and
//   0x4C (request) a category (2 link key, 3 category, 4-7 0); 0x08 skipped; the cause
//   sub-block (2 the kind in the high nibble, 3 the cause).
//
// Quiro (UTID 0):
//   write    0x63: 2 entries, then one GSM_CALL_EMERG_CODE_INFO sub-block each -> 0x64: 2 status
//   read     0x65                            -> 0x66: 2 entries n, then n sub-blocks from 3
//   GSM_CALL_EMERG_CODE_INFO: 0 0x07, 1 length (6 + the number's bytes), 2-4 the network code
//   (CEmergencyNumberEntry::GetPackedMccMnc, low byte first), 5 characters m, 6- m characters;
//   a write sends the terminator and counts it, a reply's next sub-block is 6 + 2 m further.
//
// Every field an operation reads must lie within the reply received, and every count, length
// and offset a reply carries is checked against its bytes; a reply that breaks its layout is
// refused with 0x80042003 (too short) or 0x80042006 (a sub-block of the wrong kind).
#pragma once

#include <vector>

#include "trav/emergencynumberentry.h"
#include "trav/msgbase.h"

class CMsgCallTest35 : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x01;
    static constexpr WORD kTestResource = 0x10;
    static constexpr BYTE kCallCreated = 0x03;
    static constexpr BYTE kCallTerminated = 0x04;
    // The longest number a create or an emergency-number set carries.
    static constexpr WORD kMaxCharacters = 125;

    explicit CMsgCallTest35(IDLogInterface* log) : CMsgBase(log) {}

    virtual LONG MsgCallStatusGet(WORD* statuses, WORD* count);
    virtual LONG MsgCallStatusAndModeGet(WORD* callIds, WORD* statuses, WORD* modes, WORD* count);
    virtual LONG MsgCallRelease(WORD callId, BYTE cause);
    virtual LONG MsgCallAnswer();
    virtual LONG MsgCallCreate(BYTE mode, const char16_t* number);
    virtual LONG MsgCallEmergencyNumberSet(const char* number, WORD length, BYTE index);
    // `length` receives the characters of the number, `index` (in and out) its index. The
    // buffer gets the low byte of each character and no terminator.
    virtual LONG MsgCallEmergencyNumberGet(BYTE* buffer, WORD capacity, WORD* length, WORD* index);
    virtual LONG MsgServerModeChange(BYTE mode, BYTE* accepted);
    virtual LONG SendMsg10ToResource10();
    // The second forms wait for the indication a first form's request brings; they send nothing.
    virtual LONG MsgCallCreate(WORD* callId, WORD* status);
    virtual LONG MsgCallAnswer(WORD* callId, WORD* status);
    virtual LONG MsgCallRelease(WORD* status);

    // The received frame answers the request when the resource and the UTID match and its
    // message id is one of the expected reply's data bytes 1 to 3.
    static bool CallResponseFilter(const TravMessage* received, const TravMessage* expected);

    // The high bytes of the create status for CALL_CREATED and CALL_TERMINATED.
    BYTE m_byCreatedStatus = 0;
    BYTE m_byTerminatedStatus = 1;

protected:
    // The request (its data from byte 1 on) and the expected reply ids on `resource`, with
    // UTID 0, after the frames already waiting were dropped.
    void InitTravMsg(std::initializer_list<BYTE> request, std::initializer_list<BYTE> replyIds, WORD resource = kResource);
    void FlushReceived();

private:
    LONG StatusGet(const char* operation, WORD* callIds, WORD* statuses, WORD* modes, WORD* count);
    // Waits for the indication of a second form (nothing sent).
    LONG WaitIndication(std::initializer_list<BYTE> replyIds, const char* travText);
    // 0 when the reply holds `length` bytes, else 0x80042003 with the operation's text.
    LONG RequireReply(const char* operation, std::size_t length);
};

class CMsgCallTest : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0xC9;
    static constexpr std::size_t kMaxEntries = 255;
    static constexpr BYTE kRemove = 0;
    static constexpr BYTE kAdd = 1;

    explicit CMsgCallTest(IDLogInterface* log) : CMsgBase(log) {}

    LONG MsgEmergencyCallNumberRead(CEmergencyNumberEntry* entries, LONG capacity, LONG* count);
    LONG MsgEmergencyCallNumberModify_ModemISA(const CEmergencyNumberEntry* entries, LONG count, BYTE operation,
                                               DWORD* cause);
    // Replaces the removable numbers by `entries`; the phone's own numbers stay. The add
    // request is built (and every entry checked) before the removable numbers are removed.
    LONG MsgEmergencyCallNumberWrite_ModemISA(const CEmergencyNumberEntry* entries, LONG count, DWORD* cause);
    LONG CountEmergencyNumbersToRemove(DWORD* count);
    LONG HandleCauseSB(const BYTE* subBlock, WORD* cause);

protected:
    void InitTravMsg(BYTE requestId, BYTE replyId);

private:
    // The add request's sub-blocks into the request record; a refusal leaves it unsent.
    LONG BuildAdd(const char* operation, const CEmergencyNumberEntry* entries, LONG count);
    LONG SendModify(const char* operation, DWORD* cause);
};

class CMsgQuiroCallServer : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x01;
    static constexpr BYTE kCodeInfo = 0x07;

    explicit CMsgQuiroCallServer(IDLogInterface* log) : CMsgBase(log) {}

    // `status` (may be null) receives the server's status byte.
    LONG MsgEmergencyCallNumberWrite(const CEmergencyNumberEntry* entries, LONG count, DWORD* status);
    // `count` (may be null) receives the entries read.
    LONG MsgEmergencyCallNumberRead(CEmergencyNumberEntry* entries, LONG capacity, LONG* count);

protected:
    void InitTravMsg(BYTE requestId, BYTE replyId);
};
