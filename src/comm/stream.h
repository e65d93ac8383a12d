// The communication stream: one registration with the communication library, through which
// whole messages go to the phone and come back, synchronously, one at a time. Every
// operation returns an HRESULT-style code: 0x04000000 on success, a negative code on
// failure (callers put it through ThrowIfFailed).
#pragma once

#include <memory>
#include <optional>

#include "comm/messages.h"
#include "comm/ostreldll.h"
#include "kxapi/link.h"
#include "platform/unknown.h"

namespace Qel::Communication {

// The receive buffer: one zero-filled block that lives as long as the stream. Zero clears
// only the bytes delivered into it since the last clear (MarkDelivered), so that clearing
// before every exchange costs the reply, not the block. A block is taken zeroed from those
// that streams gone left, cleared the same way, or else from the allocator (calloc).
class CHeap {
public:
    explicit CHeap(DWORD size);  // throws std::bad_alloc
    ~CHeap();
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;
    BYTE* Data() const noexcept { return m_block.get(); }
    DWORD Size() const noexcept { return m_size; }
    void MarkDelivered(DWORD bytes) noexcept;
    void Zero() noexcept;

private:
    DWORD m_size;
    DWORD m_dirty = 0;  // bytes from the start that may be other than zero
    struct Free {
        void operator()(BYTE* block) const noexcept;
    };
    std::unique_ptr<BYTE, Free> m_block;
};

class CStream {
public:
    // Time-out selectors of SetTimeout and GetTimeout.
    static constexpr DWORD kReceiveTimeout = 0;
    static constexpr DWORD kSendTimeout = 1;
    static constexpr DWORD kDefaultTimeoutMs = 5000;

    // Registers with the library that `connection` asks for: the pointer its core-stream
    // interface gives, or its reserved-stream interface, with "ostrel_core.dll"; otherwise
    // the connection itself with "ostrel_link.dll". Throws Qel::CHrException when it cannot.
    // Every caller passes 1 as `flag`, which means nothing. The streams of the items receive
    // into PhoNet::MaxFrameSize bytes, so that no reply a server may send is cut.
    CStream(IUnknown* connection, LPCWSTR name, DWORD heapSize, IDLogInterface* log, DWORD flag);
    CStream(IUnknown* connection, LPCWSTR name, IDLogInterface* log, DWORD heapSize, DWORD flag)
        : CStream(connection, name, heapSize, log, flag)
    {
    }
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    virtual ~CStream();

    // Sends one message: an ISI message gets a fresh transaction id in byte 8, and while the
    // object-id filter is on a PhoNet or ISI message leaves with the stream's object id in
    // byte 7. `sendValue` goes to the library unchanged.
    HRESULT Send(CMessageInterface& message, DWORD* sendValue);
    // Receives the first message the library delivers within the receive time-out.
    HRESULT Wait(CMessageInterface& message);
    // Clears the receive buffer, sends the request and waits for its reply, which must come
    // from the request's resource with its transaction id (0x8400A00C otherwise; the response
    // has taken the reply's bytes by then). Raw responses are not checked.
    HRESULT SendAndWait(CMessageInterface& request, CMessageInterface& response);
    // Zeroes the receive buffer and empties the library's queue of the stream.
    HRESULT ClearReceiveBuffer();

    // Selector 0: the receive time-out, 1: the send time-out; they apply from the next call.
    HRESULT SetTimeout(DWORD selector, DWORD milliseconds);
    HRESULT GetTimeout(DWORD selector, DWORD* milliseconds);
    // Switches the library's object-id filter (0 off, 1 on; other values keep the switch).
    HRESULT EnableObjectIdFilter(BYTE enable);

    BYTE GetObjectId() const noexcept { return m_objectId; }
    // The binding of the library the stream is registered with, shared with other streams.
    const COstrelDll& GetLibrary() const noexcept { return *m_library; }

private:
    // The three ways of registering; each leaves the stream registered or throws.
    void DoCoreStreamConnectionConstruct(ICoreStreamConnection* coreStreamConnection, LPCWSTR name);
    void DoReservedStreamConnectionConstruct(IReservedStreamConnection* reservedStreamConnection, LPCWSTR name);
    void DoLinkStreamConnectionConstruct(IUnknown* connection, LPCWSTR name);
    void Register(LibraryForm form, IUnknown* object, LPCWSTR name);
    void Unregister() noexcept;
    bool ReplyMatches() const noexcept;

    void Transmit(CMessageInterface& message, DWORD* sendValue);
    void Receive(CMessageInterface& message);
    void LogMessage(const char* what, const MessageBytes& bytes, LONG direction) const;
    // The catches of Send and Wait, which also take the message API's errors.
    template <class Body>
    HRESULT MessageCall(Body&& body) noexcept;
    // The catches of the other operations.
    template <class Body>
    HRESULT Call(Body&& body) noexcept;
    const OlkFunctions& Olk() const noexcept { return m_library->Olk(); }

    CHeap m_receiveBuffer;
    BYTE m_objectIdFilter = 0;
    BYTE m_objectId = 0;
    DWORD m_receiveTimeoutMs = kDefaultTimeoutMs;
    DWORD m_sendTimeoutMs = kDefaultTimeoutMs;
    DWORD m_handle = 0;
    IDLogInterface* m_log;
    std::shared_ptr<const COstrelDll> m_library;  // the binding registered with
    // What the last Send sent and the last Wait received; none when the frame lacks the byte.
    std::optional<BYTE> m_sentResource;
    std::optional<BYTE> m_sentTransactionId;
    std::optional<BYTE> m_receivedResource;
    std::optional<BYTE> m_receivedTransactionId;
};

}  // namespace Qel::Communication
