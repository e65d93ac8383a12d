// The common responses: any response of a server meets them first and reports them with
// their own codes; other 0xF0 frames go on to the response's own decoding.
#include "support/serverapi_golden.h"
#include "serverapi/nvd.h"
#include "serverapi/probe.h"
#include "serverapi/srvgarbage.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;

struct CommonCase {
    const char* name;
    BYTE resource;
    const char* fromTransactionId;
    HRESULT code;
    const char* text;  // part of the error text
};
void PrintTo(const CommonCase& c, std::ostream* out) { *out << c.name; }

template <class Response>
Failure Decoding(const Bytes& frame)
{
    Response response;
    return FailureOf([&] { response.SetData(frame); });
}

class CommonResponses : public ::testing::TestWithParam<CommonCase> {};

TEST_P(CommonResponses, ReachEveryResponseOfTheServer)
{
    const CommonCase& c = GetParam();
    const Bytes frame = Frame(c.resource, c.fromTransactionId);
    std::vector<Failure> failures;
    if (c.resource == Nvd::kResource) {
        failures = {Decoding<Nvd::CGetResp>(frame), Decoding<Nvd::CSetResp>(frame)};
    } else {
        failures = {Decoding<Srvgarbage::CSettValueGetResp>(frame), Decoding<Srvgarbage::CSettValueSetResp>(frame)};
    }
    for (const Failure& failure : failures) {
        EXPECT_EQ(failure.code, c.code);
        EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CommonResponses,
    ::testing::Values(
        CommonCase{"NotIdentified", 0x43, "01 F0 01 05 00 00 00 00", Error::ServiceNotIdentified,
                   "The phone server 0x43 does not know the message 0x05 (sub-message 0x00)"},
        CommonCase{"NotReachable", 0x7A, "01 F0 14 02 00 00 00 00", Error::EntityNotReachable, "The phone server 0x7A cannot be reached (message 0x02)"},
        CommonCase{"NotAuthenticated", 0x43, "01 F0 17 05", Error::ServiceNotAuthenticated, "asks for authentication"},
        // Too short for a common response: the response's own decoding fails on the id.
        CommonCase{"TenBytes", 0x43, "01 F0", Error::WrongMessageId, "message id 0xF0"},
        CommonCase{"OtherSubMessage", 0x7A, "01 F0 13 01 00 00 00 00", Error::WrongMessageId, "message id 0xF0"},
        // A common response shorter than its fields is none.
        CommonCase{"ShortNotIdentified", 0x43, "01 F0 01 05", Error::WrongMessageId, "message id 0xF0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommonResponses, AFrameFromAnotherResourceIsNoneOfTheServers)
{
    const Failure failure = Decoding<Nvd::CGetResp>(Frame(0x44, "01 F0 01 05 00 00 00 00"));
    EXPECT_EQ(failure.code, Error::WrongResource);
}

TEST(CommonResponses, TheCheckRunsBeforeTheResponseIsReset)
{
    Srvgarbage::CSettValueSetResp response;
    response.SetData(Frame(0x7A, "01 05 07 03"));
    const Bytes common = Frame(0x7A, "02 F0 17 04");
    EXPECT_EQ(CodeOf([&] { response.SetData(common); }), Error::ServiceNotAuthenticated);
    EXPECT_EQ(response.GetField2(), 3u);
    EXPECT_EQ(response.GetRawData(), common);
}

TEST(CommonResponses, TheCommonClassesDecodeThemselvesAndKeepTheirBounds)
{
    Nvd::CCommServiceNotIdentifiedResp notIdentified;
    EXPECT_EQ(notIdentified.GetIsiVersion(), CIsiVersion(0, 31));
    notIdentified.SetData(Frame(0x43, "01 F0 01 05 09 12 00 00"));
    EXPECT_EQ(notIdentified.GetNotServedMessageid(), 5u);
    EXPECT_EQ(notIdentified.GetNotServedSubmessageid(), 0x12u);
    EXPECT_EQ(CodeOf([&] { notIdentified.SetData(Frame(0x43, "01 F0 14 05 00 00 00 00")); }), Error::WrongSubMessageId);

    Nvd::CCommIsaEntityNotReachableResp notReachable;
    EXPECT_EQ(CodeOf([&] { notReachable.SetIsiVersion({0, 18}); }), Error::VersionOutOfRange);
    Srvgarbage::CCommServiceNotAuthenticatedResp notAuthenticated;
    EXPECT_EQ(CodeOf([&] { notAuthenticated.SetIsiVersion({0, 25}); }), Error::VersionOutOfRange);
    notAuthenticated.SetIsiVersion({0, 26});
}

TEST(VersionQuery, TheAnswerDecodesPastTheCommonCheck)
{
    Probe::CCommIsiVersionGetReq request;
    EXPECT_EQ(ToHex(Encoded(request)), "00 00 10 7E 00 06 00 00 00 F0 12 00");
    Probe::CCommIsiVersionGetResp response;
    response.SetData(Frame(0x7E, "01 F0 13 0E 00 00 00 00"));
    EXPECT_EQ(response.GetIsiVersionZzz(), 14u);
    EXPECT_EQ(response.GetIsiVersionYyy(), 0u);
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(0x7E, "01 F0 01 F0 00 12 00 00")); }), Error::ServiceNotIdentified);
}

}  // namespace
