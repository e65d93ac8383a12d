#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/log.h"
#include "base/serverapi_exception.h"
#include "comm/stream.h"
#include "comm/streamerror.h"
#include "comm_test_support.h"
#include "host/diagnostic_log.h"
#include "platform/clock.h"

namespace {

using namespace Qel::Communication;
using comm_test::CFakeLink;
using comm_test::FakeLibrary;
using comm_test::TakeErrorDescription;
using Bytes = std::vector<BYTE>;

constexpr BYTE kObjectId = 0x5A;        // what the fake library gives
constexpr BYTE kFirstTransaction = 0x20;

// The reply of a phone server to a request: same resource and transaction id, the next
// message id, one status byte.
Bytes ReplyTo(const Bytes& request)
{
    Bytes reply{0x00, 0x10, 0x00, request.at(3), 0x00, 0x05, request.at(7), 0x00, request.at(8), BYTE(request.at(9) + 1), 0x00};
    return reply;
}

Bytes BytesOf(CMessage& message) { return *message.GetData(); }

// An ISI request for resource 0x1B, message id 0x07, with a transaction id the stream replaces.
void FillRequest(CIsiMessage& request)
{
    request.SetHeaderByte(3, 0x1B);
    request.SetHeaderByte(8, 0x77);
    request.SetHeaderByte(9, 0x07);
    const BYTE payload[] = {0x00};
    request.SetPayload(payload, 1);
}

// A response of the message API that fails its decoding, as a reply from another server does.
class CDecodingResponse : public CMessageInterface {
public:
    counting_ptr<MessageBytes> GetData() override { return counting_ptr<MessageBytes>(new MessageBytes(received)); }
    void SetData(const MessageBytes& data) override
    {
        received = data;
        Qel::ServerApi::ThrowError(location, hr(0x8403000C), "Qel::ServerApi::Info::CVersionReadResp::SetData()", DWORD{0x1B},
                                   DWORD{data.size() > 3 ? data[3] : 0u});
    }
    DWORD GetType() override { return MessageType::Isi; }

    MessageBytes received;
    std::string location = Qel::ServerApi::ErrorLocation();
};

// A request of the message API that cannot encode itself.
class CUnencodableRequest : public CMessageInterface {
public:
    counting_ptr<MessageBytes> GetData() override
    {
        Qel::ServerApi::ThrowError(Qel::ServerApi::ErrorLocation(), hr(0x84030003), "Qel::ServerApi::Info::CVersionReadReq::GetData()");
    }
    void SetData(const MessageBytes&) override {}
    DWORD GetType() override { return MessageType::Isi; }
};

class Stream : public ::testing::Test {
protected:
    Stream() : link("link_v5", u"ostrel_link.dll"), core("core", u"ostrel_core.dll") {}

    void SetUp() override
    {
        platform::test::ResetRegistry();
        comm_test::UseLinkLibrary("link_v5");
        comm_test::UseCoreLibrary("core");
        SetErrorInfo(0, nullptr);
        hostLog = host::RecordingLog::Create();
        log.Attach(hostLog, "class CStreamTest", 1);
    }
    void TearDown() override { platform::test::ResetRegistry(); }

