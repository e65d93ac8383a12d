// The presence state of the settings server (resource 0x7A), asked for with the read of its
// setting 0x2F, over the phonebook messages for the presence service:
//
//   0x02: 2 0x2F, 3 0          0x03: 3 the state; any other reply: 2 an error code
//
// Any reply from the server is taken (the resource alone is compared).
#pragma once

#include "trav/msgphonebook_new.h"

class CMsgGarbage : public virtual CMsgPhoneBook {
public:
    static constexpr WORD kGarbageResource = 0x7A;
    static constexpr BYTE kPresenceState = 0x2F;

    explicit CMsgGarbage(IDLogInterface* log) : CMsgBase(log), CMsgPhoneBook(log) {}

    // The state of a 0x03 reply goes to `state`, the error code of another reply to `error`;
    // both are a success. `unused` is not sent.
    LONG MsgGarbagePresenceStateQuery(DWORD unused, BYTE* state, BYTE* error);

protected:
    // Starts each request with an empty error state; the data area is not cleared.
    void InitTravMsg();
    // Sends and takes the first reply from the server.
    LONG MsgSecSrvIO();
};
