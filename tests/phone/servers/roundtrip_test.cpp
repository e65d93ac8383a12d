// The message classes against the simulated phone's servers, through the host's link, the
// communication library and Qel::Communication::CStream::SendAndWait: what is set is read
// back, and the phone's refusals and faults reach the caller as their codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "comm/stream.h"
#include "comm/streamerror.h"
#include "host/simulated_phone.h"
#include "phone/phone.h"
#include "phone/servers/garbage.h"
#include "phone/servers/nvd.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "serverapi/errors.h"
#include "serverapi/nvd.h"
#include "serverapi/srvgarbage.h"

namespace {

using namespace Qel::ServerApi;
using Qel::Communication::CStream;
using Qel::Communication::StreamError::Success;

// The communication library is the one built beside the test program, while it lives.
struct ProgramsLibraries {
    ProgramsLibraries()
    {
        std::u16string folder = platform::utf8_to_wide(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        for (char16_t& c : folder)
            if (c == u'/')
                c = u'\\';
        platform::test::ResetRegistry();
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll", folder);
    }
    ~ProgramsLibraries() { platform::test::ResetRegistry(); }
};

std::shared_ptr<phone::Phone> PhoneWithServers(phone::NvdServer*& nvd, phone::GarbageServer*& garbage)
{
    auto simulated = std::make_shared<phone::Phone>();
    nvd = static_cast<phone::NvdServer*>(&simulated->AddServer(std::make_unique<phone::NvdServer>()));
    garbage = static_cast<phone::GarbageServer*>(&simulated->AddServer(std::make_unique<phone::GarbageServer>()));
    return simulated;
}

class RoundTrip : public ::testing::Test {
protected:
    ProgramsLibraries libraries;
    platform::ScopedVirtualClock clock;
    phone::NvdServer* nvd = nullptr;
    phone::GarbageServer* garbage = nullptr;
    host::SimulatedPhone setup = host::ConnectSimulatedPhone({}, PhoneWithServers(nvd, garbage));
    CStream stream{setup.link, u"PhoneServersTest", 4096, nullptr, 1};
};

TEST_F(RoundTrip, AnNvdSettingWrittenIsReadBack)
{
    Nvd::CSetReq set(300, 0, 2);
    for (const DWORD value : {0xAA, 0xBB, 0xCC})
        set.AddData(value);
    Nvd::CSetResp setResponse;
    ASSERT_EQ(stream.SendAndWait(set, setResponse), Success);
    EXPECT_EQ(setResponse.GetField1(), 0u);
    EXPECT_EQ(nvd->Setting(300), (std::vector<BYTE>{0, 0, 0xAA, 0xBB, 0xCC}));

    Nvd::CGetReq get(300, 0, 2, 3);
    Nvd::CGetResp getResponse;
    ASSERT_EQ(stream.SendAndWait(get, getResponse), Success);
    EXPECT_EQ(getResponse.GetField1(), 0u);
    EXPECT_EQ(getResponse.GetField2(), 300u);
    EXPECT_EQ(getResponse.GetField4(), 3u);
    ASSERT_EQ(getResponse.GetDataCount(), 2u);
    EXPECT_EQ(getResponse.GetData(0), 0xBBu);
    EXPECT_EQ(getResponse.GetData(1), 0xCCu);
}

TEST_F(RoundTrip, TheNvdServersStatusesReachTheCaller)
{
    Nvd::CGetReq get(7, 0, 4, 0);
    Nvd::CGetResp response;
    ASSERT_EQ(stream.SendAndWait(get, response), Success);
    EXPECT_EQ(response.GetField1(), phone::NvdServer::kEmpty);
    EXPECT_EQ(response.GetDataCount(), 0u);

    nvd->ForceStatus(phone::NvdServer::kGetRequest, 5);
    nvd->SetSetting(7, {1, 2, 3, 4});
    ASSERT_EQ(stream.SendAndWait(get, response), Success);
    EXPECT_EQ(response.GetField1(), 5u);
}

TEST_F(RoundTrip, AGarbageSettingWrittenIsReadBack)
{
    Srvgarbage::CSettValueSetReq set;
    set.SetField1(7);
    for (const DWORD value : {1, 2, 3})
        set.AddSettingvalue(value);
    Srvgarbage::CSettValueSetResp setResponse;
    ASSERT_EQ(stream.SendAndWait(set, setResponse), Success);
    EXPECT_EQ(setResponse.GetField1(), 7u);
    EXPECT_EQ(setResponse.GetField2(), 0u);

    Srvgarbage::CSettValueGetReq get(7);
    Srvgarbage::CSettValueGetResp getResponse;
    ASSERT_EQ(stream.SendAndWait(get, getResponse), Success);
    EXPECT_EQ(getResponse.GetField2(), 0u);
    ASSERT_EQ(getResponse.GetSettingvalueCount(), 3u);
    EXPECT_EQ(getResponse.GetSettingvalue(2), 3u);

    garbage->ForceStatus(phone::GarbageServer::kGetRequest, 4);
    ASSERT_EQ(stream.SendAndWait(get, getResponse), Success);
    EXPECT_EQ(getResponse.GetField2(), 4u);
    EXPECT_EQ(getResponse.GetSettingvalueCount(), 0u);
}

TEST_F(RoundTrip, TheCommonRepliesAndMalformedFramesGiveTheirCodes)
{
    struct Case {
        const char* name;
        phone::Fault fault;
        HRESULT code;
    };
    const Case cases[] = {
        {"entity not reachable", phone::Fault::EntityNotReachable(), Error::EntityNotReachable},
        {"not authenticated", phone::Fault::NotAuthenticated(), Error::ServiceNotAuthenticated},
        {"a lying length", phone::Fault::LyingLength(2), Error::WrongLength},
        {"a truncated frame", phone::Fault::Truncated(9), Error::WrongLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup.phone->InjectFault(c.fault);
        Srvgarbage::CSettValueGetReq get(1);
        Srvgarbage::CSettValueGetResp response;
        EXPECT_EQ(stream.SendAndWait(get, response), c.code);
    }

    // A server that does not know the request answers 0xF0/0x01.
    Qel::Communication::CIsiMessage unknown(nullptr);
    unknown.SetHeaderByte(3, Nvd::kResource);
    unknown.SetHeaderByte(9, 0x55);
    Nvd::CGetResp response;
    EXPECT_EQ(stream.SendAndWait(unknown, response), Error::ServiceNotIdentified);
}

}  // namespace
