// The message base over the communication library and a phone whose server is scripted.
#include <gtest/gtest.h>

#include <regex>

#include "base/exceptions.h"
#include "kxapi/olk.h"
#include "trav/msgbase.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

constexpr BYTE kResource = 0x23;

// The message base as a message class uses it.
class Messages : public CMsgBase {
public:
    explicit Messages(IDLogInterface* log) : CMsgBase(log) {}
    using CMsgBase::InitRecords;
    using CMsgBase::m_byUtid;
    using CMsgBase::m_pReceiveTravMsg;
    using CMsgBase::m_pResponseTravMsg;
    using CMsgBase::m_pSendTravMsg;
    using CMsgBase::SetMessageIds;

    // A request 0x10 (reply 0x11) with `data` after the message id.
    void Request(const Bytes& data)
    {
        InitRecords(kResource);
        SetMessageIds(0x10, 0x11);
        std::copy(data.begin(), data.end(), m_pSendTravMsg->abyData + 2);
        m_pSendTravMsg->wDataLength = static_cast<WORD>(data.size() + 2);
    }
};

class MessageBase : public TravPhone {
protected:
    MessageBase() : TravPhone(kResource) {}

    std::unique_ptr<Messages> Connected()
    {
        auto messages = std::make_unique<Messages>(nullptr);
        EXPECT_EQ(messages->SetIKvtConnection(Kvt()), 0);
        return messages;
    }
};

// The text of a raised condition, and its code.
template <class Call>
std::pair<HRESULT, std::string> Raised(Call call)
{
    try {
        call();
    } catch (const Qel::CHrUnhandledException& e) {
        return {e.GetHResult(), e.what()};
    }
    return {S_OK, ""};
}

TEST_F(MessageBase, WithoutAStreamEveryExchangeRaisesItsCondition)
{
    Messages messages(nullptr);
    const auto [sendCode, sendText] = Raised([&] { messages.SendTravMsg(); });
    EXPECT_EQ(sendCode, E_POINTER);
    EXPECT_TRUE(sendText.starts_with("CMsgBase::SendTravMsg:'m_pQelCommunication==NULL'")) << sendText;
    const auto [ioCode, ioText] = Raised([&] { messages.IoTravMsgData12Check(); });
    EXPECT_EQ(ioCode, E_POINTER);
    EXPECT_NE(ioText.find("msgbase.cpp("), std::string::npos) << ioText;
    EXPECT_EQ(Raised([&] { messages.WaitTravMsg32(10); }).first, E_POINTER);
    EXPECT_EQ(Raised([&] { messages.ReceiveTravMsg(); }).first, E_POINTER);

    ASSERT_EQ(messages.SetIKvtConnection(Kvt()), 0);
    EXPECT_EQ(messages.SetIKvtConnection(nullptr), 0);  // closes the stream
    EXPECT_EQ(Raised([&] { messages.SendTravMsg(); }).first, E_POINTER);
}

TEST_F(MessageBase, ARequestLeavesAsOnePhoNetFrame)
{
    auto connected = Connected();
    Messages& messages = *connected;
    server->Script({Hex("00 11 00 2A")});
    messages.Request(Hex("AB CD"));
    ASSERT_EQ(messages.IoTravMsgData12Check(), 0) << messages.GetErrorText();
    const phone::Frame request = server->Requests().at(0);
    // Devices, resource, wire length (data + 2), receiver object; byte 7 is the stream's object.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 7), Hex("00 00 10 23 00 06 00"));
    EXPECT_EQ(server->RequestData().at(0), Hex("00 10 AB CD"));
    const TravMessage& reply = *messages.m_pResponseTravMsg;
    EXPECT_EQ(reply.wDataLength, 4);
    EXPECT_EQ(Bytes(reply.abyData, reply.abyData + 4), Hex("00 11 00 2A"));
    EXPECT_EQ(reply.wSenderDevice, 0x00);
    EXPECT_EQ(reply.wReceiverDevice, 0x10);
    WORD resource = 0;
    EXPECT_EQ(messages.GetLastResponseMsgFunction(&resource), 0);
    EXPECT_EQ(resource, kResource);
    EXPECT_EQ(messages.GetLastResponseMsgFunction(nullptr), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "GetLastReceivedMsgFunction,pwPNFunction==NULL;|");
}

