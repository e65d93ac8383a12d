#include "host/phone_link.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/atlcom.h"

namespace host {

// ---- FrameTrace

std::shared_ptr<FrameTrace> FrameTrace::Create(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    return file ? std::shared_ptr<FrameTrace>(new FrameTrace(file, true)) : nullptr;
}

std::shared_ptr<FrameTrace> FrameTrace::Over(std::FILE* stream)
{
    return std::shared_ptr<FrameTrace>(new FrameTrace(stream, false));
}

FrameTrace::~FrameTrace()
{
    if (m_owned)
        std::fclose(m_file);
}

void FrameTrace::Write(char direction, std::span<const BYTE> frame)
{
    const std::string line = std::string{direction} + ' ' + phone::ToHex(frame) + '\n';
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
}

// ---- PhoneWire

PhoneWire::PhoneWire(std::shared_ptr<phone::Device> phone, std::shared_ptr<FrameTrace> trace)
    : m_phone(std::move(phone)), m_trace(std::move(trace))
{
}

void PhoneWire::SetTrace(std::shared_ptr<FrameTrace> trace)
{
    std::lock_guard lock(m_mutex);
    m_trace = std::move(trace);
}

std::shared_ptr<FrameTrace> PhoneWire::Trace()
{
    std::lock_guard lock(m_mutex);
    return m_trace;
}

HRESULT PhoneWire::SendFrame(const BYTE* frame, DWORD size)
{
    if (!frame)
        return E_POINTER;
    const std::span<const BYTE> bytes(frame, size);
    if (auto trace = Trace())
        trace->Write('>', bytes);
    try {
        m_phone->Accept(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT PhoneWire::ReceiveFrame(DWORD timeoutMs, BYTE* buffer, DWORD capacity, DWORD* size)
{
    if (!size)
        return E_POINTER;
    *size = 0;
    if (!buffer && capacity)
        return E_POINTER;
    std::optional<std::vector<BYTE>> frame;
    try {
        frame = m_phone->Emit(timeoutMs);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!frame)
        return S_FALSE;
    if (auto trace = Trace())
        trace->Write('<', *frame);
    std::memcpy(buffer, frame->data(), std::min<std::size_t>(frame->size(), capacity));
    *size = static_cast<DWORD>(frame->size());
    return S_OK;
}

namespace {

// IPhoneLink over the wire.
class WireLink : public IPhoneLink {
public:
    HRESULT Connect(std::shared_ptr<PhoneWire> wire)
    {
        m_wire = std::move(wire);
        return S_OK;
    }
    HRESULT SendFrame(const BYTE* frame, DWORD size) override { return m_wire->SendFrame(frame, size); }
    HRESULT ReceiveFrame(DWORD timeoutMs, BYTE* buffer, DWORD capacity, DWORD* size) override
    {
        return m_wire->ReceiveFrame(timeoutMs, buffer, capacity, size);
    }

protected:
    std::shared_ptr<PhoneWire> m_wire;
};

// IKvtConnection: the hand-built message layer opens its streams on the link itself.
class KvtConnection : public IKvtConnection {
public:
    HRESULT GetLink(IUnknown** link) override
    {
        if (!link)
            return E_POINTER;
        return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(link));
    }
};

class PlainLink : public CComObjectRootEx<CComMultiThreadModel>, public WireLink, public KvtConnection {
public:
    BEGIN_COM_MAP(PlainLink)
        COM_INTERFACE_ENTRY(IPhoneLink)
        COM_INTERFACE_ENTRY(IKvtConnection)
    END_COM_MAP()
};

class ReservedStreamLink : public CComObjectRootEx<CComMultiThreadModel>,
                           public WireLink,
                           public KvtConnection,
                           public IReservedStreamConnection {
public:
    BEGIN_COM_MAP(ReservedStreamLink)
        COM_INTERFACE_ENTRY(IReservedStreamConnection)
        COM_INTERFACE_ENTRY(IPhoneLink)
        COM_INTERFACE_ENTRY(IKvtConnection)
    END_COM_MAP()

    HRESULT GetReservationKey(DWORD* key) override
    {
        if (!key)
            return E_POINTER;
        *key = m_key;
        return S_OK;
    }

private:
    inline static std::atomic<DWORD> s_lastKey = 0;
    const DWORD m_key = ++s_lastKey;
};

// What a core stream connection hands out to be registered.
class CoreConnection : public CComObjectRootEx<CComMultiThreadModel>, public WireLink {
public:
    BEGIN_COM_MAP(CoreConnection)
        COM_INTERFACE_ENTRY(IPhoneLink)
    END_COM_MAP()
};

class CoreStreamLink : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<ICoreStreamConnection>,
                       public KvtConnection {
public:
    BEGIN_COM_MAP(CoreStreamLink)
        COM_INTERFACE_ENTRY(ICoreStreamConnection)
        COM_INTERFACE_ENTRY2(IDispatch, ICoreStreamConnection)
        COM_INTERFACE_ENTRY(IKvtConnection)
    END_COM_MAP()

    HRESULT Connect(std::shared_ptr<PhoneWire> wire)
    {
        CComObject<CoreConnection>* core = nullptr;
        if (HRESULT hr = CComObject<CoreConnection>::CreateInstance(&core); FAILED(hr))
            return hr;
        core->Connect(std::move(wire));
        m_core = core;
        return S_OK;
    }

    HRESULT GetLinkName(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(u"Simulated phone");
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT IsConnected(VARIANT_BOOL* connected) override
    {
        if (!connected)
            return E_POINTER;
        *connected = VARIANT_TRUE;
        return S_OK;
    }
    // Always the same object: the library tells links apart by identity, and every stream
    // of this link must share one queue of frames from the phone.
    HRESULT GetCoreConnection(IUnknown** coreConnection) override
    {
        if (!coreConnection)
            return E_POINTER;
        return m_core->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(coreConnection));
    }

private:
    CComPtr<IPhoneLink> m_core;
};

template <class Link>
CComPtr<IUnknown> Make(std::shared_ptr<PhoneWire> wire)
{
    CComObject<Link>* link = nullptr;
    if (FAILED(CComObject<Link>::CreateInstance(&link)))
        return nullptr;
    CComPtr<IUnknown> unknown = link->GetUnknown();
    return SUCCEEDED(link->Connect(std::move(wire))) ? unknown : nullptr;
}

}  // namespace

CComPtr<IUnknown> CreatePhoneLink(LinkKind kind, std::shared_ptr<PhoneWire> wire)
{
    switch (kind) {
    case LinkKind::Plain:
        return Make<PlainLink>(std::move(wire));
    case LinkKind::CoreStream:
        return Make<CoreStreamLink>(std::move(wire));
    case LinkKind::ReservedStream:
        return Make<ReservedStreamLink>(std::move(wire));
    }
    return nullptr;
}

}  // namespace host
