#include "phone/phone.h"

#include <algorithm>

#include "platform/clock.h"

namespace phone {

namespace {

// Turns a server's reply into the reply to `request` on the wire, from the resource the
// server answers from.
void Address(const Frame& request, const Server* server, Frame& reply)
{
    if (reply.size() < kHeaderSize)
        reply.resize(kHeaderSize);
    reply[offset::kMedia] = request[offset::kMedia];
    reply[offset::kReceiverDevice] = request[offset::kSenderDevice];
    reply[offset::kSenderDevice] = request[offset::kReceiverDevice];
    reply[offset::kResource] = server ? server->ReplyResource() : request[offset::kResource];
    reply[offset::kReceiverObject] = request[offset::kSenderObject];
    reply[offset::kSenderObject] = server ? server->ObjectId() : 0;
    if (reply.size() > offset::kTransactionId)
        reply[offset::kTransactionId] = ByteAt(request, offset::kTransactionId);
    WriteLength(reply);
}

void WriteLengthField(Frame& frame, std::size_t length)
{
    frame[offset::kLength] = static_cast<BYTE>(length >> 8);
    frame[offset::kLength + 1] = static_cast<BYTE>(length);
}

}  // namespace

Server& Phone::AddServer(std::unique_ptr<Server> server)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_servers[server->Resource()];
    slot = std::move(server);
    return *slot;
}

Server* Phone::FindServer(BYTE resource)
{
    std::lock_guard lock(m_mutex);
    auto found = m_servers.find(resource);
    return found == m_servers.end() ? nullptr : found->second.get();
}

bool Phone::SetIsiVersion(BYTE resource, IsiVersion version)
{
    std::lock_guard lock(m_mutex);
    auto found = m_servers.find(resource);
    if (found == m_servers.end())
        return false;
    found->second->SetVersion(version);
    return true;
}

void Phone::InjectFault(const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    if (fault.times > 0)
        m_faults.push_back(fault);
}

void Phone::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> Phone::TakeFault(BYTE resource)
{
    auto match = std::find_if(m_faults.begin(), m_faults.end(),
                              [&](const Fault& f) { return !f.resource || *f.resource == resource; });
    if (match == m_faults.end())
        return std::nullopt;
    if (match->after > 0) {
        --match->after;
        return std::nullopt;
    }
    Fault fault = *match;
    if (--match->times == 0)
        m_faults.erase(match);
    return fault;
}

std::vector<Frame> Phone::Answer(const Frame& request, Server* server)
{
    std::vector<Frame> replies;
    if (!server)
        replies = {ServiceNotIdentified(request)};
    else if (server->HasVersionQuery() && IsCommonMessage(request, common::kVersionQuery))
        replies = {VersionResponse(request, server->Version())};
    else
        replies = server->Handle(request);
    for (Frame& reply : replies)
        Address(request, server, reply);
    return replies;
}

DWORD Phone::Commit(const Fault& fault, const Frame& request, const Server* server, std::vector<Frame>& replies)
{
    auto addressed = [&](Frame reply) {
        Address(request, server, reply);
        return reply;
    };
    switch (fault.kind) {
    case Fault::Kind::Silence:
        replies.clear();
        break;
    case Fault::Kind::WrongTransactionId:
        for (Frame& reply : replies)
            if (reply.size() > offset::kTransactionId)
                ++reply[offset::kTransactionId];
        break;
    case Fault::Kind::WrongResource:
        for (Frame& reply : replies)
            reply[offset::kResource] = fault.replyResource;
        break;
    case Fault::Kind::UnsolicitedFirst: {
        Frame unsolicited = addressed(Reply(request, fault.messageId));
        unsolicited[offset::kTransactionId] = 0;
        replies.insert(replies.begin(), std::move(unsolicited));
        break;
    }
    case Fault::Kind::Truncated:
        for (Frame& reply : replies)
            reply.resize(std::min(reply.size(), fault.keepBytes));
        break;
    case Fault::Kind::LyingLength:
        for (Frame& reply : replies)
            WriteLengthField(reply, reply.size() - 6 + static_cast<std::size_t>(fault.lengthDelta));
        break;
    case Fault::Kind::EntityNotReachable:
        replies = {addressed(EntityNotReachable(request))};
        break;
    case Fault::Kind::NotAuthenticated:
        replies = {addressed(ServiceNotAuthenticated(request))};
        break;
    case Fault::Kind::RepeatedReplies: {
        std::vector<Frame> repeated;
        for (unsigned i = 0; i < fault.replies; ++i)
            repeated.insert(repeated.end(), replies.begin(), replies.end());
        replies = std::move(repeated);
        break;
    }
    case Fault::Kind::Delayed:
        return fault.delayMs;
    case Fault::Kind::Status:
        replies = {addressed(server ? server->RefusalReply(request, fault.status) : Server::DefaultRefusalReply(request, fault.status))};
        break;
    }
    return 0;
}

