#include "phone/isi.h"

namespace phone {

bool IsCommonMessage(std::span<const BYTE> frame, BYTE subMessageId)
{
    return ByteAt(frame, offset::kMessageId) == kCommonMessage && frame.size() > offset::kSubMessageId &&
           frame[offset::kSubMessageId] == subMessageId;
}

Frame Reply(std::span<const BYTE> request, BYTE messageId, std::span<const BYTE> body)
{
    Frame reply(kHeaderSize, 0);
    reply[offset::kResource] = ByteAt(request, offset::kResource);
    reply.push_back(ByteAt(request, offset::kTransactionId));
    reply.push_back(messageId);
    reply.insert(reply.end(), body.begin(), body.end());
    WriteLength(reply);
    return reply;
}

Frame ServiceNotIdentified(std::span<const BYTE> request)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    const BYTE subMessageId = messageId == kCommonMessage ? ByteAt(request, offset::kSubMessageId) : 0;
    const BYTE body[] = {common::kServiceNotIdentified, messageId, 0x00, subMessageId, 0x00, 0x00};
    return Reply(request, kCommonMessage, body);
}

Frame EntityNotReachable(std::span<const BYTE> request)
{
    const BYTE body[] = {common::kEntityNotReachable, ByteAt(request, offset::kMessageId), 0x00, 0x00, 0x00, 0x00};
    return Reply(request, kCommonMessage, body);
}

Frame ServiceNotAuthenticated(std::span<const BYTE> request)
{
    const BYTE body[] = {common::kServiceNotAuthenticated, ByteAt(request, offset::kMessageId)};
    return Reply(request, kCommonMessage, body);
}

Frame VersionResponse(std::span<const BYTE> request, IsiVersion version)
{
    const BYTE body[] = {common::kVersionResponse, version.major, version.minor, 0x00, 0x00, 0x00};
    return Reply(request, kCommonMessage, body);
}

}  // namespace phone
