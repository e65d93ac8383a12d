// The Info classes encoded: the golden frames and blocks of the server's layouts, and the
// limits at which an encoding fails.
#include <gtest/gtest.h>

#include <functional>

#include "support/info_test_support.h"

namespace {

using namespace info_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Info;
namespace Shared = Qel::ServerApi::InfoShared;

struct Golden {
    const char* name;
    std::function<Bytes()> encode;
    Bytes bytes;
};

CSbPpData_004_017 Profile(DWORD customer, std::initializer_list<DWORD> values)
{
    CSbPpData_004_017 block(customer);
    for (DWORD value : values)
        block.AddPpFeaval(value);
    return block;
}

TEST(InfoEncoding, RequestsEncodeToTheirGoldenFrames)
{
    const Golden cases[] = {
        {"version read", [] { CVersionReadReq_004_003 r; return Encoded(r); },
         Hex("00 00 10 1B 00 0A 00 00, 00 07, 00 01, 00 00 00 01")},
        {"version read of the content versions", [] { CVersionReadReq_004_003 r; r.SetField1(0); r.SetField2(0x40000); return Encoded(r); },
         Hex("00 00 10 1B 00 0A 00 00, 00 07, 00 00, 00 04 00 00")},
        {"product information", [] { CProductInfoReadReq r; return Encoded(r); }, Hex("00 00 10 1B 00 06 00 00, 00 15, 01 00")},
        {"product information item 10", [] { CProductInfoReadReq r; r.SetField1(10); return Encoded(r); },
         Hex("00 00 10 1B 00 06 00 00, 00 15, 0A 00")},
        {"customer defaults", [] { CPpCustomerDefaultsReq r(1); return Encoded(r); }, Hex("00 00 10 1B 00 05 00 00, 00 0F, 01")},
        {"profile read", [] { CPpDataReadReq r; r.SetField1(1); return Encoded(r); }, Hex("00 00 10 1B 00 06 00 00, 00 29, 01 00")},
        {"profile write", [] { CPpDataWriteReq r; r.AddSbPpData_004_017(Profile(1, {5, 0x01020304})); return Encoded(r); },
         Hex("00 00 10 1B 00 16 00 00, 00 2B, 00 01, 74 00 00 10 01 00 00 02 00 00 00 05 01 02 03 04")},
        {"profile write of two customers",
         [] {
             CPpDataWriteReq r;
             r.AddSbPpData_004_017(Profile(1, {}));
             r.AddSbPpData_004_017(Profile(2, {0x00070001}));
             return Encoded(r);
         },
         Hex("00 00 10 1B 00 1A 00 00, 00 2B, 00 02, 74 00 00 08 01 00 00 00, 74 00 00 0C 02 00 00 01 00 07 00 01")},
        {"RAT bands", [] { CProductRatBandReadReq r; return Encoded(r); }, Hex("00 00 10 1B 00 06 00 00, 00 2E, 00 00")},
    };
    for (const Golden& c : cases)
        EXPECT_EQ(ToHex(c.encode()), ToHex(c.bytes)) << c.name;
}

TEST(InfoEncoding, SubBlocksEncodeToTheirGoldenBlocks)
{
    const Golden cases[] = {
        {"counted text", [] { CSbMcuswVersion_001_000 b; b.SetField1(u"V 1.0"); return Encoded(b); },
         Hex("48 0C 00 06 56 20 31 2E 30 00 00 00")},
        {"empty counted text", [] { Shared::CSbLcdVersion_001_000 b; b.SetField1(u""); return Encoded(b); },
         Hex("57 08 00 01 00 00 00 00")},
        {"shared counted text", [] { Shared::CSbLcdVersion_001_000 b; b.SetField1(u"LCD 1"); return Encoded(b); },
         Hex("57 0C 00 06 4C 43 44 20 31 00 00 00")},
        {"byte and counted text", [] { CSbAdspVersion_001_000 b; b.SetField1(3); b.SetField2(u"A5"); return Encoded(b); },
         Hex("5F 08 03 03 41 35 00 00")},
        {"byte without flag and counted text", [] { CSbFennicVersion_004_008 b; b.SetField2(u"F"); return Encoded(b); },
         Hex("73 08 08 02 46 00 00 00")},
        {"fixed text", [] { CSbHwVersion_001_000 b; b.SetField1(1); b.SetField2(u"0800"); return Encoded(b); },
         Hex("49 0C 00 01 30 38 30 30 00 00 00 00")},
        {"fixed text, short", [] { CSbPciVersion_001_000 b; b.SetField1(2); b.SetField2(u"05"); return Encoded(b); },
         Hex("4A 0C 00 02 30 35 00 00 00 00 00 00")},
        {"DSP core server", [] { CSbVersionByDspCoreSrv_002_000 b; b.SetField1(0x0102); b.SetField2(3); b.SetField3(u"D"); return Encoded(b); },
         Hex("64 08 01 02 03 02 44 00")},
        {"Quell", [] { CSbQuell_005_012 b; b.SetField1(1); b.SetField2(2); return Encoded(b); }, Hex("76 08 01 02 00 00 00 00")},
        {"CWS chip", [] { CSbCwsChipId_008_006 b; b.SetField1(7); return Encoded(b); }, Hex("78 04 07 00")},
        {"DBI",
         [] {
             CSbDbiId_008_016 b;
             b.SetField2(2);
             b.SetField3(3);
             b.SetField4(4);
             b.SetField5(5);
             b.SetField7(7);
             b.SetField8(u"DBI");
             return Encoded(b);
         },
         Hex("7F 14 01 02 00 03 00 04 00 05 01 07 04 44 42 49 00 00 00 00")},
        {"hardware driver", [] { CSbHwDriverVersion_008_022 b; b.SetField1(0x00020001); return Encoded(b); }, Hex("81 08 00 00 00 02 00 01")},
        {"MCU speed without any field set", [] { CSbMcuSpeedVersion_008_023 b; return Encoded(b); }, Hex("82 04 00 01")},
        {"content versions", [] { Shared::CSbContentVersions_005_010 b; b.SetField1(2); b.SetContVer(u"HDD"); return Encoded(b); },
         Hex("A5 0C 00 02 04 48 44 44 00 00 00 00")},
        {"ROFS", [] { Shared::CSbRofsVersion_006_001 b; b.SetField1(3); b.SetRofsVer(u"R3"); return Encoded(b); },
         Hex("A6 0C 00 03 00 03 52 33 00 00 00 00")},
        {"firmware id, 16-bit length and count", [] { Shared::CSbFwid_008_014 b; b.SetField1(u"FW"); return Encoded(b); },
         Hex("AB 00 00 0C 00 03 46 57 00 00 00 00")},
        {"IPDC with a text of 4", [] { Shared::CSbApeIpdcVersion_005_013 b; b.SetField1(u"IPDC"); return Encoded(b); },
         Hex("A1 0C 00 05 49 50 44 43 00 00 00 00")},
        {"IPDC with a text of 3, padded", [] { Shared::CSbApeIpdcVersion_005_013 b; b.SetField1(u"IPD"); return Encoded(b); },
         Hex("A1 0C 00 04 49 50 44 00 00 00 00 00")},
        {"NFC, padded to 24",
         [] {
             Shared::CSbNfcVersion_008_012 b;
             b.SetField1(1);
             b.SetField2(2);
             b.SetField3(3);
             b.SetField4(4);
             b.SetField5(5);
             b.SetField6(6);
             return Encoded(b);
         },
         Hex("AA 18 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 05 06 00 00 00 00")},
        {"magnetometer with its default", [] { Shared::CSbMagnetometerId_008_019 b; b.SetField2(2); b.SetField3(3); b.SetField4(4); return Encoded(b); },
         Hex("AC 08 01 02 03 04 00 00")},
        {"USB vendor id", [] { CSbUsbVendorId_004_010 b; b.AddField1(1); b.AddField1(2); return Encoded(b); }, Hex("0B 08 00 02 01 02 00 00")},
        {"USB vendor id without values", [] { CSbUsbVendorId_004_010 b; return Encoded(b); }, Hex("0B 04 00 00")},
        {"product name", [] { CSbProductInfoName_001_000 b; b.SetField1(u"Velmora"); return Encoded(b); },
         Hex("01 0C 00 08 56 65 6C 6D 6F 72 61 00")},
        {"profile data", [] { CSbPpData_004_017 b = Profile(1, {5, 0x01020304}); return Encoded(b); },
         Hex("74 00 00 10 01 00 00 02 00 00 00 05 01 02 03 04")},
        {"profile data without values", [] { CSbPpData_004_017 b = Profile(1, {}); return Encoded(b); }, Hex("74 00 00 08 01 00 00 00")},
        {"RAT bands",
         [] {
             Shared::CSbRatBandInfo_005_001 b;
             b.SetField1(3);
             b.AddBands(0xF);
             b.AddBands(0x80000001);
             for (int i = 2; i < 32; ++i)
                 b.AddBands(0);
             return Encoded(b);
         },
         Hex("F0 00 88 00, 00 00 00 03, 00 00 00 0F, 80 00 00 01") + Zeros(30 * 4)},
    };
    for (const Golden& c : cases)
        EXPECT_EQ(ToHex(c.encode()), ToHex(c.bytes)) << c.name;
}

struct Refusal {
    const char* name;
    std::function<void()> encode;
    HRESULT code;
    const char* inText;  // a part of the error's text
};

TEST(InfoEncoding, RefusesWhatItsFieldsCannotHold)
{
    const Refusal cases[] = {
        {"a flagged field never set", [] { CSbCwsChipId_008_006 b; b.GetData(); }, Error::FieldNotSet,
         "Qel::ServerApi::Info::CSbCwsChipId_008_006::Encode()"},
        {"a text never set", [] { CSbProductInfoName_001_000 b; b.GetData(); }, Error::FieldNotSet,
         "CSbProductInfoName_001_000::Encode()"},
        {"the second field of a block with a default first", [] { Shared::CSbMagnetometerId_008_019 b; b.SetField3(3); b.SetField4(4); b.GetData(); },
         Error::FieldNotSet, "CSbMagnetometerId_008_019"},
        {"a block without its customer in a request",
         [] {
             CPpDataWriteReq r;
             r.AddSbPpData_004_017(CSbPpData_004_017());
             r.GetData();
         },
         Error::FieldNotSet, "CSbPpData_004_017::Encode()"},
        {"a customer-defaults request never given its customer", [] { CPpCustomerDefaultsReq r; r.GetData(); }, Error::FieldNotSet,
         "CPpCustomerDefaultsReq::GetData()"},
        {"a fixed text of five characters", [] { CSbHwVersion_001_000 b; b.SetField1(1); b.SetField2(u"08000"); b.GetData(); },
         Error::TerminatedTextTooLong, "08000"},
        {"a text of 248 characters", [] { CSbMcuswVersion_001_000 b; b.SetField1(std::u16string(248, u'x')); b.GetData(); },
         Error::SubBlockTooLarge, "256"},
        {"a text whose count passes 255", [] { Shared::CSbVariantVer_004_003 b; b.SetImageVer(std::u16string(255, u'x')); b.GetData(); },
         Error::DeferredTooLarge, "256"},
        {"a character above 255", [] { Shared::CSbContentPackVer_004_003 b; b.SetPackageVer(u"1.\u0141"); b.GetData(); },
         Error::CharacterTooLarge, "(code 321)"},
        {"a byte value of 256", [] { CSbUsbNcmId_008_017 b; b.AddField1(256); b.GetData(); }, Error::ValueTooLarge, "256"},
        {"a 16-bit value of 65536", [] { CSbDbiId_008_016 b; b.SetField2(0); b.SetField3(0x10000); b.SetField4(0); b.SetField5(0); b.SetField7(0); b.SetField8(u""); b.GetData(); },
         Error::ValueTooLarge, "65536"},
        {"RAT bands without 32 values", [] { Shared::CSbRatBandInfo_005_001 b; b.AddBands(1); b.GetData(); }, Error::CountMismatch,
         "CSbRatBandInfo_005_001::Encode()"},
        {"profile data of 16382 values",
         [] {
             CSbPpData_004_017 b(1);
             for (int i = 0; i < 16382; ++i)
                 b.AddPpFeaval(0);
             b.GetData();
         },
         Error::SubBlockTooLarge, "65536"},
        {"a request below the version of its block",
         [] {
             CPpDataWriteReq r;
             r.SetIsiVersion({4, 16});
             r.AddSbPpData_004_017(Profile(1, {}));
             r.GetData();
         },
         Error::VersionOutOfRange, "CSbPpData_004_017::SetIsiVersion()"},
    };
    for (const Refusal& c : cases) {
        const Failure failure = FailureOf(c.encode);
        EXPECT_EQ(failure.code, c.code) << c.name << ": " << failure.text;
        EXPECT_NE(failure.text.find(c.inText), std::string::npos) << c.name << ": " << failure.text;
    }
}

TEST(InfoEncoding, TheLongestTextsAndListsTheLengthsHoldStillEncode)
{
    CSbMcuswVersion_001_000 text;
    text.SetField1(std::u16string(247, u'x'));
    EXPECT_EQ(Encoded(text).size(), 252u);
    CSbUsbRndisId_008_002 bytes;
    for (int i = 0; i < 248; ++i)
        bytes.AddField1(0xFF);
    EXPECT_EQ(Encoded(bytes).size(), 252u);
    CSbPpData_004_017 profile(1);
    for (int i = 0; i < 16381; ++i)
        profile.AddPpFeaval(0);
    EXPECT_EQ(Encoded(profile).size(), 65532u);
}

TEST(InfoEncoding, ARequestGivesItsVersionToTheBlocksItEncodes)
{
    CPpDataReadReq request;
    request.SetIsiVersion({5, 0});
    request.AddSbPpData_004_017(Profile(3, {}));
    EXPECT_EQ(ToHex(Encoded(request)), "00 00 10 1B 00 0E 00 00 00 29 00 01 74 00 00 08 03 00 00 00");
    EXPECT_EQ(request.GetSbPpData_004_017(0).GetIsiVersion(), CIsiVersion(5, 0));
}

}  // namespace
