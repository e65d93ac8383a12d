// A link object for the library's tests: it keeps the frames sent on it, and gives out the
// frames a test puts in for it, now or later on the platform clock.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "kxapi/link.h"
#include "platform/atlcom.h"
#include "platform/clock.h"

namespace olktest {

using Bytes = std::vector<BYTE>;

// A PhoNet frame addressed to `receiverObject`, `extra` bytes after the header.
inline Bytes FrameFor(BYTE receiverObject, BYTE resource = 0x7F, std::size_t extra = 4)
{
    Bytes frame(8 + extra, 0xA5);
    frame[0] = 0x00;
    frame[1] = 0x10;
    frame[2] = 0x00;
    frame[3] = resource;
    frame[4] = static_cast<BYTE>((frame.size() - 6) >> 8);
    frame[5] = static_cast<BYTE>(frame.size() - 6);
    frame[6] = receiverObject;
    frame[7] = 0x01;
    return frame;
}

class TestLink : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneLink {
public:
    BEGIN_COM_MAP(TestLink)
        COM_INTERFACE_ENTRY(IPhoneLink)
    END_COM_MAP()

    static CComPtr<CComObject<TestLink>> Create()
    {
        CComObject<TestLink>* link = nullptr;
        CComObject<TestLink>::CreateInstance(&link);
        return link;
    }

    // A frame for the library to read, now.
    void Deliver(Bytes frame)
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(frame));
        m_arrived.notify_all();
    }
    // A frame that arrives `delayMs` from now (the test's clock must be virtual).
    void DeliverLater(platform::VirtualClock& clock, ULONGLONG delayMs, Bytes frame)
    {
        clock.Schedule(delayMs, [this, frame] { Deliver(frame); });
    }
    std::vector<Bytes> Sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::size_t Waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_incoming.size();
    }
    HRESULT sendResult = S_OK;

    HRESULT SendFrame(const BYTE* frame, DWORD size) override
    {
        std::lock_guard lock(m_mutex);
        if (FAILED(sendResult))
            return sendResult;
        m_sent.emplace_back(frame, frame + size);
        return S_OK;
    }
    HRESULT ReceiveFrame(DWORD timeoutMs, BYTE* buffer, DWORD capacity, DWORD* size) override
    {
        std::unique_lock lock(m_mutex);
        *size = 0;
        if (!platform::Clock::current().WaitFor(lock, m_arrived, timeoutMs, [&] { return !m_incoming.empty(); }))
            return S_FALSE;
        Bytes frame = std::move(m_incoming.front());
        m_incoming.pop_front();
        std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), capacity), buffer);
        *size = static_cast<DWORD>(frame.size());
        return S_OK;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Bytes> m_incoming;
    std::vector<Bytes> m_sent;
};

}  // namespace olktest
