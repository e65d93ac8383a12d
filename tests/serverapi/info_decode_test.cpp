// The Info responses and blocks decoded: golden replies with what each yields, the version
// windows of the selection tables, the common responses, and every truncation of every
// golden reply refused with an error of the message API.
#include <gtest/gtest.h>

#include <functional>

#include "support/info_test_support.h"

namespace {

using namespace info_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Info;
namespace Shared = Qel::ServerApi::InfoShared;

// A version reply of eight kinds from both namespaces, in an order of their own.
const Bytes kMixedVersions = Hex(
    "00 10 00 1B 00 62 00 00 21 08, 00 08,"
    "48 0C 00 06 56 20 31 2E 30 00 00 00,"              // MCU software "V 1.0"
    "49 0C 00 01 30 38 30 30 00 00 00 00,"              // hardware 1 "0800"
    "6A 08 00 03 56 31 00 00,"                          // variant "V1"
    "A5 0C 00 02 04 48 44 44 00 00 00 00,"              // content 2 "HDD"
    "A6 0C 00 03 00 03 52 33 00 00 00 00,"              // ROFS 3 "R3"
    "7F 14 01 02 00 03 00 04 00 05 01 07 04 44 42 49 00 00 00 00,"  // DBI
    "AB 00 00 0C 00 03 46 57 00 00 00 00,"              // firmware id "FW"
    "82 04 00 01");                                     // MCU speed

const Bytes kRatBands =
    Hex("00 10 00 1B 00 8E 00 00 21 2F, 00 01, F0 00 88 00, 00 00 00 03, 00 00 00 0F, 80 00 00 01") + Zeros(30 * 4);

const Bytes kProductInfo = Hex(
    "00 10 00 1B 00 1A 00 00 21 16, 00 02,"
    "11 08 00 02 00 A4 00 00,"                          // USB NCM id
    "01 0C 00 08 56 65 6C 6D 6F 72 61 00");             // name "Velmora"

const Bytes kProfile = Hex("00 10 00 1B 00 16 00 00 21 2A, 00 01, 74 00 00 10 01 00 00 02 00 01 00 01 00 05 00 03");

void ExpectMixedVersions(const CVersionReadResp& r)
{
    EXPECT_EQ(r.GetField1(), 0u);
    EXPECT_EQ(r.GetSbMcuswVersion_001_000(0).GetField1(), u"V 1.0");
    EXPECT_EQ(r.GetSbHwVersion_001_000(0).GetField1(), 1u);
    EXPECT_EQ(r.GetSbHwVersion_001_000(0).GetField2(), u"0800");
    EXPECT_EQ(r.GetSbVariantVer_004_003(0).GetImageVer(), u"V1");
    ASSERT_EQ(r.GetSbContentVersions_005_010Count(), 1u);
    EXPECT_EQ(r.GetSbContentVersions_005_010(0).GetField1(), 2u);
    EXPECT_EQ(r.GetSbContentVersions_005_010(0).GetContVer(), u"HDD");
    ASSERT_EQ(r.GetSbRofsVersion_006_001Count(), 1u);
    EXPECT_EQ(r.GetSbRofsVersion_006_001(0).GetField1(), 3u);
    EXPECT_EQ(r.GetSbRofsVersion_006_001(0).GetRofsVer(), u"R3");
    const CSbDbiId_008_016& dbi = r.GetSbDbiId_008_016(0);
    EXPECT_EQ((std::vector<DWORD>{dbi.GetField1(), dbi.GetField2(), dbi.GetField3(), dbi.GetField4(), dbi.GetField5(), dbi.GetField6(), dbi.GetField7()}),
              (std::vector<DWORD>{1, 2, 3, 4, 5, 1, 7}));
    EXPECT_EQ(dbi.GetField8(), u"DBI");
    EXPECT_EQ(r.GetSbFwid_008_014(0).GetField1(), u"FW");
    EXPECT_EQ(r.GetSbMcuSpeedVersion_008_023(0).GetField1(), 1u);
    EXPECT_EQ(r.GetSbContentPackVer_004_003Count(), 0u);
    EXPECT_EQ(r.GetSbLcdVersion_001_000Count(), 0u);
}

TEST(InfoDecoding, AMixedVersionReplyFillsTheListOfEachKind)
{
    CVersionReadResp response;
    response.SetData(kMixedVersions);
    ExpectMixedVersions(response);
    EXPECT_EQ(ToHex(*response.GetData()), ToHex(kMixedVersions));
    EXPECT_EQ(response.GetSbVariantVer_004_003(0).GetIsiVersion(), CIsiVersion(8, 23));

    const CVersionReadResp copy(response);
    ExpectMixedVersions(copy);
    CVersionReadResp assigned;
    assigned = response;
    ExpectMixedVersions(assigned);
    EXPECT_EQ(ToHex(*assigned.GetData()), ToHex(kMixedVersions));
}

TEST(InfoDecoding, BlocksOfOneKindKeepTheirOrderAndAStatusComesWithoutBlocks)
{
    CVersionReadResp response;
    response.SetData(Hex("00 10 00 1B 00 1E 00 00 21 08, 00 02, A6 0C 00 02 00 03 52 32 00 00 00 00, A6 0C 00 01 00 03 52 31 00 00 00 00"));
    ASSERT_EQ(response.GetSbRofsVersion_006_001Count(), 2u);
    EXPECT_EQ(response.GetSbRofsVersion_006_001(0).GetRofsVer(), u"R2");
    EXPECT_EQ(response.GetSbRofsVersion_006_001(1).GetRofsVer(), u"R1");

    response.SetData(Hex("00 10 00 1B 00 06 00 00 21 08, 02 00"));
    EXPECT_EQ(response.GetField1(), 2u);
    EXPECT_EQ(response.GetSbRofsVersion_006_001Count(), 0u);
    EXPECT_EQ(CodeOf([&] { response.GetSbVariantVer_004_003(0); }), Error::ListEmpty);
}

TEST(InfoDecoding, TheOtherResponsesDecodeTheirGoldenReplies)
{
    CProductRatBandReadResp bands;
    bands.SetData(kRatBands);
    EXPECT_EQ(bands.GetField1(), 0u);
    ASSERT_EQ(bands.GetSbRatBandInfo_005_001Count(), 1u);
    const Shared::CSbRatBandInfo_005_001& block = bands.GetSbRatBandInfo_005_001(0);
    EXPECT_EQ(block.GetField1(), 3u);
    EXPECT_EQ(block.GetBandsCount(), 32u);
    EXPECT_EQ(block.GetBands(0), 0xFu);
    EXPECT_EQ(block.GetBands(1), 0x80000001u);
    EXPECT_EQ(block.GetBands(31), 0u);
    EXPECT_EQ(CodeOf([&] { block.GetBands(32); }), Error::IndexPastEnd);

    CProductInfoReadResp info;
    info.SetData(kProductInfo);
    ASSERT_EQ(info.GetSbUsbNcmId_008_017Count(), 1u);
    EXPECT_EQ(info.GetSbUsbNcmId_008_017(0).GetField1Count(), 2u);
    EXPECT_EQ(info.GetSbUsbNcmId_008_017(0).GetField1(1), 0xA4u);
    EXPECT_EQ(info.GetSbProductInfoName_001_000(0).GetField1(), u"Velmora");

    CPpDataReadResp profile;
    profile.SetData(kProfile);
    ASSERT_EQ(profile.GetSbPpData_004_017Count(), 1u);
    EXPECT_EQ(profile.GetSbPpData_004_017(0).GetField1(), 1u);
    EXPECT_EQ(profile.GetSbPpData_004_017(0).GetPpFeavalCount(), 2u);
    EXPECT_EQ(profile.GetSbPpData_004_017(0).GetPpFeaval(1), 0x00050003u);
    profile.SetData(Hex("00 10 00 1B 00 06 00 00 21 2A, 00 00"));
    EXPECT_EQ(profile.GetSbPpData_004_017Count(), 0u);
    EXPECT_EQ(CodeOf([&] { profile.GetSbPpData_004_017(0); }), Error::ListEmpty);

    CPpDataWriteResp written;
    written.SetData(Hex("00 10 00 1B 00 06 00 00 21 2C, 00 05"));
    EXPECT_EQ(written.GetField1(), 5u);
    CPpCustomerDefaultsResp defaults;
    defaults.SetData(Hex("00 10 00 1B 00 05 00 00 21 10 03"));
    EXPECT_EQ(defaults.GetField1(), 3u);
}

TEST(InfoDecoding, CountedTextsStopAtTheirZeroAndSkipTheRestOfTheCount)
{
    Shared::CSbLcdVersion_001_000 lcd;
    lcd.SetData(Hex("57 0C 00 06 41 42 00 43 44 00 00 00"));
    EXPECT_EQ(lcd.GetField1(), u"AB");
    EXPECT_EQ(lcd.Decode(Hex("57 0C 00 06 41 42 00 43 44 00 00 00, 99 99")), 12u);

    Shared::CSbVariantVer_004_003 variant;
    variant.SetData(Hex("6A 0C 00 08 56 31 00 00 00 00 00 00"));
    EXPECT_EQ(variant.GetImageVer(), u"V1");
    variant.SetData(Hex("6A 04 00 00"));
    EXPECT_EQ(variant.GetImageVer(), u"");

    Shared::CSbContentVersions_005_010 content;
    EXPECT_EQ(content.GetField1(), 1u);
    EXPECT_EQ(CodeOf([&] { content.GetContVer(); }), Error::FieldNotSet);
    content.SetData(Hex("A5 0C 00 02 04 48 44 44 00 00 00 00"));
    EXPECT_EQ(content.GetField1(), 2u);
    EXPECT_EQ(content.GetContVer(), u"HDD");

    // A block declared longer than its fields, the rest zero, occupies its declared length.
    CSbMcuSpeedVersion_008_023 speed;
    EXPECT_EQ(speed.Decode(Hex("82 08 00 05 00 00 00 00")), 8u);
    EXPECT_EQ(speed.GetField1(), 5u);
    // The blocks whose fields end off a multiple of 4 read with or without padding.
    Shared::CSbNfcVersion_008_012 nfc;
    EXPECT_EQ(nfc.Decode(Hex("AA 16 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 05 06 00 00")), 22u);
    EXPECT_EQ(nfc.Decode(Hex("AA 18 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 05 06 00 00 00 00")), 24u);
    EXPECT_EQ(nfc.GetField6(), 6u);
}

TEST(InfoDecoding, VersionBoundsOfTheClassesAndTheirBlocks)
{
    EXPECT_EQ(CVersionReadResp().GetIsiVersion(), CIsiVersion(8, 23));
    EXPECT_EQ(CPpCustomerDefaultsReq().GetIsiVersion(), CIsiVersion(8, 23));
    EXPECT_EQ(CSbDbiId_008_016().GetIsiVersion(), CIsiVersion(8, 23));
    EXPECT_EQ(Shared::CSbRatBandInfo_005_001().GetIsiVersion(), CIsiVersion(8, 23));
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 31));
    EXPECT_EQ(CCommServiceNotAuthenticatedResp().GetIsiVersion(), CIsiVersion(0, 31));

    Shared::CSbMagnetometerId_008_019 magnetometer;
    EXPECT_EQ(CodeOf([&] { magnetometer.SetIsiVersion({8, 18}); }), Error::VersionOutOfRange);
    EXPECT_EQ(magnetometer.GetIsiVersion(), CIsiVersion(8, 23));
    EXPECT_EQ(CodeOf([&] { magnetometer.SetIsiVersion({8, 19}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { magnetometer.SetIsiVersion({200, 0}); }), S_OK);

    struct Bound {
        const char* name;
        std::function<void()> set;
        HRESULT code;
    };
    const Bound bounds[] = {
        {"version response below 1.0", [] { CVersionReadResp r; r.SetIsiVersion({0, 9}); }, Error::VersionOutOfRange},
        {"product information response at 1.0", [] { CProductInfoReadResp r; r.SetIsiVersion({1, 0}); }, S_OK},
        {"profile read response below 4.17", [] { CPpDataReadResp r; r.SetIsiVersion({4, 16}); }, Error::VersionOutOfRange},
        {"profile write response below 4.17", [] { CPpDataWriteResp r; r.SetIsiVersion({4, 16}); }, Error::VersionOutOfRange},
        {"RAT band response below 5.1", [] { CProductRatBandReadResp r; r.SetIsiVersion({5, 0}); }, Error::VersionOutOfRange},
        {"RAT band block below 5.1", [] { Shared::CSbRatBandInfo_005_001 b; b.SetIsiVersion({5, 0}); }, Error::VersionOutOfRange},
        {"MCU speed block below 8.23", [] { CSbMcuSpeedVersion_008_023 b; b.SetIsiVersion({8, 22}); }, Error::VersionOutOfRange},
        {"requests take any version", [] { CVersionReadReq_004_003 r; r.SetIsiVersion({0, 0}); }, S_OK},
        {"service not identified takes any version", [] { CCommServiceNotIdentifiedResp r; r.SetIsiVersion({0, 0}); }, S_OK},
        {"entity not reachable below 0.19", [] { CCommIsaEntityNotReachableResp r; r.SetIsiVersion({0, 18}); }, Error::VersionOutOfRange},
        {"not authenticated below 0.26", [] { CCommServiceNotAuthenticatedResp r; r.SetIsiVersion({0, 25}); }, Error::VersionOutOfRange},
    };
    for (const Bound& b : bounds)
        EXPECT_EQ(CodeOf(b.set), b.code) << b.name;

    const Failure failure = FailureOf([] { CSbPpData_004_017 b; b.SetIsiVersion({4, 16}); });
    EXPECT_EQ(failure.text, "Qel::ServerApi::Info::CSbPpData_004_017::SetIsiVersion(): ISI version 4.16 is outside the range of the class");
}

struct Refused {
    const char* name;
    std::function<void(const Bytes&)> decode;
    Bytes frame;
    HRESULT code;
    const char* inText;
};

template <class Response>
std::function<void(const Bytes&)> As(CIsiVersion version = {8, 23})
{
    return [version](const Bytes& frame) {
        Response response;
        response.SetIsiVersion(version);
        response.SetData(frame);
    };
}

TEST(InfoDecoding, ASelectionTableRefusesWhatItDoesNotHoldAtTheResponsesVersion)
{
    const Refused cases[] = {
        {"a block of 8.23 in a reply read at 8.22", As<CVersionReadResp>({8, 22}), Hex("00 10 00 1B 00 0A 00 00 21 08, 00 01, 82 04 00 01"),
         Error::UnexpectedSubBlock, "sub-block id 0x82"},
        {"a known block in a reply read at 256.0, past every window", As<CVersionReadResp>({256, 0}),
         Hex("00 10 00 1B 00 0A 00 00 21 08, 00 01, 82 04 00 01"), Error::UnexpectedSubBlock, "0x82"},
        {"an id the table does not hold, though its length would skip it", As<CVersionReadResp>(),
         Hex("00 10 00 1B 00 0A 00 00 21 08, 00 01, 50 04 00 00"), Error::UnexpectedSubBlock, "0x50"},
        {"a product id of 4.10 in a reply read at 4.9", As<CProductInfoReadResp>({4, 9}),
         Hex("00 10 00 1B 00 0E 00 00 21 16, 00 01, 0B 08 00 02 01 02 00 00"), Error::UnexpectedSubBlock, "0xB"},
        {"a version block in the product-information reply", As<CProductInfoReadResp>(),
         Hex("00 10 00 1B 00 0A 00 00 21 16, 00 01, 82 04 00 01"), Error::UnexpectedSubBlock, "0x82"},
        {"another block in the profile reply", As<CPpDataReadResp>(), Hex("00 10 00 1B 00 0E 00 00 21 2A, 00 01, 75 00 00 08 01 00 00 00"),
         Error::UnexpectedSubBlock, "0x75"},
        {"the RAT id with its bytes swapped", As<CProductRatBandReadResp>(),
         Hex("00 10 00 1B 00 8E 00 00 21 2F, 00 01, 00 F0 88 00") + Zeros(132), Error::UnexpectedSubBlock, "0xF0 "},
        {"a RAT block declared short, the message going on", As<CProductRatBandReadResp>(),
         Hex("00 10 00 1B 00 8E 00 00 21 2F, 00 01, F0 00 84 00") + Zeros(132), Error::SubBlockEnd, "136 of its 132"},
        {"a RAT block declared short, the message ending first", As<CProductRatBandReadResp>(),
         Hex("00 10 00 1B 00 8A 00 00 21 2F, 00 01, F0 00 84 00") + Zeros(128), Error::ReadPastEnd,
         "CSbRatBandInfo_005_001::Decode()"},
        {"a block's bytes after its fields and padding not zero", As<CVersionReadResp>(),
         Hex("00 10 00 1B 00 12 00 00 21 08, 00 01, 6A 0C 00 03 56 31 00 00 00 01 00 00"), Error::SubBlockEnd,
         "CSbVariantVer_004_003::Decode(): the sub-block took 9 of its 12"},
        {"a block longer than the bytes left", As<CVersionReadResp>(), Hex("00 10 00 1B 00 0E 00 00 21 08, 00 01, 6A 10 00 03 56 31 00 00"),
         Error::SubBlockTooLong, "16 exceeds the 8"},
        {"a count of more blocks than there are", As<CVersionReadResp>(), Hex("00 10 00 1B 00 0A 00 00 21 08, 00 02, 82 04 00 01"),
         Error::NoSubBlockId, "CVersionReadResp::SetData()"},
        {"another message id", As<CVersionReadResp>(), Hex("00 10 00 1B 00 06 00 00 21 16, 00 00"), Error::WrongMessageId,
         "message id 0x16 where 0x08"},
        {"another resource", As<CVersionReadResp>(), Hex("00 10 00 1C 00 06 00 00 21 08, 00 00"), Error::WrongResource, "0x1C, not from 0x1B"},
    };
    for (const Refused& c : cases) {
        const Failure failure = FailureOf([&] { c.decode(c.frame); });
        EXPECT_EQ(failure.code, c.code) << c.name << ": " << failure.text;
        EXPECT_NE(failure.text.find(c.inText), std::string::npos) << c.name << ": " << failure.text;
    }
}

TEST(InfoDecoding, AFailedDecodingKeepsTheBlocksDecodedBeforeIt)
{
    CVersionReadResp response;
    EXPECT_EQ(CodeOf([&] { response.SetData(Hex("00 10 00 1B 00 0E 00 00 21 08, 00 02, 82 04 00 01, 50 04 00 00")); }), Error::UnexpectedSubBlock);
    EXPECT_EQ(response.GetSbMcuSpeedVersion_008_023Count(), 1u);
}

TEST(InfoDecoding, TheCommonResponsesReachTheCallerWithTheirCodes)
{
    const Refused cases[] = {
        {"service not identified", As<CVersionReadResp>(), Hex("00 10 00 1B 00 0A 00 00 21 F0 01 07 00 00 00 00"), Error::ServiceNotIdentified,
         "0x1B does not know the message 0x07 (sub-message 0x00)"},
        {"entity not reachable", As<CProductRatBandReadResp>(), Hex("00 10 00 1B 00 0A 00 00 21 F0 14 2E 00 00 00 00"), Error::EntityNotReachable,
         "0x1B cannot be reached (message 0x2E)"},
        {"not authenticated", As<CPpDataWriteResp>(), Hex("00 10 00 1B 00 06 00 00 21 F0 17 2B"), Error::ServiceNotAuthenticated, "authentication"},
        {"ten bytes with 0xF0 are no common response", As<CPpCustomerDefaultsResp>(), Hex("00 10 00 1B 00 04 00 00 21 F0"),
         Error::WrongMessageId, "0xF0 where 0x10"},
        {"another common sub-message", As<CProductInfoReadResp>(), Hex("00 10 00 1B 00 0A 00 00 21 F0 05 07 00 00 00 00"), Error::WrongMessageId,
         "0xF0 where 0x16"},
        {"a common response of another resource", As<CVersionReadResp>(), Hex("00 10 00 1C 00 0A 00 00 21 F0 01 07 00 00 00 00"),
         Error::WrongResource, "0x1C"},
    };
    for (const Refused& c : cases) {
        const Failure failure = FailureOf([&] { c.decode(c.frame); });
        EXPECT_EQ(failure.code, c.code) << c.name << ": " << failure.text;
        EXPECT_NE(failure.text.find(c.inText), std::string::npos) << c.name << ": " << failure.text;
    }

    CCommServiceNotIdentifiedResp notIdentified;
    EXPECT_EQ(CodeOf([&] { notIdentified.GetNotServedMessageid(); }), Error::FieldNotSet);
    notIdentified.SetData(Hex("00 10 00 1B 00 0A 00 00 21 F0 01 07 00 12 00 00"));
    EXPECT_EQ(notIdentified.GetNotServedMessageid(), 0x07u);
    EXPECT_EQ(notIdentified.GetNotServedSubmessageid(), 0x12u);
}

TEST(InfoDecoding, ACommonResponseLeavesTheFieldsOfTheEarlierDecodingAndTakesTheNewBytes)
{
    CVersionReadResp response;
    response.SetData(kMixedVersions);
    const Bytes common = Hex("00 10 00 1B 00 0A 00 00 21 F0 01 07 00 00 00 00");
    EXPECT_EQ(CodeOf([&] { response.SetData(common); }), Error::ServiceNotIdentified);
    EXPECT_EQ(ToHex(*response.GetData()), ToHex(common));
    EXPECT_EQ(response.GetSbVariantVer_004_003(0).GetImageVer(), u"V1");
}

// Each golden reply with the class that decodes it.
struct Reply {
    const char* name;
    std::function<void(const Bytes&)> decode;
    Bytes frame;
    bool whole = true;  // a whole frame; otherwise a stand-alone block
    // The shortest cut that still decodes once its length field is made to agree: only
    // fillers at the end may go, since the decoder stops skipping them at the end.
    std::size_t decodes = 0;  // 0: only the whole frame
};

std::vector<Reply> GoldenReplies()
{
    auto block = [](auto prototype) {
        return [prototype](const Bytes& bytes) mutable { prototype.SetData(bytes); };
    };
    return {
        {"mixed versions", As<CVersionReadResp>(), kMixedVersions},
        {"RAT bands", As<CProductRatBandReadResp>(), kRatBands},
        {"product information", As<CProductInfoReadResp>(), kProductInfo},
        {"profile", As<CPpDataReadResp>(), kProfile},
        {"profile written", As<CPpDataWriteResp>(), Hex("00 10 00 1B 00 06 00 00 21 2C, 00 05")},
        {"customer defaults", As<CPpCustomerDefaultsResp>(), Hex("00 10 00 1B 00 05 00 00 21 10 03")},
        {"status only", As<CVersionReadResp>(), Hex("00 10 00 1B 00 06 00 00 21 08, 02 00")},
        {"service not identified", As<CCommServiceNotIdentifiedResp>({0, 31}), Hex("00 10 00 1B 00 0A 00 00 21 F0 01 07 00 00 00 00"), true, 14},
        {"counted text block", block(Shared::CSbLcdVersion_001_000()), Hex("57 0C 00 06 4C 43 44 20 31 00 00 00"), false},
        {"DBI block", block(CSbDbiId_008_016()), Hex("7F 14 01 02 00 03 00 04 00 05 01 07 04 44 42 49 00 00 00 00"), false},
        {"firmware id block", block(Shared::CSbFwid_008_014()), Hex("AB 00 00 0C 00 03 46 57 00 00 00 00"), false},
        {"fixed text block", block(CSbHwVersion_001_000()), Hex("49 0C 00 01 30 38 30 30 00 00 00 00"), false},
        {"profile block", block(CSbPpData_004_017()), Hex("74 00 00 10 01 00 00 02 00 00 00 05 01 02 03 04"), false},
        {"RAT band block", block(Shared::CSbRatBandInfo_005_001()), Hex("F0 00 88 00, 00 00 00 03") + Zeros(128), false},
    };
}

TEST(InfoDecoding, EveryGoldenReplyDecodesWholeAndEveryTruncationOfItIsRefused)
{
    for (const Reply& reply : GoldenReplies()) {
        SCOPED_TRACE(reply.name);
        EXPECT_EQ(FailureOf([&] { reply.decode(reply.frame); }).code, S_OK) << FailureOf([&] { reply.decode(reply.frame); }).text;
        std::set<std::size_t> decodesAt;
        for (std::size_t size = reply.decodes; reply.decodes && size < reply.frame.size(); ++size)
            decodesAt.insert(size);
        ExpectEveryPrefixRefused(reply.decode, reply.frame, reply.whole, decodesAt);
    }
}

}  // namespace