// Each message object has a stream of its own: a reply goes to the object that asked.
TEST_F(MessageBase, TwoObjectsOnOneLinkTakeEachTheirOwnReply)
{
    auto first = Connected();
    auto second = Connected();
    server->Script({Hex("00 11 01"), Hex("00 11 02")});
    first->Request({});
    second->Request({});
    ASSERT_EQ(first->SendTravMsg(), 0);
    ASSERT_EQ(second->SendTravMsg(), 0);
    ASSERT_EQ(second->WaitTravMsgData12Check(), 0) << second->GetErrorText();
    ASSERT_EQ(first->WaitTravMsgData12Check(), 0) << first->GetErrorText();
    EXPECT_EQ(first->m_pResponseTravMsg->abyData[2], 1);
    EXPECT_EQ(second->m_pResponseTravMsg->abyData[2], 2);
    const std::vector<phone::Frame> requests = server->Requests();
    EXPECT_NE(requests[0][phone::offset::kSenderObject], requests[1][phone::offset::kSenderObject]);
}

TEST_F(MessageBase, TheLongestRequestIsSentAndOneByteMoreIsRefusedUnsent)
{
    auto connected = Connected();
    Messages& messages = *connected;
    messages.Request(Bytes(kTravMaxRequestData - 2, 0x5A));
    EXPECT_EQ(messages.SendTravMsg(), 0);
    ASSERT_EQ(server->RequestData().size(), 1u);
    EXPECT_EQ(server->RequestData()[0].size(), 32764u);

    messages.m_pSendTravMsg->wDataLength = 32765;
    const auto [code, text] = Raised([&] { messages.SendTravMsg(); });
    EXPECT_EQ(code, E_INVALIDARG);
    EXPECT_NE(text.find(": Error: \"CMsgBase::SendTravMsg:'dwLength > TRAV_DATA_MAX_LEN-2'\""), std::string::npos);
    EXPECT_EQ(server->RequestData().size(), 1u);
}

// Each wrong reply is dropped; nothing else comes, so the wait ends with the library's time-out.
TEST_F(MessageBase, AWrongReplyIsNeverTakenForTheAnswer)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"another UTID", [&] { router->InjectFault(phone::Fault::WrongTransactionId()); }},
        {"another resource", [&] { router->InjectFault(phone::Fault::WrongResource(0x24)); }},
        {"another message id", [&] { server->Script({Hex("00 12 00")}); }},
        {"the common reply 0xF0/0x01", [&] { server->Script({Hex("00 F0 01 10 00 00 00 00")}); }},
        {"a refusal for another request", [&] {
             server->Script({Hex("00 F0 17 10")});
             router->InjectFault(phone::Fault::WrongTransactionId());
         }},
        {"silence", [&] { router->InjectFault(phone::Fault::Silence()); }},
    };
    auto connected = Connected();
    Messages& messages = *connected;
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        server->Script({Hex("00 11 00")});
        fault();
        messages.Request({});
        const ULONGLONG start = clock.TickCount();
        EXPECT_EQ(messages.IoTravMsgData12Check(), olk::kTimeout);
        EXPECT_EQ(clock.TickCount() - start, 5000u);
        EXPECT_EQ(messages.GetErrorCode(), olk::kTimeout);
        EXPECT_TRUE(std::regex_match(messages.GetErrorText(), std::regex(".*msgbase\\.cpp\\(\\d+\\) : Warning: ;8400940B\\|")))
            << messages.GetErrorText();
        router->ClearFaults();
    }
}

TEST_F(MessageBase, TheRefusalForWantOfAuthenticationEndsTheWait)
{
    auto connected = Connected();
    Messages& messages = *connected;
    server->Script({Hex("00 11")});
    router->InjectFault(phone::Fault::NotAuthenticated());
    messages.Request({});
    EXPECT_EQ(messages.IoTravMsgData12Check(), TravStatus::NotAuthenticated);
    EXPECT_EQ(messages.GetErrorCode(), TravStatus::NotAuthenticated);
    EXPECT_NE(std::string(messages.GetErrorText()).find(";80042020|"), std::string::npos);
}

TEST_F(MessageBase, FramesShorterThanTheyClaimAreRefused)
{
    auto connected = Connected();
    Messages& messages = *connected;
    for (std::size_t keep : {8u, 9u, 10u}) {
        server->Script({Hex("00 11 00 00 00")});
        router->InjectFault(phone::Fault::Truncated(keep));
        messages.Request({});
        EXPECT_EQ(messages.IoTravMsgData12Check(), TravStatus::TooShortBuffer) << keep;
        EXPECT_EQ(messages.GetErrorCode(), TravStatus::TooShortBuffer);
    }
    server->Script({Hex("00 11")});
    router->InjectFault(phone::Fault::LyingLength(-1));  // claims one data byte: no message id
    messages.Request({});
    EXPECT_EQ(messages.IoTravMsgData12Check(), TravStatus::TooShortBuffer);
}