    std::unique_ptr<CStream> Open(IUnknown* connection, DWORD heapSize = 1024)
    {
        return std::make_unique<CStream>(connection, u"StreamTest", heapSize, &log, 1);
    }
    // Every request is answered by its reply.
    void AnswerEveryRequest()
    {
        link->onSend = [](fake_olk::State& state, const Bytes& frame) { state.Deliver(ReplyTo(frame)); };
    }
    bool Logged(const std::string& text, LONG level)
    {
        for (const auto& record : hostLog->Records())
            if (record.level == level && record.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    platform::ScopedVirtualClock clock;
    FakeLibrary link;
    FakeLibrary core;
    CFakeLink plainLink;
    CComPtr<CComObject<host::RecordingLog>> hostLog;
    CDiagnosticLogWrapper log;
};

TEST_F(Stream, RegistersWithTheLibraryThatTheLinksInterfacesAskFor)
{
    struct Case {
        const char* name;
        int offers;
        bool throughCore;
    };
    const Case cases[] = {
        {"neither: the link object itself with the link library", CFakeLink::None, false},
        {"reserved stream: that interface with the core library", CFakeLink::Reserved, true},
        {"core stream: its connection with the core library", CFakeLink::Core, true},
        {"both: the core stream's way", CFakeLink::Core | CFakeLink::Reserved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link->Reset();
        core->Reset();
        CFakeLink fake(c.offers);
        IUnknown* expected = fake.Identity();
        if (c.offers & CFakeLink::Core)
            expected = &fake.core;
        else if (c.offers & CFakeLink::Reserved)
            expected = static_cast<IReservedStreamConnection*>(&fake);
        {
            auto stream = Open(fake.Identity());
            fake_olk::State& used = c.throughCore ? *core : *link;
            fake_olk::State& unused = c.throughCore ? *link : *core;
            ASSERT_EQ(used.registrations.size(), 1u);
            EXPECT_EQ(used.registrations[0].object, expected);
            EXPECT_EQ(used.registrations[0].name, u"StreamTest");
            EXPECT_EQ(used.registrations[0].options, 9u);
            EXPECT_EQ(used.CallNames(), (std::vector<std::string>{"OLKRegister", "OLKGetObjectID", "OLKEnableObjectIDFilter"}));
            EXPECT_EQ(used.Last("OLKEnableObjectIDFilter")->args[1], 1u);
            EXPECT_TRUE(unused.calls.empty());
            EXPECT_EQ(stream->GetObjectId(), kObjectId);
            EXPECT_EQ(fake.core.References(), (c.offers & CFakeLink::Core) ? 1u : 0u);  // the library's only
            used.calls.clear();
        }
        fake_olk::State& used = c.throughCore ? *core : *link;
        EXPECT_EQ(used.CallNames(), (std::vector<std::string>{"OLKReleaseObjectID", "OLKUnregister"}));
        EXPECT_TRUE(used.registrations.empty());
        EXPECT_EQ(fake.References(), 0u);
        EXPECT_EQ(fake.core.References(), 0u);
    }
}

TEST_F(Stream, TheMessageLayersFormTakesLogAndHeapSizeTheOtherWayRound)
{
    CStream stream(plainLink.Identity(), u"MessageBase", &log, 64, 1);
    ASSERT_EQ(link->registrations.size(), 1u);
    EXPECT_EQ(link->registrations[0].name, u"MessageBase");
    CPhoNetMessage frame(&log);
    link->Deliver(Bytes(8, 0));
    ASSERT_EQ(stream.Wait(frame), StreamError::Success);
    EXPECT_EQ(link->Last("OLKReceive")->args[1], 64u);
    EXPECT_TRUE(Logged("Message received: 00,00,00,00,00,00,00,00", kLogLevelDump));
}

// Open streams share the binding of the library the registry names; every stream still
// reads the registry, so a changed value or a missing key acts as with a binding per stream.
TEST_F(Stream, OpenStreamsShareTheBindingOfTheLibraryTheRegistryNames)
{
    CFakeLink reserved(CFakeLink::Reserved);
    auto first = Open(plainLink.Identity());
    auto second = Open(plainLink.Identity());
    auto throughCore = Open(reserved.Identity());
    EXPECT_EQ(&first->GetLibrary(), &second->GetLibrary());
    EXPECT_NE(&first->GetLibrary(), &throughCore->GetLibrary());
    EXPECT_EQ(link->registrations.size(), 2u);

    platform::test::RemoveRegistryKey(comm_test::kLinkKey);
    EXPECT_THROW(
        try { Open(plainLink.Identity()); } catch (const Qel::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), StreamError::LinkKeyMissing);
            throw;
        },
        Qel::CHrException);
    comm_test::UseLinkLibrary("link_v3");
    EXPECT_THROW(Open(plainLink.Identity()), Qel::CHrException);
    comm_test::UseLinkLibrary("link_v4_without_rx");
    auto other = Open(plainLink.Identity());
    const auto* otherLibrary = dynamic_cast<const COstrelLinkDll*>(&other->GetLibrary());
    ASSERT_TRUE(otherLibrary);
    EXPECT_EQ(otherLibrary->GetProductMajorVersion(), 4);
    EXPECT_EQ(dynamic_cast<const COstrelLinkDll&>(first->GetLibrary()).GetProductMajorVersion(), 5);

    // The library the registry names again is the one the first two streams hold.
    comm_test::UseLinkLibrary("link_v5");
    auto third = Open(plainLink.Identity());
    EXPECT_NE(&third->GetLibrary(), &other->GetLibrary());
    EXPECT_EQ(&third->GetLibrary(), &first->GetLibrary());
}

// The module keeps the binding of a library file for its life: a stream after the last one
// gone gets it again, loaded and checked; another file put at the path is loaded, checked
// and bound anew.
TEST_F(Stream, TheBindingOfALibraryFileOutlivesItsStreamsUntilTheFileChanges)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kx_comm_kept_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto put = [&](const char* variant) {
        fs::copy_file(comm_test::ProgramFolder() / "comm_fakes" / variant / "libostrel_link.so", folder / "next.so",
                      fs::copy_options::overwrite_existing);
        fs::rename(folder / "next.so", folder / "libostrel_link.so");  // a new file, as an installer puts it
    };
    std::u16string registryFolder = platform::utf8_to_wide(folder.string());
    std::ranges::replace(registryFolder, u'/', u'\\');
    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", registryFolder);

