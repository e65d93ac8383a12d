#include "commlib/library.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace commlib {

namespace {

constexpr std::size_t kReceiverObject = 6;  // byte of a PhoNet frame that the object-id filter reads
constexpr std::size_t kResource = 3;        // byte that the user filter reads
constexpr DWORD kMaxFrameSize = 6 + 0xFFFF;
constexpr DWORD kPhoNetMessage = 3;

DWORD Remaining(DWORD timeoutMs, ULONGLONG start)
{
    if (timeoutMs == INFINITE)
        return INFINITE;
    const ULONGLONG elapsed = GetTickCount64() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
}

}  // namespace

Library& Library::Instance()
{
    static Library library;
    return library;
}

bool Library::Registration::Accepts(const std::vector<BYTE>& frame) const
{
    if (objectIdFilter && (objectId == 0 || frame.size() <= kReceiverObject || frame[kReceiverObject] != objectId))
        return false;
    if (!userFilter)
        return true;
    return frame.size() > kResource &&
           std::find(filterResources.begin(), filterResources.end(), frame[kResource]) != filterResources.end();
}

Library::Registration* Library::Find(DWORD handle)
{
    auto found = m_registrations.find(handle);
    return found == m_registrations.end() ? nullptr : &found->second;
}

template <class Change>
LONG Library::Update(DWORD handle, Change change)
{
    std::lock_guard lock(m_mutex);
    Registration* registration = Find(handle);
    if (!registration)
        return olk::kConnectionNotOpen;
    return change(*registration);
}

// Ids go round: a new registration does not get the id of one just gone, whose late
// replies may still be on their way.
BYTE Library::AllocateObjectId()
{
    for (int step = 0; step < 255; ++step) {
        const BYTE candidate = static_cast<BYTE>(m_lastObjectId % 255 + 1);
        m_lastObjectId = candidate;
        const bool used = std::any_of(m_registrations.begin(), m_registrations.end(),
                                      [&](const auto& entry) { return entry.second.objectId == candidate; });
        if (!used)
            return candidate;
    }
    return 0;
}

// Handles are never 0 and not reused while the counter lasts, so a stale handle fails.
DWORD Library::AllocateHandle()
{
    do {
        ++m_lastHandle;
    } while (m_lastHandle == 0 || m_registrations.count(m_lastHandle));
    return m_lastHandle;
}

std::shared_ptr<Library::Channel> Library::ChannelOf(IPhoneLink* link)
{
    CComPtr<IUnknown> identity;
    link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    for (auto& [handle, registration] : m_registrations)
        if (registration.channel->identity == identity)
            return registration.channel;
    auto channel = std::make_shared<Channel>();
    channel->link = link;
    channel->identity = identity;
    // Not zeroed: a frame is read into it before any of it is read.
    channel->buffer = std::make_unique_for_overwrite<BYTE[]>(kMaxFrameSize);
    return channel;
}

LONG Library::Register(IUnknown* object, DWORD* handle)
{
    if (!object || !handle)
        return olk::kKeyWordMissing;
    *handle = 0;
    CComPtr<IPhoneLink> link;
    if (FAILED(object->QueryInterface(&link)) || !link)
        return olk::kDriverInitFailed;
    std::lock_guard lock(m_mutex);
    const BYTE objectId = AllocateObjectId();
    if (objectId == 0)
        return olk::kAdviceLimit;
    Registration registration;
    registration.channel = ChannelOf(link);
    registration.objectId = objectId;
    *handle = AllocateHandle();
    m_registrations.emplace(*handle, std::move(registration));
    return olk::kOk;
}

LONG Library::Unregister(DWORD handle)
{
    std::unique_lock lock(m_mutex);
    auto found = m_registrations.find(handle);
    if (found == m_registrations.end())
        return olk::kConnectionNotOpen;
    Registration gone = std::move(found->second);
    m_registrations.erase(found);
    if (m_registrations.empty()) {
        // The counters start afresh, as in a library loaded anew, so a module that keeps the
        // library loaded numbers its frames as one that loads it for each stream.
        m_lastObjectId = 0;
        m_lastTransactionId = 0;
    }
    m_readDone.notify_all();  // a receiver of this handle sees it gone
    lock.unlock();
    return olk::kOk;  // `gone` lets go of its link outside the lock
}

