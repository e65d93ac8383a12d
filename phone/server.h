// One server of the simulated phone. A server is addressed by its PhoNet resource (byte 3),
// holds its own state, and answers each request frame with the frames of its reply. Adding
// a server means deriving from Server, answering Handle, and adding it to the phone.
#pragma once

#include <optional>
#include <vector>

#include "phone/frame.h"
#include "phone/isi.h"

namespace phone {

class Server {
public:
    struct Identity {
        BYTE resource = 0;
        IsiVersion version;
        bool hasVersionQuery = false;  // whether the server answers 0xF0/0x12 itself
        BYTE objectId = 0;             // the sender object of its replies
        std::optional<BYTE> replyResource;  // the resource its replies come from, when not its own
    };

    explicit Server(const Identity& identity) : m_identity(identity) {}
    virtual ~Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    BYTE Resource() const { return m_identity.resource; }
    BYTE ObjectId() const { return m_identity.objectId; }
    bool HasVersionQuery() const { return m_identity.hasVersionQuery; }
    BYTE ReplyResource() const { return m_identity.replyResource.value_or(m_identity.resource); }
    IsiVersion Version() const { return m_identity.version; }
    // The versions steer the system's choices, so tests set them per server.
    void SetVersion(IsiVersion version) { m_identity.version = version; }

    // The reply frames to one whole request frame addressed to this server (none: no
    // reply). A request the server does not know is answered with ServiceNotIdentified.
    // The router completes each reply's header, so a server builds them with Reply().
    // It runs under the phone's lock, one request at a time.
    virtual std::vector<Frame> Handle(const Frame& request) = 0;
    // How long the server works on `request` before its replies leave, in milliseconds of
    // the platform clock; asked after Handle.
    virtual DWORD WorkTime(const Frame& request) const
    {
        (void)request;
        return 0;
    }
    // The server's own refusal of `request` with `status`, which a test forces in place of its
    // replies: by default the response (the request's message id + 1) with the status first.
    virtual Frame RefusalReply(const Frame& request, BYTE status) const { return DefaultRefusalReply(request, status); }
    static Frame DefaultRefusalReply(const Frame& request, BYTE status);

private:
    Identity m_identity;
};

// A test server: answers every request with its own message id and bytes.
class EchoServer final : public Server {
public:
    static constexpr BYTE kResource = kEchoResource;
    static constexpr BYTE kObjectId = kEchoObjectId;

    EchoServer() : Server({kResource, {1, 0}, true, kObjectId}) {}
    std::vector<Frame> Handle(const Frame& request) override;
};

}  // namespace phone