    put("link_v5");
    const COstrelDll* first = &Open(plainLink.Identity())->GetLibrary();  // the stream is gone at once
    const COstrelDll* again = &Open(plainLink.Identity())->GetLibrary();
    EXPECT_EQ(again, first);

    put("link_v3");
    EXPECT_THROW(
        try { Open(plainLink.Identity()); } catch (const Qel::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), StreamError::LibraryTooOld);
            throw;
        },
        Qel::CHrException);
    put("link_v4_without_rx");
    const auto renewed = Open(plainLink.Identity());
    const auto* library = dynamic_cast<const COstrelLinkDll*>(&renewed->GetLibrary());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->GetProductMajorVersion(), 4);
    EXPECT_EQ(&Open(plainLink.Identity())->GetLibrary(), library);
    fs::remove_all(folder);
}

TEST_F(Stream, ConstructionFailuresAreThrownWithTheirCode)
{
    struct Case {
        const char* name;
        std::function<void(fake_olk::State&, CFakeLink&)> arrange;
        int offers;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no link library key", [](fake_olk::State&, CFakeLink&) { platform::test::RemoveRegistryKey(comm_test::kLinkKey); }, CFakeLink::None,
         StreamError::LinkKeyMissing},
        {"a link library too old", [](fake_olk::State&, CFakeLink&) { comm_test::UseLinkLibrary("link_v3"); }, CFakeLink::None,
         StreamError::LibraryTooOld},
        {"no core library", [](fake_olk::State&, CFakeLink&) { comm_test::UseCoreLibrary("missing"); }, CFakeLink::Reserved,
         StreamError::LibraryNotLoaded},
        {"the core stream gives no connection", [](fake_olk::State&, CFakeLink& fake) { fake.coreResult = E_ACCESSDENIED; }, CFakeLink::Core,
         E_ACCESSDENIED},
        {"the core stream gives a null connection", [](fake_olk::State&, CFakeLink& fake) { fake.coreObject = nullptr; }, CFakeLink::Core,
         E_POINTER},
        {"registration refused", [](fake_olk::State& library, CFakeLink&) { library.failures["OLKRegister"] = olk::kDriverInitFailed; },
         CFakeLink::None, olk::kDriverInitFailed},
        {"no object id", [](fake_olk::State& library, CFakeLink&) { library.failures["OLKGetObjectID"] = olk::kConnectionNotOpen; }, CFakeLink::None,
         olk::kConnectionNotOpen},
        {"filter refused", [](fake_olk::State& library, CFakeLink&) { library.failures["OLKEnableObjectIDFilter"] = olk::kNotSupported; },
         CFakeLink::None, olk::kNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::test::ResetRegistry();
        comm_test::UseLinkLibrary("link_v5");
        comm_test::UseCoreLibrary("core");
        link->Reset();
        core->Reset();
        CFakeLink fake(c.offers);
        c.arrange(*link, fake);
        try {
            Open(fake.Identity());
            ADD_FAILURE() << "constructed";
        } catch (const Qel::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), c.expected);
        }
        // A registration made before the failure is given back.
        EXPECT_TRUE(link->registrations.empty());
        EXPECT_TRUE(core->registrations.empty());
        EXPECT_EQ(link->Count("OLKRegister"), link->Count("OLKUnregister") + (c.expected == olk::kDriverInitFailed));
        EXPECT_EQ(fake.References(), 0u);
        EXPECT_EQ(fake.core.References(), 0u);
    }
    EXPECT_THROW(Open(nullptr), Qel::CHrException);
}

