#include "phone/servers/garbage.h"

#include "phone/isi.h"

namespace phone {

namespace {

constexpr std::size_t kNumberAt = 10;
constexpr std::size_t kBytesAt = 11;

Frame StatusReply(const Frame& request, BYTE messageId, BYTE status, std::span<const BYTE> bytes = {})
{
    Frame body = {ByteAt(request, kNumberAt), status};
    body.insert(body.end(), bytes.begin(), bytes.end());
    return Reply(request, messageId, body);
}

}  // namespace

Frame GarbageServer::Get(const Frame& request, std::optional<BYTE> forced)
{
    if (request.size() <= kNumberAt)
        return StatusReply(request, kGetResponse, kFailed);
    if (forced)
        return StatusReply(request, kGetResponse, *forced);
    const auto found = m_settings.find(request[kNumberAt]);
    if (found == m_settings.end())
        return StatusReply(request, kGetResponse, kFailed);
    if (found->first == kPresenceState)
        return StatusReply(request, kGetResponse, found->second.empty() ? kFailed : found->second.front());
    return StatusReply(request, kGetResponse, kOk, found->second);
}

Frame GarbageServer::Set(const Frame& request, std::optional<BYTE> forced)
{
    if (request.size() <= kNumberAt)
        return StatusReply(request, kSetResponse, kFailed);
    if (forced)
        return StatusReply(request, kSetResponse, *forced);
    m_settings[request[kNumberAt]].assign(request.begin() + kBytesAt, request.end());
    return StatusReply(request, kSetResponse, kOk);
}

}  // namespace phone
