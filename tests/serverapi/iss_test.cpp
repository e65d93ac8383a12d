// The ISA-settings server's classes: the import request and its answer, the common
// responses at their own version, the zero bytes every answer must end in, and every
// prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/iss.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Iss;

const Bytes kImported = Frame(kResource, "01 05 00");
const Bytes kNotIdentified = Frame(kResource, "01 F0 01 04 00 00 00 00");
const Bytes kNotReachable = Frame(kResource, "01 F0 14 04 09 00 00 00");

TEST(Iss, TheImportRequestIsTheMessageIdAlone)
{
    CImportVariantDefaultsReq request;
    ExpectGoldenFrames({{Encoded(request), "00 00 10 A7 00 04 00 00, 00, 04"}});
}

TEST(Iss, ClassesTakeTheirVersionsAndBounds)
{
    EXPECT_EQ(CImportVariantDefaultsReq().GetIsiVersion(), CIsiVersion(1, 1));
    EXPECT_EQ(CImportVariantDefaultsResp().GetIsiVersion(), CIsiVersion(1, 1));
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 27));
    EXPECT_EQ(CCommServiceNotAuthenticatedResp().GetIsiVersion(), CIsiVersion(0, 27));
    struct Case {
        const char* what;
        std::function<void()> set;
        HRESULT code;
    };
    const Case cases[] = {
        {"the request at 0.0", [] { CImportVariantDefaultsReq().SetIsiVersion({0, 0}); }, S_OK},
        {"the answer at 1.0", [] { CImportVariantDefaultsResp().SetIsiVersion({1, 0}); }, S_OK},
        {"the answer at 0.9", [] { CImportVariantDefaultsResp().SetIsiVersion({0, 9}); }, Error::VersionOutOfRange},
        {"not identified at 0.0", [] { CCommServiceNotIdentifiedResp().SetIsiVersion({0, 0}); }, S_OK},
        {"not reachable at 0.18", [] { CCommIsaEntityNotReachableResp().SetIsiVersion({0, 18}); }, Error::VersionOutOfRange},
        {"not authenticated at 0.25", [] { CCommServiceNotAuthenticatedResp().SetIsiVersion({0, 25}); }, Error::VersionOutOfRange},
        {"not authenticated at 0.26", [] { CCommServiceNotAuthenticatedResp().SetIsiVersion({0, 26}); }, S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.set), c.code) << c.what;
}

TEST(Iss, TheImportAnswerReadsItsStatus)
{
    for (const BYTE status : {0, 1, 2, 5}) {
        CImportVariantDefaultsResp response;
        response.SetData(Frame(kResource, Bytes{0x01, 0x05, status, 0x00, 0x00, 0x00}));
        EXPECT_EQ(response.GetField1(), status);
    }
}

TEST(Iss, TheCommonResponsesReadTheirFieldsAndGuardTheirGetters)
{
    CCommServiceNotIdentifiedResp notIdentified;
    const Failure unset = FailureOf([&] { notIdentified.GetNotServedSubmessageid(); });
    EXPECT_EQ(unset.code, Error::FieldNotSet);
    EXPECT_NE(unset.text.find("Qel::ServerApi::Iss::CCommServiceNotIdentifiedResp::GetNotServedSubmessageid"), std::string::npos)
        << unset.text;
    notIdentified.SetData(kNotIdentified);
    EXPECT_EQ(notIdentified.GetNotServedMessageid(), 0x04u);
    EXPECT_EQ(notIdentified.GetNotServedSubmessageid(), 0x00u);

    CCommIsaEntityNotReachableResp notReachable;
    EXPECT_EQ(CodeOf([&] { notReachable.GetNotDeliveredMessageid(); }), Error::FieldNotSet);
    notReachable.SetData(kNotReachable);
    EXPECT_EQ(notReachable.GetNotDeliveredMessageid(), 0x04u);
    EXPECT_EQ(notReachable.GetField2(), 0x09u);
}

TEST(Iss, ACommonReplyToTheImportNamesTheServer)
{
    const Failure failure = FailureOf([] { CImportVariantDefaultsResp().SetData(kNotIdentified); });
    EXPECT_EQ(failure.code, Error::ServiceNotIdentified);
    EXPECT_NE(failure.text.find("0xA7"), std::string::npos) << failure.text;
}

// This server's answers end in zeros: a byte after the last field that is not zero makes
// the answer, and a common one, undecodable.
TEST(Iss, BadRepliesAreRefused)
{
    const auto import = Into<CImportVariantDefaultsResp>();
    ExpectRefusals({
        {"a byte after the status", import, Frame(kResource, "01 05 00 01"), Error::SubBlockEnd},
        {"a late byte after the status", import, Frame(kResource, "01 05 01 00 00 00 00 07"), Error::SubBlockEnd},
        {"not identified with a tail", Into<CCommServiceNotIdentifiedResp>(), Frame(kResource, "01 F0 01 04 00 00 00 00 05"), Error::SubBlockEnd},
        {"a common reply with a tail is no common reply", import, Frame(kResource, "01 F0 01 04 00 00 00 00 05"), Error::WrongMessageId},
        {"not reachable", import, kNotReachable, Error::EntityNotReachable},
        {"not authenticated", import, Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
        {"another server's frame", import, Frame(0xBA, "01 05 00"), Error::WrongResource},
        {"the request's id", import, Frame(kResource, "01 04 00"), Error::WrongMessageId},
    });
}

TEST(Iss, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CImportVariantDefaultsResp>(), kImported},
                              {Into<CCommServiceNotIdentifiedResp>(), kNotIdentified, {14, 15}},
                              {Into<CCommIsaEntityNotReachableResp>(), kNotReachable, {13, 14, 15}}},
                             true);
}

}  // namespace