TEST_F(Stream, SendGivesAnIsiMessageAFreshTransactionIdAndTheObjectId)
{
    auto stream = Open(plainLink.Identity());
    CIsiMessage request(&log);
    FillRequest(request);
    DWORD sendValue = 0;
    ASSERT_EQ(stream->Send(request, &sendValue), StreamError::Success);

    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0], (Bytes{0x00, 0x00, 0x10, 0x1B, 0x00, 0x05, 0x00, kObjectId, kFirstTransaction, 0x07, 0x00}));
    EXPECT_EQ(link->sendValues[0], &sendValue);
    // handle, size, type (an ISI message goes as a PhoNet frame), 1, the send time-out, 0, 0, 0
    const auto& args = link->Last("OLKSend")->args;
    EXPECT_EQ(std::vector<DWORD>(args.begin() + 1, args.end()), (std::vector<DWORD>{11, 3, 1, 5000, 0, 0, 0}));
    // The message's own bytes were changed.
    EXPECT_EQ(request.GetByte(8), kFirstTransaction);
    EXPECT_EQ(request.GetByte(7), kObjectId);

    ASSERT_EQ(stream->Send(request, &sendValue), StreamError::Success);
    EXPECT_EQ(link->sent[1][8], kFirstTransaction + 1);
    EXPECT_TRUE(Logged("Message sent: 00,00,10,1b,00,05,00,5a,20,07,00", kLogLevelDump));
}

