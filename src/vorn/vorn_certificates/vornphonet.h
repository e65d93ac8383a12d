// The name query of the certificates item: whether the phone registers a server, through the
// PhoNet name service.
#pragma once

#include "trav/msgphonet.h"

class CVornPhoNet : public CMsgPhoNet {
public:
    explicit CVornPhoNet(IDLogInterface* log) : CMsgBase(log), CMsgPhoNet(log) {}

    // The number of registered names that equal `name` under `mask`.
    LONG VornQueryName(DWORD name, DWORD mask, WORD* count)
    {
        if (!count)
            return Refuse(E_POINTER, "VornQueryName: null pointer");
        if (const LONG result = MsgQueryName(name, mask, count); result != 0) {
            AppendError("VornQueryName: Name query failed.");
            return result;
        }
        return 0;
    }
};
