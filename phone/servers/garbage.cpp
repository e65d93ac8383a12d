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

std::vector<Frame> GarbageServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kGetRequest:
        return {Get(request)};
    case kSetRequest:
        return {Set(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame GarbageServer::Get(const Frame& request)
{
    std::lock_guard lock(m_mutex);
    if (request.size() <= kNumberAt)
        return StatusReply(request, kGetResponse, kFailed);
    if (const auto status = m_forced.For(kGetRequest))
        return StatusReply(request, kGetResponse, *status);
    const auto found = m_settings.find(request[kNumberAt]);
    if (found == m_settings.end())
        return StatusReply(request, kGetResponse, kFailed);
    return StatusReply(request, kGetResponse, kOk, found->second);
}

Frame GarbageServer::Set(const Frame& request)
{
    std::lock_guard lock(m_mutex);
    if (request.size() <= kNumberAt)
        return StatusReply(request, kSetResponse, kFailed);
    if (const auto status = m_forced.For(kSetRequest))
        return StatusReply(request, kSetResponse, *status);
    m_settings[request[kNumberAt]].assign(request.begin() + kBytesAt, request.end());
    return StatusReply(request, kSetResponse, kOk);
}

}  // namespace phone