TEST_F(Stream, PhoNetFramesKeepByteEightAndRawMessagesLeaveAsTheyAre)
{
    auto stream = Open(plainLink.Identity());
    CPhoNetMessage frame(&log);
    frame.SetHeaderByte(3, 0x6D);
    frame.SetHeaderByte(7, 0x01);
    const BYTE payload[] = {0x77, 0x12};
    frame.SetPayload(payload, 2);
    DWORD sendValue = 0;
    ASSERT_EQ(stream->Send(frame, &sendValue), StreamError::Success);
    EXPECT_EQ(link->sent[0], (Bytes{0x00, 0x00, 0x10, 0x6D, 0x00, 0x04, 0x00, kObjectId, 0x77, 0x12}));
    EXPECT_EQ(link->Count("OLKGetUTID"), 0u);

    CMessage raw(MessageType::Raw, &log);
    raw.SetData(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(stream->Send(raw, &sendValue), StreamError::Success);
    EXPECT_EQ(link->sent[1], (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(link->Last("OLKSend")->args[2], MessageType::Raw);
}

TEST_F(Stream, ObjectIdFilterSwitch)
{
    auto stream = Open(plainLink.Identity());
    EXPECT_EQ(stream->EnableObjectIdFilter(0), StreamError::Success);
    EXPECT_EQ(link->Last("OLKEnableObjectIDFilter")->args[1], 0u);
    EXPECT_EQ(stream->EnableObjectIdFilter(7), StreamError::Success);  // keeps the switch
    EXPECT_EQ(link->Last("OLKEnableObjectIDFilter")->args[1], 0u);
    EXPECT_EQ(link->Count("OLKGetObjectID"), 1u);  // the id is asked for once

    CPhoNetMessage frame(&log);
    frame.SetHeaderByte(7, 0x01);
    DWORD sendValue = 0;
    ASSERT_EQ(stream->Send(frame, &sendValue), StreamError::Success);
    EXPECT_EQ(link->sent[0][7], 0x01);

    link->failures["OLKEnableObjectIDFilter"] = olk::kConnectionNotOpen;
    EXPECT_EQ(stream->EnableObjectIdFilter(1), olk::kConnectionNotOpen);
}

TEST_F(Stream, MessagesTooShortForTheirHeaderAreNotSent)
{
    auto stream = Open(plainLink.Identity());
    CIsiMessage withoutTransactionId(&log);  // 8 bytes: no byte 8 to write
    DWORD sendValue = 0;
    EXPECT_EQ(stream->Send(withoutTransactionId, &sendValue), StreamError::MessageTooShort);
    EXPECT_EQ(TakeErrorDescription(), "Communication stream error: The message of 8 bytes is too short for its header of 9 bytes");
    CMessage shortFrame(MessageType::PhoNet, &log);
    shortFrame.SetData(Bytes{0, 0, 0x10});
    EXPECT_EQ(stream->Send(shortFrame, &sendValue), StreamError::MessageTooShort);
    EXPECT_TRUE(link->sent.empty());
    EXPECT_EQ(shortFrame.GetSize(), 3u);
}

TEST_F(Stream, SendAndWaitTakesTheMatchingReply)
{
    auto stream = Open(plainLink.Identity());
    AnswerEveryRequest();
    link->Deliver(Bytes{0x00, 0x10, 0x00, 0x1B, 0x00, 0x05, 0x00, 0x00, 0x01, 0x08, 0x00});  // stale, from before
    link->calls.clear();

    CIsiMessage request(&log);
    FillRequest(request);
    CIsiMessage response(&log);
    ASSERT_EQ(stream->SendAndWait(request, response), StreamError::Success);
    EXPECT_EQ(BytesOf(response), ReplyTo(link->sent[0]));
    EXPECT_EQ(link->CallNames(), (std::vector<std::string>{"OLKClearBuffer", "OLKGetUTID", "OLKSend", "OLKReceive"}));
    // handle, the buffer's size, the receive time-out, 0, 0, 0
    const auto& args = link->Last("OLKReceive")->args;
    EXPECT_EQ(std::vector<DWORD>(args.begin() + 1, args.end()), (std::vector<DWORD>{1024, 5000, 0, 0, 0}));
    EXPECT_TRUE(Logged("Message received: 00,10,00,1b,00,05,5a,00,20,08,00", kLogLevelDump));
}

TEST_F(Stream, AReplyThatDoesNotMatchFailsAfterTheResponseTookItsBytes)
{
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> reply;
        DWORD responseType;
        HRESULT expected;
    };
    const Case cases[] = {
        {"another transaction id", [](const Bytes& r) { auto b = ReplyTo(r); b[8] ^= 0xFF; return b; }, MessageType::Isi,
         StreamError::ReplyMismatch},
        {"another resource", [](const Bytes& r) { auto b = ReplyTo(r); b[3] = 0x6D; return b; }, MessageType::Isi,
         StreamError::ReplyMismatch},
        {"too short to hold a resource", [](const Bytes&) { return Bytes{0x00, 0x10, 0x00}; }, MessageType::Isi,
         StreamError::ReplyMismatch},
        {"too short to hold a transaction id", [](const Bytes& r) { auto b = ReplyTo(r); b.resize(8); return b; },
         MessageType::Isi, StreamError::ReplyMismatch},
        {"a PhoNet response is compared by its resource only",
         [](const Bytes& r) { auto b = ReplyTo(r); b[8] ^= 0xFF; return b; }, MessageType::PhoNet, StreamError::ReplyMismatch},
        {"a raw response is not checked", [](const Bytes& r) { auto b = ReplyTo(r); b[3] = 0x6D; b[8] ^= 0xFF; return b; },
         MessageType::Raw, StreamError::Success},
        {"nor an empty one", [](const Bytes&) { return Bytes{}; }, MessageType::Raw, StreamError::Success},
    };
    auto stream = Open(plainLink.Identity());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes replied;
        link->onSend = [&](fake_olk::State& state, const Bytes& frame) {
            replied = c.reply(frame);
            state.Deliver(replied);
        };
        CIsiMessage request(&log);
        FillRequest(request);
        CMessage response(c.responseType, &log);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(stream->SendAndWait(request, response), c.expected);
        EXPECT_EQ(response.GetSize(), replied.size());
        const Bytes taken(response.GetData()->begin(), response.GetData()->end());
        if (replied.size() >= 6) {
            EXPECT_EQ(Bytes(taken.begin() + 6, taken.end()), Bytes(replied.begin() + 6, replied.end()));
        }
        if (c.expected == StreamError::ReplyMismatch) {
            EXPECT_EQ(TakeErrorDescription(), "Communication stream error: The reply does not match the request");
        }
    }
}

TEST_F(Stream, APhoNetExchangeMatchesByResource)
{
    auto stream = Open(plainLink.Identity());
    link->onSend = [](fake_olk::State& state, const Bytes& frame) {
        state.Deliver(Bytes{0x00, 0x10, 0x00, frame[3], 0x00, 0x03, 0x00, 0x00, 0x42});
    };
    CPhoNetMessage request(&log);
    request.SetHeaderByte(3, 0x7A);
    CPhoNetMessage response(&log);
    EXPECT_EQ(stream->SendAndWait(request, response), StreamError::Success);
}

TEST_F(Stream, MessageApiErrorsBecomeTheirCodeWithErrorInformation)
{
    auto stream = Open(plainLink.Identity());
    AnswerEveryRequest();
    CIsiMessage request(&log);
    FillRequest(request);
    request.SetHeaderByte(3, 0x6D);  // the reply comes from the file server
    CDecodingResponse response;
    EXPECT_EQ(stream->SendAndWait(request, response), hr(0x8403000C));
    EXPECT_EQ(response.received.size(), 11u);
    const char* text = "Qel::ServerApi::Info::CVersionReadResp::SetData(): the message comes from resource 0x6D, not from 0x1B";
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR description;
    CComBSTR source;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ(platform::to_narrow(description.view()), text);
    EXPECT_EQ(platform::to_narrow(source.view()), response.location);
    EXPECT_TRUE(Logged(text, kLogLevelError));

    CUnencodableRequest unencodable;
    DWORD sendValue = 0;
    EXPECT_EQ(stream->Send(unencodable, &sendValue), hr(0x84030003));
    EXPECT_EQ(TakeErrorDescription(), "Qel::ServerApi::Info::CVersionReadReq::GetData(): a field is not set");
    EXPECT_EQ(link->sent.size(), 1u);
}

TEST_F(Stream, ATimeOutOfTheLibraryIsPassedOnAndTheStreamStaysUsable)
{
    auto stream = Open(plainLink.Identity());
    CIsiMessage request(&log);
    FillRequest(request);
    CIsiMessage response(&log);
    const DWORD start = GetTickCount();
    EXPECT_EQ(stream->SendAndWait(request, response), olk::kTimeout);
    EXPECT_EQ(GetTickCount() - start, CStream::kDefaultTimeoutMs);

    AnswerEveryRequest();
    EXPECT_EQ(stream->SendAndWait(request, response), StreamError::Success);
    EXPECT_EQ(response.GetByte(8), kFirstTransaction + 1);

    link->failures["OLKSend"] = olk::kSendFailed;
    EXPECT_EQ(stream->SendAndWait(request, response), olk::kSendFailed);
    link->failures["OLKClearBuffer"] = olk::kConnectionNotOpen;
    EXPECT_EQ(stream->ClearReceiveBuffer(), olk::kConnectionNotOpen);
    EXPECT_EQ(stream->SendAndWait(request, response), olk::kConnectionNotOpen);
}

TEST_F(Stream, TimeOutSelectors)
{
    auto stream = Open(plainLink.Identity());
    DWORD ms = 0;
    EXPECT_EQ(stream->GetTimeout(CStream::kReceiveTimeout, &ms), StreamError::Success);
    EXPECT_EQ(ms, 5000u);
    EXPECT_EQ(stream->GetTimeout(CStream::kSendTimeout, &ms), StreamError::Success);
    EXPECT_EQ(ms, 5000u);

    EXPECT_EQ(stream->SetTimeout(CStream::kReceiveTimeout, 250), StreamError::Success);
    EXPECT_EQ(stream->SetTimeout(CStream::kSendTimeout, 1234), StreamError::Success);
    EXPECT_EQ(stream->SetTimeout(2, 99), StreamError::BadTimeoutSelector);
    EXPECT_EQ(TakeErrorDescription(), "Communication stream error: Unknown time-out selector");
    EXPECT_TRUE(Logged("Unknown time-out selector", kLogLevelError));
    EXPECT_EQ(stream->GetTimeout(CStream::kReceiveTimeout, &ms), StreamError::Success);
    EXPECT_EQ(ms, 250u);
    EXPECT_EQ(stream->GetTimeout(CStream::kSendTimeout, &ms), StreamError::Success);
    EXPECT_EQ(ms, 1234u);
    EXPECT_EQ(stream->GetTimeout(CStream::kReceiveTimeout, nullptr), StreamError::NullPointer);
    EXPECT_EQ(stream->GetTimeout(2, &ms), StreamError::BadTimeoutSelector);

    // The new time-outs apply from the next call.
    CPhoNetMessage frame(&log);
    DWORD sendValue = 0;
    ASSERT_EQ(stream->Send(frame, &sendValue), StreamError::Success);
    EXPECT_EQ(link->Last("OLKSend")->args[4], 1234u);
    const DWORD start = GetTickCount();
    EXPECT_EQ(stream->Wait(frame), olk::kTimeout);
    EXPECT_EQ(GetTickCount() - start, 250u);

    // A zero time-out takes only what has already arrived.
    ASSERT_EQ(stream->SetTimeout(CStream::kReceiveTimeout, 0), StreamError::Success);
    EXPECT_EQ(stream->Wait(frame), olk::kTimeout);
    EXPECT_EQ(GetTickCount() - start, 250u);
    link->Deliver(Bytes{0x00, 0x10, 0x00, 0x7A, 0x00, 0x02, 0x01, 0x00});
    EXPECT_EQ(stream->Wait(frame), StreamError::Success);
    EXPECT_EQ(GetTickCount() - start, 250u);
}

TEST_F(Stream, AReplyLaterThanTheRequestButWithinTheTimeOut)
{
    auto stream = Open(plainLink.Identity());
    link->onSend = [this](fake_olk::State& state, const Bytes& frame) {
        clock.Schedule(1200, [&state, reply = ReplyTo(frame)] { state.Deliver(reply); });
    };
    CIsiMessage request(&log);
    FillRequest(request);
    CIsiMessage response(&log);
    const DWORD start = GetTickCount();
    EXPECT_EQ(stream->SendAndWait(request, response), StreamError::Success);
    EXPECT_EQ(GetTickCount() - start, 1200u);
}

TEST_F(Stream, WaitHandsOverTheReceivedFrameUnchanged)
{
    auto stream = Open(plainLink.Identity());
    const Bytes frame{0x00, 0x10, 0x00, 0x3F, 0x12, 0x34, 0x01, 0x5A, 0xEE, 0xEE};  // its length field is wrong
    link->Deliver(frame);
    CPhoNetMessage received(&log);
    received.SetData(Bytes(50, 0xCC));
    ASSERT_EQ(stream->Wait(received), StreamError::Success);
    EXPECT_EQ(received.GetSize(), frame.size());
    for (DWORD i = 0; i < frame.size(); ++i)
        EXPECT_EQ(received.GetByte(i), frame[i]) << i;
}

TEST_F(Stream, NeverTakesMoreThanTheBufferHoldsOrTheLibraryDelivered)
{
    auto stream = Open(plainLink.Identity(), 16);
    Bytes longFrame(40);
    for (std::size_t i = 0; i < longFrame.size(); ++i)
        longFrame[i] = static_cast<BYTE>(i);
    CMessage received(MessageType::Raw, &log);

    // The library copies 16 bytes and says so.
    link->Deliver(longFrame);
    ASSERT_EQ(stream->Wait(received), StreamError::Success);
    EXPECT_EQ(*received.GetData(), Bytes(longFrame.begin(), longFrame.begin() + 16));

    // The library copies 16 bytes and claims 40: the buffer's 16 are taken.
    link->reportedLength = 40;
    link->Deliver(longFrame);
    ASSERT_EQ(stream->Wait(received), StreamError::Success);
    EXPECT_EQ(*received.GetData(), Bytes(longFrame.begin(), longFrame.begin() + 16));

    // After clearing, what the library claims beyond what it copied is zeros, not an older frame.
    ASSERT_EQ(stream->ClearReceiveBuffer(), StreamError::Success);
    link->reportedLength = 12;
    link->Deliver(Bytes(8, 0xAB));
    ASSERT_EQ(stream->Wait(received), StreamError::Success);
    Bytes expected(8, 0xAB);
    expected.resize(12, 0);
    EXPECT_EQ(*received.GetData(), expected);
}

TEST_F(Stream, TracesItsOperations)
{
    auto stream = Open(plainLink.Identity());
    CPhoNetMessage frame(&log);
    DWORD sendValue = 0;
    stream->Send(frame, &sendValue);
    int entered = 0;
    for (const auto& record : hostLog->Records())
        entered += record.method == host::LoggedRecord::Scope && record.text == "Qel::Communication::CStream::Send";
    EXPECT_EQ(entered, 2);  // entry and exit
    EXPECT_TRUE(Logged("Qel::Communication::CStream::DoLinkStreamConnectionConstruct", kLogLevelTrace));
}

}  // namespace