void Phone::Accept(std::span<const BYTE> frame)
{
    const ULONGLONG now = platform::Clock::current().TickCount();
    std::unique_lock lock(m_mutex);
    if (!IsWholeFrame(frame)) {
        ++m_refused;
        return;
    }
    ++m_requests;
    const Frame request(frame.begin(), frame.end());
    const BYTE resource = request[offset::kResource];
    auto found = m_servers.find(resource);
    Server* server = found == m_servers.end() ? nullptr : found->second.get();

    const std::optional<Fault> fault = TakeFault(resource);
    const bool withheld = fault && fault->withheld;
    std::vector<Frame> replies = withheld ? std::vector<Frame>{} : Answer(request, server);
    DWORD delayMs = server && !withheld ? server->WorkTime(request) : 0;
    if (fault)
        delayMs += Commit(*fault, request, server, replies);
    if (const std::function<void()> handled = m_handled) {
        lock.unlock();
        handled();
        lock.lock();
    }
    for (Frame& reply : replies)
        Enqueue(std::move(reply), now + delayMs);
}

std::size_t Phone::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void Phone::OnRequest(std::function<void()> handled)
{
    std::lock_guard lock(m_mutex);
    m_handled = std::move(handled);
}

void Phone::Push(Frame frame)
{
    const ULONGLONG due = platform::Clock::current().TickCount();
    std::lock_guard lock(m_mutex);
    Enqueue(std::move(frame), due);
}

void Phone::Enqueue(Frame frame, ULONGLONG due)
{
    auto after = std::upper_bound(m_outbox.begin(), m_outbox.end(), due,
                                  [](ULONGLONG t, const Outgoing& o) { return t < o.due; });
    m_outbox.insert(after, {due, std::move(frame)});
    m_arrived.notify_all();
}

std::optional<Frame> Phone::Emit(DWORD timeoutMs)
{
    platform::Clock& clock = platform::Clock::current();
    std::unique_lock lock(m_mutex);
    auto due = [&] { return !m_outbox.empty() && m_outbox.front().due <= clock.TickCount(); };
    const ULONGLONG start = clock.TickCount();
    for (;;) {
        if (due()) {
            Frame frame = std::move(m_outbox.front().frame);
            m_outbox.pop_front();
            return frame;
        }
        const ULONGLONG now = clock.TickCount();
        ULONGLONG wait = INFINITE;
        if (timeoutMs != INFINITE) {
            if (now - start >= timeoutMs)
                return std::nullopt;
            wait = timeoutMs - (now - start);
        }
        if (!m_outbox.empty())
            wait = std::min(wait, m_outbox.front().due > now ? m_outbox.front().due - now : 0);
        // A virtual clock ends an endless wait that nothing can fulfil.
        if (!clock.WaitFor(lock, m_arrived, static_cast<DWORD>(wait), due) && wait == INFINITE)
            return std::nullopt;
    }
}

std::size_t Phone::PendingFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_outbox.size();
}

std::size_t Phone::RefusedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

}  // namespace phone
