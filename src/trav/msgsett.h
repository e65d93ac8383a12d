// The settings server's messages (resource 0x7A): the value of one setting, read or written
// whole by its 8-bit id. The general user-interface settings service reads and writes the
// language settings through them.
//
//   read   0x02: 2 setting id, 3 zero               0x03: 3 status, 4- the value
//   write  0x04: 2 setting id, 3- the value         0x05: 3 status
//
// A status of 0 is success. The reply's data length says how long the value is.
#pragma once

#include <vector>

#include "trav/msgbase.h"

class CMsgSett : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x7A;
    // What one write request carries at most: the id, the message id, the UTID and the value.
    static constexpr std::size_t kMaxValueLength = kTravMaxRequestData - 3;

    explicit CMsgSett(IDLogInterface* log) : CMsgBase(log) {}

    // Hands out the setting's value and the server's status. A nonzero status fails with
    // 0x80042006 when `flag` is nonzero, else with the language item's 0x841F3600; no value
    // is handed out then. `value` is emptied first.
    LONG ReadValue(BYTE setting, WORD* length, std::vector<BYTE>* value, BYTE* status, int flag);
    // Writes the value; the server's status is handed back for the caller to judge.
    LONG WriteValue(BYTE setting, WORD length, const BYTE* value, BYTE* status);

protected:
    // Starts each request with an empty error state and a cleared data area.
    void InitTravMsg();
};
