// The PhoNet name service (resource 0xDB): whether a name is registered.
//
//   request 0x01: data bytes 2-3 zero, 4-7 the name, 8-11 the mask (data length 12)
//   reply   0x02: data bytes 2-3 the number of registered names that match
#pragma once

#include "trav/msgbase.h"

class CMsgPhoNet : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0xDB;

    explicit CMsgPhoNet(IDLogInterface* log) : CMsgBase(log) {}

    // `result` receives the reply's 16-bit value. A failed exchange sets its status as the
    // code and returns it; a reply without the value gives 0x80042003.
    LONG MsgQueryName(DWORD name, DWORD mask, WORD* result);

protected:
    void InitTravMsg();
};