LONG Library::Send(DWORD handle, const BYTE* data, DWORD size, DWORD type, DWORD* sentSize)
{
    if (!data || size == 0)
        return olk::kKeyWordMissing;
    if (type != kPhoNetMessage)
        return olk::kInvalidMessageType;
    if (size > kMaxFrameSize)
        return olk::kSendFailed;
    std::shared_ptr<Channel> channel;
    Callback onSent;
    {
        std::lock_guard lock(m_mutex);
        Registration* registration = Find(handle);
        if (!registration)
            return olk::kConnectionNotOpen;
        channel = registration->channel;
        onSent = registration->onSent;
    }
    if (FAILED(channel->link->SendFrame(data, size)))
        return olk::kSendFailed;
    if (sentSize)
        *sentSize = size;
    if (onSent.function)
        onSent.function(handle, onSent.context);
    return olk::kOk;
}

bool Library::ReadFrame(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Channel>& channel, DWORD timeoutMs,
                        bool* failed)
{
    channel->reading = true;
    lock.unlock();
    DWORD size = 0;
    const HRESULT hr = channel->link->ReceiveFrame(timeoutMs, channel->buffer.get(), kMaxFrameSize, &size);
    const DWORD tick = GetTickCount();
    lock.lock();
    channel->reading = false;
    m_readDone.notify_all();
    if (FAILED(hr)) {
        *failed = true;
        return false;
    }
    if (hr != S_OK || size == 0)
        return false;

    // A frame longer than the buffer came cut; what arrived is queued as it is.
    const std::size_t length = std::min<std::size_t>(size, kMaxFrameSize);
    const std::vector<BYTE> frame(channel->buffer.get(), channel->buffer.get() + length);
    std::vector<Notification> notifications;
    for (auto& [handle, registration] : m_registrations) {
        if (registration.channel != channel || !registration.Accepts(frame))
            continue;
        if (registration.queue.size() == kMaxQueuedFrames)
            registration.queue.pop_front();
        registration.queue.push_back({frame, tick});
        if (registration.onReceived.function)
            notifications.push_back({registration.onReceived, handle});
    }
    if (!notifications.empty()) {
        lock.unlock();
        for (const Notification& n : notifications)
            n.callback.function(n.handle, n.callback.context);
        lock.lock();
    }
    return true;
}

void Library::Drain(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Channel>& channel)
{
    bool failed = false;
    while (!channel->reading && ReadFrame(lock, channel, 0, &failed)) {
    }
}

LONG Library::Receive(DWORD handle, BYTE* buffer, DWORD capacity, DWORD* received, DWORD* fullSize, DWORD* stamp,
                      DWORD timeoutMs)
{
    *received = 0;
    const ULONGLONG start = GetTickCount64();
    platform::Clock& clock = platform::Clock::current();
    std::unique_lock lock(m_mutex);
    for (;;) {
        Registration* registration = Find(handle);
        if (!registration)
            return olk::kConnectionNotOpen;
        if (!registration->queue.empty()) {
            Received next = std::move(registration->queue.front());
            registration->queue.pop_front();
            const DWORD size = static_cast<DWORD>(next.frame.size());
            *received = std::min(size, capacity);
            std::memcpy(buffer, next.frame.data(), *received);
            if (fullSize)
                *fullSize = size;
            if (stamp)
                *stamp = registration->timeStamps ? next.tick : 0;
            // A frame that does not fit is handed over cut, and reported.
            return *received < size ? olk::kReceiveFailed : olk::kOk;
        }

        const DWORD remaining = Remaining(timeoutMs, start);
        const std::shared_ptr<Channel> channel = registration->channel;
        if (channel->reading) {
            // Another receiver waits in the link and queues what comes for us too.
            if (remaining == 0)
                return olk::kTimeout;
            const bool woken = clock.WaitFor(lock, m_readDone, remaining, [&] {
                const Registration* r = Find(handle);
                return !r || !r->queue.empty() || !channel->reading;
            });
            if (!woken && remaining == INFINITE)
                return olk::kTimeout;  // a virtual clock with nothing left to happen
            continue;
        }
        // Frames for other registrations of the link are queued for them on the way.
        bool failed = false;
        if (!ReadFrame(lock, channel, remaining, &failed)) {
            if (failed)
                return olk::kReceiveFailed;
            const Registration* again = Find(handle);
            if (!again)
                return olk::kConnectionNotOpen;
            if (again->queue.empty())
                return olk::kTimeout;
        }
    }
}

