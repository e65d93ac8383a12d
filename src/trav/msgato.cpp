#include "trav/msgato.h"

namespace {

constexpr BYTE kCommonMessage = 0xF0;
constexpr BYTE kNotIdentified = 0x01;

}  // namespace

bool TravInfoCmnMsgData12Check(const TravMessage* received, const TravMessage* expected)
{
    const CTravReader reply(*received);
    if (received->wResource != expected->wResource || reply.U8(travdata::kUtid) != expected->abyData[travdata::kUtid])
        return false;
    const auto id = reply.U8(travdata::kMessageId);
    return id == expected->abyData[travdata::kMessageId] ||
           (id == kCommonMessage && reply.U8(travdata::kFirstField) == kNotIdentified);
}
