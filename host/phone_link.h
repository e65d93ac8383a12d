// The host's link objects: what the communication streams register with the communication
// library. Each connects in-process to a simulated phone through a wire that can trace
// every frame crossing it to a file.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "kxapi/link.h"
#include "phone/device.h"
#include "platform/atldispatch.h"
#include "platform/comptr.h"

KX_DISPATCH_MAP(ICoreStreamConnection,
                platform::atl::disp_method<&ICoreStreamConnection::GetLinkName>(1, u"GetLinkName"),
                platform::atl::disp_method<&ICoreStreamConnection::IsConnected>(2, u"IsConnected"),
                platform::atl::disp_method<&ICoreStreamConnection::GetCoreConnection>(3, u"GetCoreConnection"));

namespace host {

// A file of the frames that crossed a link, one line each: ">" for a frame to the phone or
// "<" for one from it, a blank, and the bytes in hex ("> 00 00 10 1B 00 06 ...").
class FrameTrace {
public:
    // A new trace file in place of any old one; null when it cannot be created.
    static std::shared_ptr<FrameTrace> Create(const std::string& path);
    // A trace into a stream that the caller keeps and closes.
    static std::shared_ptr<FrameTrace> Over(std::FILE* stream);
    ~FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // Each line is flushed, so the file is complete whenever the run stops.
    void Write(char direction, std::span<const BYTE> frame);

private:
    FrameTrace(std::FILE* file, bool owned) : m_file(file), m_owned(owned) {}
    std::mutex m_mutex;
    std::FILE* m_file;
    bool m_owned;
};

// The host's end of the wire to a simulated phone.
class PhoneWire {
public:
    explicit PhoneWire(std::shared_ptr<phone::Device> phone, std::shared_ptr<FrameTrace> trace = nullptr);

    phone::Device& Phone() const { return *m_phone; }
    void SetTrace(std::shared_ptr<FrameTrace> trace);

    // IPhoneLink's contract.
    HRESULT SendFrame(const BYTE* frame, DWORD size);
    HRESULT ReceiveFrame(DWORD timeoutMs, BYTE* buffer, DWORD capacity, DWORD* size);

private:
    std::shared_ptr<FrameTrace> Trace();

    const std::shared_ptr<phone::Device> m_phone;
    std::mutex m_mutex;  // guards m_trace
    std::shared_ptr<FrameTrace> m_trace;
};

// How a link lets streams register, which decides the library they use.
enum class LinkKind {
    Plain,           // the link offers IPhoneLink and is registered itself ("ostrel_link.dll")
    CoreStream,      // ICoreStreamConnection: its core connection offers IPhoneLink ("ostrel_core.dll")
    ReservedStream,  // IReservedStreamConnection and IPhoneLink, registered itself ("ostrel_core.dll")
};

// A link object of that kind over the wire. Every kind also offers IKvtConnection, whose
// link is the link object itself; all its interfaces share one identity.
CComPtr<IUnknown> CreatePhoneLink(LinkKind kind, std::shared_ptr<PhoneWire> wire);

}  // namespace host