LONG Library::ClearBuffer(DWORD handle)
{
    std::unique_lock lock(m_mutex);
    Registration* registration = Find(handle);
    if (!registration)
        return olk::kConnectionNotOpen;
    // What has already arrived on the link is stale too.
    Drain(lock, registration->channel);
    if ((registration = Find(handle)))
        registration->queue.clear();
    return olk::kOk;
}

LONG Library::ReceivedCount(DWORD handle, DWORD* count)
{
    if (!count)
        return olk::kKeyWordMissing;
    std::unique_lock lock(m_mutex);
    Registration* registration = Find(handle);
    if (!registration)
        return olk::kConnectionNotOpen;
    Drain(lock, registration->channel);
    registration = Find(handle);
    if (!registration)
        return olk::kConnectionNotOpen;
    *count = static_cast<DWORD>(registration->queue.size());
    return olk::kOk;
}

// A send is over when OLKSend returns, so there is never one to cancel.
LONG Library::CancelSend(DWORD handle)
{
    return Update(handle, [](Registration&) { return olk::kOk; });
}

// A receive ends at its time-out; it cannot be cut short.
LONG Library::CancelReceive(DWORD handle)
{
    return Update(handle, [](Registration&) { return olk::kNotSupported; });
}

LONG Library::DefineFilter(DWORD handle, const BYTE* resources, DWORD count)
{
    if (!resources && count)
        return olk::kKeyWordMissing;
    return Update(handle, [&](Registration& r) {
        r.filterResources.assign(resources, resources + count);
        return olk::kOk;
    });
}

LONG Library::EnableUserFilter(DWORD handle, bool enable)
{
    return Update(handle, [&](Registration& r) {
        r.userFilter = enable;
        return olk::kOk;
    });
}

LONG Library::ClearFilter(DWORD handle)
{
    return Update(handle, [](Registration& r) {
        r.filterResources.clear();
        r.userFilter = false;
        return olk::kOk;
    });
}

LONG Library::SubscribeEvents(DWORD handle, DWORD events, bool subscribe)
{
    return Update(handle, [&](Registration& r) {
        r.events = subscribe ? r.events | events : r.events & ~events;
        return olk::kOk;
    });
}

LONG Library::SetOnSentCallback(DWORD handle, OLKCallback_t callback, void* context)
{
    return Update(handle, [&](Registration& r) {
        r.onSent = {callback, context};
        return olk::kOk;
    });
}

LONG Library::SetOnReceivedCallback(DWORD handle, OLKCallback_t callback, void* context)
{
    return Update(handle, [&](Registration& r) {
        r.onReceived = {callback, context};
        return olk::kOk;
    });
}

LONG Library::ReleaseCallbacks(DWORD handle)
{
    return Update(handle, [](Registration& r) {
        r.onSent = {};
        r.onReceived = {};
        return olk::kOk;
    });
}

LONG Library::GetObjectId(DWORD handle, BYTE* objectId)
{
    if (!objectId)
        return olk::kKeyWordMissing;
    return Update(handle, [&](Registration& r) {
        if (r.objectId == 0 && (r.objectId = AllocateObjectId()) == 0)
            return olk::kAdviceLimit;
        *objectId = r.objectId;
        return olk::kOk;
    });
}

LONG Library::EnableObjectIdFilter(DWORD handle, bool enable)
{
    return Update(handle, [&](Registration& r) {
        r.objectIdFilter = enable;
        return olk::kOk;
    });
}

// The id is free for others; the registration gets a new one when it asks again, and
// with its filter on it receives nothing meanwhile.
LONG Library::ReleaseObjectId(DWORD handle)
{
    return Update(handle, [](Registration& r) {
        r.objectId = 0;
        return olk::kOk;
    });
}

// Transaction ids run 1 to 255 and round again: 0 is what an encoder leaves in a request
// that nobody numbered, so a reply carrying it can never be taken for a numbered one.
LONG Library::NextTransactionId(BYTE* transactionId)
{
    if (!transactionId)
        return olk::kKeyWordMissing;
    std::lock_guard lock(m_mutex);
    m_lastTransactionId = static_cast<BYTE>(m_lastTransactionId % 255 + 1);
    *transactionId = m_lastTransactionId;
    return olk::kOk;
}

LONG Library::EnableTimeStamps(DWORD handle, bool enable)
{
    return Update(handle, [&](Registration& r) {
        r.timeStamps = enable;
        return olk::kOk;
    });
}

LONG Library::SetReservationKey(DWORD handle, DWORD key)
{
    return Update(handle, [&](Registration& r) {
        r.reservationKey = key;
        return olk::kOk;
    });
}

}  // namespace commlib