// A frame without the UTID and the message id is refused, never read with a wrapped length.
TEST_F(MessageBase, AFrameWithoutUtidAndMessageIdIsRefused)
{
    auto connected = Connected();
    Messages& messages = *connected;
    for (const Bytes& data : {Bytes{}, Hex("00")}) {
        server->Script({data});
        messages.Request({});
        ASSERT_EQ(messages.SendTravMsg(), 0);
        EXPECT_EQ(messages.WaitTravMsg32(100), TravStatus::TooShortBuffer);
        EXPECT_EQ(messages.GetErrorCode(), TravStatus::TooShortBuffer);
    }
    server->Script({Bytes{}});
    ASSERT_EQ(messages.SendTravMsg(), 0);
    EXPECT_EQ(Raised([&] { messages.ReceiveTravMsg(); }).first, E_FAIL);  // the header alone

    server->Script({Hex("00 11 01")});
    ASSERT_EQ(messages.SendTravMsg(), 0);
    EXPECT_EQ(messages.ReceiveTravMsg(), 0);
    EXPECT_EQ(messages.m_pReceiveTravMsg->wDataLength, 3);
    EXPECT_EQ(messages.ReceiveTravMsg(), olk::kTimeout);  // nothing waiting
}

TEST_F(MessageBase, TheTimeOutIsTheBudgetOfEachExchange)
{
    auto connected = Connected();
    Messages& messages = *connected;
    WORD seconds = 0;
    EXPECT_EQ(messages.GetTimeout(&seconds), 0);
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(messages.SetTimeout(10), 0);
    messages.GetTimeout(&seconds);
    EXPECT_EQ(seconds, 10);
    router->InjectFault(phone::Fault::Silence());
    messages.Request({});
    ULONGLONG start = clock.TickCount();
    EXPECT_EQ(messages.IoTravMsgData12Check(), olk::kTimeout);
    EXPECT_EQ(clock.TickCount() - start, 10000u);

    messages.SetTimeout(0);  // no budget: the wait ends before it reads
    messages.Request({});
    start = clock.TickCount();
    EXPECT_EQ(messages.IoTravMsgData12Check(), TravStatus::NoMessage);
    EXPECT_EQ(clock.TickCount(), start);
    EXPECT_TRUE(std::string(messages.GetErrorText()).ends_with(";80042006|"));
}

TEST_F(MessageBase, TheUtidCounterWraps)
{
    Messages messages(nullptr);
    messages.m_byUtid = 255;
    messages.InitRecords(kResource);
    EXPECT_EQ(messages.m_pSendTravMsg->abyData[0], 255);
    EXPECT_EQ(messages.m_pResponseTravMsg->abyData[0], 255);
    EXPECT_EQ(messages.m_byUtid, 0);
}

TEST_F(MessageBase, SuppliedRecordsStayTheCallers)
{
    auto request = std::make_unique<TravMessage>();
    auto response = std::make_unique<TravMessage>();
    {
    auto connected = Connected();
    Messages& messages = *connected;
        EXPECT_EQ(messages.SetSendMessagePtr(request.get()), 0);
        EXPECT_EQ(messages.SetRespMessagePtr(response.get()), 0);
        server->Script({Hex("00 11 07")});
        messages.Request({});
        ASSERT_EQ(messages.IoTravMsgData12Check(), 0);
        EXPECT_EQ(response->abyData[2], 7);
    }  // destroyed without freeing them
    EXPECT_EQ(response->wResource, kResource);

    Messages messages(nullptr);
    EXPECT_EQ(messages.SetSendMessagePtr(nullptr), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "SetSendMessagePtr:pSendTravMsg==NULL;|");
    EXPECT_EQ(messages.SetRespMessagePtr(nullptr), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "SetRespMessagePtr:pRespTravMsg==NULL;|");
    EXPECT_EQ(Raised([&] { messages.InitRecords(kResource); }).first, E_POINTER);
}

TEST(TravErrorText, TheKvtTable)
{
    const std::pair<DWORD, const char*> texts[] = {
        {0, "OK"},
        {0x8400940B, "KVT,'Timeout'"},
        {0x80042006, "KVT,'No message'"},
        {0x84009428, "KVT,DRIVER 'message receive failed'"},
        {0x12345678, "case: default, unknown KVT error code"},
    };
    Messages messages(nullptr);
    for (const auto& [code, text] : texts) {
        char buffer[39] = {};
        messages.GetTravErrorInfoString(static_cast<LONG>(code), buffer);
        EXPECT_STREQ(buffer, text);
    }
    messages.GetTravErrorInfoString(0, nullptr);
}

}  // namespace
