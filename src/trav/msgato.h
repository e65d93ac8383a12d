// The reply filter of the info server's exchanges, and the message class that brings it.
//
// The info server answers a request it does not know with the common reply 0xF0/0x01; that
// reply ends the wait like the reply expected, so that an exchange with a server that lacks
// a message ends at once instead of at its time-out.
#pragma once

#include "trav/msgbase.h"

// The resource and data byte 0 (UTID), and either data byte 1 (the message id) or the
// common reply 0xF0/0x01 in data bytes 1 and 2.
bool TravInfoCmnMsgData12Check(const TravMessage* received, const TravMessage* expected);

class CMsgAto : public virtual CMsgBase {
public:
    explicit CMsgAto(IDLogInterface* log) : CMsgBase(log) {}
};
