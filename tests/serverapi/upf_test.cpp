// The user-profile server's classes: golden frames, the settings replies' sub-blocks, the
// common replies at this server's own common version, and every prefix of every golden
// reply refused.
#include "serverapi/errors.h"
#include "serverapi/upf.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Upf;

// Two settings read: type 5 of profile 3 with the values AA BB, and type 6 without values.
const Bytes kSettingsRead = Frame(kResource, "01 02 00 02, 02 0C 05 01 03 00 00 02 AA BB 00 00, 02 08 06 01 03 00 00 00");
const Bytes kSettingsWritten = Frame(kResource, "01 04 00 01, 04 08 05 03 01 00 00 00");
const Bytes kActiveMode = Frame(kResource, "01 06 01 02 00 00 00 00");
const Bytes kModeChanged = Frame(kResource, "01 08 01 00");

CSbSettingValueInfo FiveValues()
{
    CSbSettingValueInfo value(3, 0, 0);
    for (const DWORD byte : {0x11, 0x22, 0x33, 0x44, 0x55})
        value.AddSettingValue(byte);
    return value;
}

TEST(Upf, RequestsAndBlocksEncodeToTheirGoldenFrames)
{
    CActiveModeReadReq mode;
    CSettingsReadReq read;
    read.AddSbSettingTypeInfo(CSbSettingTypeInfo(7, 2));
    CSbSettingValueInfo value = FiveValues();
    CSettingsWriteReq write;
    write.AddSbSettingValueInfo(value);
    CActiveModeChangeReq change(2, 0, 0, 0);
    ExpectGoldenFrames({
        {Encoded(mode), "00 00 10 39 00 06 00 00 00 05 00 00"},
        {Encoded(read), "00 00 10 39 00 0A 00 00 00 01 01 01 01 04 07 02"},
        {Encoded(value), "03 10 03 00 00 00 00 05 11 22 33 44 55 00 00 00"},
        {Encoded(write), "00 00 10 39 00 16 00 00 00 03 01 01 03 10 03 00 00 00 00 05 11 22 33 44 55 00 00 00"},
        {Encoded(change), "00 00 10 39 00 0A 00 00 00 07 02 00 00 00 00 00"},
    });
}

TEST(Upf, DefaultsAndFlagsAreThoseOfTheServer)
{
    EXPECT_EQ(CSettingsReadReq().GetField1(), 1u);
    EXPECT_EQ(CSbSettingValueInfo().GetField2(), 1u);
    EXPECT_EQ(CSettingsReadReq().GetIsiVersion(), CIsiVersion(20, 2));
    EXPECT_EQ(CCommServiceNotAuthenticatedResp().GetIsiVersion(), CIsiVersion(0, 27));
    CSbSettingValueInfo unset;
    EXPECT_EQ(CodeOf([&] { unset.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { CSbSettingInfo().GetSettingType(); }), Error::FieldNotSet);
}

TEST(Upf, TheSettingsRepliesReadTheirBlocks)
{
    CSettingsReadResp read;
    read.SetData(kSettingsRead);
    ASSERT_EQ(read.GetSbSettingInfoCount(), 2u);
    const CSbSettingInfo& first = read.GetSbSettingInfo(0);
    EXPECT_EQ(first.GetSettingType(), 5u);
    EXPECT_EQ(first.GetField2(), 1u);
    EXPECT_EQ(first.GetField3(), 3u);
    ASSERT_EQ(first.GetSettingValueCount(), 2u);
    EXPECT_EQ(first.GetSettingValue(1), 0xBBu);
    EXPECT_EQ(read.GetSbSettingInfo(1).GetSettingValueCount(), 0u);
    EXPECT_EQ(CodeOf([&] { read.GetSbSettingInfo(2); }), Error::IndexPastEnd);

    CSettingsWriteResp write;
    write.SetData(kSettingsWritten);
    ASSERT_EQ(write.GetSbSettingValueTypeInfoCount(), 1u);
    EXPECT_EQ(write.GetSbSettingValueTypeInfo(0).GetField3(), 1u);
}

TEST(Upf, TheModeRepliesReadStatusAndMode)
{
    CActiveModeReadResp mode;
    mode.SetData(kActiveMode);
    EXPECT_EQ(mode.GetField1(), 1u);
    EXPECT_EQ(mode.GetField2(), 2u);
    CActiveModeChangeResp changed;
    changed.SetData(kModeChanged);
    EXPECT_EQ(changed.GetField1(), 1u);
}

TEST(Upf, ASettingBlockTakesZeroBytesInsideItsLengthAndRefusesOthers)
{
    CSbSettingInfo block;
    EXPECT_EQ(CodeOf([&] { block.Decode(Hex("02 10 05 01 03 00 00 02 AA BB 00 00 00 00 00 00")); }), S_OK);
    EXPECT_EQ(block.GetSettingValue(0), 0xAAu);
    EXPECT_EQ(CodeOf([&] { block.Decode(Hex("02 10 05 01 03 00 00 02 AA BB 00 00 00 00 01 00")); }), Error::SubBlockEnd);
}

TEST(Upf, BadRepliesAreRefused)
{
    ExpectRefusals({
        {"a written block in the read reply", Into<CSettingsReadResp>(),
         Frame(kResource, "01 02 00 02, 02 08 06 01 03 00 00 00, 04 08 05 03 01 00 00 00"), Error::UnexpectedSubBlock},
        {"a read block in the write reply", Into<CSettingsWriteResp>(), Frame(kResource, "01 04 00 01, 02 08 06 01 03 00 00 00"),
         Error::UnexpectedSubBlock},
        {"more values than the block holds", Into<CSettingsReadResp>(), Frame(kResource, "01 02 00 01, 02 08 06 01 03 00 00 09"),
         Error::ReadPastEnd},
        {"a block longer than the frame", Into<CSettingsReadResp>(), Frame(kResource, "01 02 00 01, 02 20 06 01 03 00 00 00"),
         Error::SubBlockTooLong},
        {"fewer blocks than counted", Into<CSettingsWriteResp>(), Frame(kResource, "01 04 00 02, 04 08 05 03 01 00 00 00"),
         Error::NoSubBlockId},
        {"entity not reachable", Into<CActiveModeReadResp>(), Frame(kResource, "01 F0 14 05 00 00 00 00"), Error::EntityNotReachable},
        {"not authenticated", Into<CSettingsReadResp>(), Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
    });
}

TEST(Upf, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    // The mode replies end in a filler: cut there with their length they are whole.
    ExpectEveryPrefixRefused({{Into<CSettingsReadResp>(), kSettingsRead},
                              {Into<CSettingsWriteResp>(), kSettingsWritten},
                              {Into<CActiveModeReadResp>(), kActiveMode, {15}},
                              {Into<CActiveModeChangeResp>(), kModeChanged, {11}}},
                             true);
    ExpectEveryPrefixRefused(IntoBlock<CSbSettingInfo>(), Hex("02 0C 05 01 03 00 00 02 AA BB 00 00"), false);
}

}  // namespace
