// The permanent-memory server's messages (resource 0x23): records addressed by a 16-bit
// group and a 16-bit record number, read in chunks of at most 1024 bytes, written in one
// message, sized, and a group's reservation asked for.
//
// Each operation reports three outcomes: a failed exchange or a bad argument as a negative
// result; a refusal by the server as 0 with its nonzero status byte; success as 0 and 0.
#pragma once

#include "trav/msgbase.h"
#include "trav/testparameters.h"

class CMsgPM : public CTestParameters, public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x23;
    static constexpr DWORD kReadChunk = 0x400;
    // What one write request carries at most: 12 bytes of header and the content must fit.
    static constexpr DWORD kMaxWriteLength = kTravMaxRequestData - 12;
    // A size reply without a sub-block answers this status.
    static constexpr BYTE kNoSubBlock = 20;

    explicit CMsgPM(IDLogInterface* log);

    LONG RecordRead(WORD group, WORD record, DWORD offset, DWORD length, BYTE* buffer, BYTE* status);
    LONG RecordWrite(WORD group, WORD record, DWORD length, const BYTE* data, BYTE* status);
    LONG RecordSizeQuery(WORD group, WORD record, DWORD* size, BYTE* status);
    LONG MsgPmGrpReservationQuery(WORD group, DWORD* size, BYTE* status);

protected:
    void InitTravMsg(BYTE requestId, BYTE responseId);

private:
    LONG SizeQuery(const char* name, BYTE requestId, const WORD* record, WORD group, DWORD* size, BYTE* status);
};

// The same messages under the name the voice and phonebook services use.
class CMsgVoice : public CMsgPM {
public:
    explicit CMsgVoice(IDLogInterface* log) : CMsgBase(log), CMsgPM(log) {}
};
