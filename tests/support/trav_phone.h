// What the TRAV tests stand on: the item fixture's host and communication library over a
// phone whose one server answers with scripted data, and the message objects' link.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kxapi/link.h"
#include "phone/frame.h"
#include "phone/phone.h"
#include "item_test.h"

namespace trav_test {

using Bytes = std::vector<BYTE>;

// Answers each request with the next scripted data (data byte 0, the UTID, is the router's
// echo of the request's); none scripted: no reply. Keeps the requests.
class ScriptedServer final : public phone::Server {
public:
    // Its replies come from `replyResource` when it is given.
    explicit ScriptedServer(BYTE resource, std::optional<BYTE> replyResource = std::nullopt)
        : Server({resource, {0, 0}, false, 0x01, replyResource})
    {
    }

    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (m_replies.empty())
            return {};
        phone::Frame reply(phone::kHeaderSize, 0);
        const Bytes& data = m_replies.front();
        reply.insert(reply.end(), data.begin(), data.end());
        if (!m_repeat)
            m_replies.pop_front();
        return {reply};
    }

    void Script(std::vector<Bytes> replies, bool repeatLast = false)
    {
        std::lock_guard lock(m_mutex);
        m_replies.assign(replies.begin(), replies.end());
        m_repeat = repeatLast;
    }
    // The data bytes of each request (after the 8-byte header).
    std::vector<Bytes> RequestData() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Bytes> data;
        for (const phone::Frame& frame : m_requests)
            data.emplace_back(frame.begin() + phone::kHeaderSize, frame.end());
        return data;
    }
    std::vector<phone::Frame> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Bytes> m_replies;
    bool m_repeat = false;
    std::vector<phone::Frame> m_requests;
};

// "00 04 00 37": bytes from hex pairs separated by blanks.
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

class TravPhone : public test_support::ItemTest {
protected:
    // A phone whose server at `resource` is scripted.
    explicit TravPhone(BYTE resource) : ItemTest(phone::MakeBlankProfile())
    {
        auto scripted = std::make_shared<phone::Phone>();
        server = static_cast<ScriptedServer*>(&scripted->AddServer(std::make_unique<ScriptedServer>(resource)));
        ConnectPhone(scripted, nullptr);
    }

    // The link as the message objects take it.
    CComPtr<IUnknown> Kvt() const
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        return CComPtr<IUnknown>(kvt.p);
    }

    ScriptedServer* server = nullptr;
};

}  // namespace trav_test
