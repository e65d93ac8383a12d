// Whether a phone server is registered with the phone's PhoNet name service (resource
// 0xDB): the raw ISI name query that the items' base sends on its default stream
// (CDataItemBase::IsPhoneServerPresent).
//
//   query  byte 3 0xDB, 9 0x01, 10-11 0, 12-15 the name (the server's resource, 32 bits),
//          16-19 the mask 0xFFFFFFFF
//   reply  at least 16 bytes; the server is there when bytes 10-11 (the matches) are 1,
//          bytes 12-13 (the entries listed) are 1 and bytes 16-19 hold the name asked for
#pragma once

#include "comm/stream.h"
#include "platform/unknown.h"

struct IDLogInterface;

inline constexpr BYTE kNameServiceResource = 0xDB;

// Asks over `stream` whether `name` is registered; `present` false first. A null connection
// or stream gives E_POINTER, a reply under 16 bytes E_FAIL; a failed exchange is raised with
// its HRESULT. S_OK once the query was answered, whatever the answer.
HRESULT AskNameService(IUnknown* connection, Qel::Communication::CStream* stream, DWORD name, bool& present,
                       IDLogInterface* log);
