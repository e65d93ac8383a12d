// The time and general user-interface settings services against the simulated phone, and the
// words of the time values.
#include <gtest/gtest.h>

#include "kxapi/link.h"
#include "messages/items/languagesettings.h"
#include "phone/servers/clock.h"
#include "phone/servers/garbage.h"
#include "phone/servers/perm.h"
#include "support/item_test.h"
#include "vorn/vorn_generaluisettings/vorngeneraluisettings.h"
#include "vorn/vorn_time/timetext.h"
#include "vorn/vorn_time/vorntime.h"

namespace {

using Bytes = std::vector<BYTE>;

class TimeService : public test_support::ItemTest {
protected:
    TimeService() { Attach(); }

    void Attach()
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(time.SetIKvtConnection(kvt), 0);
        EXPECT_EQ(settings.SetIKvtConnection(kvt), 0);
    }
    // A demo phone whose date/time record is `record`.
    void ConnectWithRecord(std::optional<Bytes> record)
    {
        phone::Profile profile = phone::Profile::Demo();
        auto& records = profile.Section<phone::PermSection>().groups[phone::PermSection::kDateTimeGroup].records;
        if (record)
            records[0] = *record;
        else
            records.clear();
        ConnectPhone(profile);
        Attach();
    }
    phone::PermServer& Perm() { return dynamic_cast<phone::PermServer&>(*router->FindServer(phone::PermServer::kResource)); }
    Bytes Record() { return Perm().Groups().at(phone::PermSection::kDateTimeGroup).records.at(0); }
    phone::ClockServer& Clock()
    {
        return dynamic_cast<phone::ClockServer&>(*router->FindServer(phone::ClockServer::kResource));
    }

    CVornTime time{nullptr};
    CVornGeneralUiSettings settings{nullptr};
};

TEST_F(TimeService, TheRecordIsReadWholeAndEachWriteChangesOneByte)
{
    ConnectWithRecord(Bytes{0, 1, 2, 0, 1, 1, 0x77, 0x88, 0x99});
    WORD first = 0xFFFF, second = 0xFFFF;
    ASSERT_EQ(time.VornTimeFormatAndClockTypeRead(&first, &second), 0) << time.GetErrorText();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    ASSERT_EQ(time.VornDateFormatAndSeparatorRead(&first, &second), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    ASSERT_EQ(time.VornClockVisibleRead(&first), 0);
    EXPECT_EQ(first, 1);
    ASSERT_EQ(time.VornDateVisibleRead(&first), 0);
    EXPECT_EQ(first, 1);

    ASSERT_EQ(time.VornClockTypeWrite(1), 0) << time.GetErrorText();
    EXPECT_EQ(Record(), (Bytes{0, 1, 2, 1, 1, 1, 0x77, 0x88, 0x99}));  // the bytes after the six kept
    const std::pair<LONG (CVornTime::*)(BYTE), std::size_t> writes[] = {
        {&CVornTime::VornTimeFormatWrite, 0}, {&CVornTime::VornDateFormatWrite, 1}, {&CVornTime::VornDateSeparatorWrite, 2},
        {&CVornTime::VornClockTypeWrite, 3},  {&CVornTime::VornClockVisibleWrite, 4}, {&CVornTime::VornDateVisibleWrite, 5},
    };
    for (const auto& [write, at] : writes) {
        Bytes expected = Record();
        expected[at] = static_cast<BYTE>(0x30 + at);
        ASSERT_EQ((time.*write)(static_cast<BYTE>(0x30 + at)), 0) << at;
        EXPECT_EQ(Record(), expected) << at;
    }
}

TEST_F(TimeService, ARecordThatCannotBeUsedIsRefusedBeforeAnythingIsWritten)
{
    WORD value = 0;
    // Size 0: the read refuses the empty record.
    ConnectWithRecord(Bytes{});
    EXPECT_EQ(time.VornClockVisibleRead(&value), TravStatus::InvalidKeyValue);
    EXPECT_EQ(time.VornClockVisibleWrite(1), TravStatus::InvalidKeyValue);
    EXPECT_TRUE(Record().empty());
    // No record: the size query's refusal leaves the size 0.
    ConnectWithRecord(std::nullopt);
    EXPECT_EQ(time.VornDateVisibleWrite(1), TravStatus::InvalidKeyValue);
    // Shorter than the six bytes: never read past its end.
    ConnectWithRecord(Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(time.VornDateVisibleRead(&value), TravStatus::TooShortBuffer);
    EXPECT_STREQ(time.GetErrorText(), "CVornTime::ReadUiRecord,record of 5 bytes, below the 6 of the settings;VORN=0x80042003|");
    EXPECT_EQ(time.VornTimeFormatWrite(2), TravStatus::TooShortBuffer);
    EXPECT_EQ(Record(), (Bytes{1, 2, 3, 4, 5}));

    // A read the server refuses is a failure, never zeros written back.
    ConnectWithRecord(Bytes{1, 1, 1, 1, 1, 1});
    Perm().ForceStatus(phone::PermServer::kRecordRead, phone::PermServer::kNoRoom);
    EXPECT_EQ(time.VornClockTypeWrite(0), VornStatus::General);
    EXPECT_STREQ(time.GetErrorText(), "CVornTime::ReadUiRecord,server refused the read;PMM=0x2|VORN=0x80041001|");
    EXPECT_EQ(time.VornClockVisibleRead(&value), VornStatus::General);
    Perm().ForceStatus(phone::PermServer::kRecordRead, std::nullopt);
    EXPECT_EQ(Record(), (Bytes{1, 1, 1, 1, 1, 1}));
    // A write the server refuses is no success.
    Perm().ForceStatus(phone::PermServer::kRecordWrite, phone::PermServer::kNoRoom);
    EXPECT_EQ(time.VornClockTypeWrite(0), VornStatus::General);
    EXPECT_STREQ(time.GetErrorText(), "CMsgPM::RecordWrite;PMM=0x2|CVornTime::WriteUiByte,server refused the write;VORN=0x80041001|");

    // A null out-pointer asks the phone nothing.
    const std::size_t frames = Frames().size();
    EXPECT_EQ(time.VornTimeFormatAndClockTypeRead(nullptr, &value), TravStatus::InvalidKeyValue);
    EXPECT_EQ(time.VornDateFormatAndSeparatorRead(&value, nullptr), TravStatus::InvalidKeyValue);
    EXPECT_EQ(time.VornReadClockSettings(nullptr), TravStatus::InvalidKeyValue);
    EXPECT_EQ(Frames().size(), frames);
}

TEST_F(TimeService, ARecordTooLargeForOneWriteIsNeverRead)
{
    phone::Profile profile = phone::Profile::Demo();
    profile.Section<phone::PermSection>().groups[phone::PermSection::kDateTimeGroup] =
        phone::PermGroup{40000, {{0, Bytes(CMsgPM::kMaxWriteLength + 1, 1)}}};
    ConnectPhone(profile);
    Attach();
    WORD value = 0;
    EXPECT_EQ(time.VornClockVisibleRead(&value), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(time.GetErrorText(), "CVornTime::ReadUiRecord,record of 32753 bytes above the 32752 one write holds;VORN=0x8004200a|");
}

TEST_F(TimeService, TheClockSettingsTheTimeAndTheAutomaticUpdate)
{
    ClockSettingsRecord record{};
    ASSERT_EQ(time.VornReadClockSettings(&record), 0) << time.GetErrorText();
    const auto& demo = Clock().Current().settings;
    EXPECT_EQ(record, (ClockSettingsRecord{demo[0], demo[1], demo[2], demo[3], demo[4], demo[7]}));
    ASSERT_EQ(time.VornAutomaticUpdateWrite(3), 0) << time.GetErrorText();
    EXPECT_EQ(Clock().Current().settings[7], 3);
    EXPECT_EQ(time.VornAutomaticUpdateWrite(4), TravStatus::NoMessage);  // the phone refuses it
    EXPECT_EQ(Clock().Current().settings[7], 3);
    ASSERT_EQ(time.VornSetTimeAndDate(2012, 2, 29, 23, 59, 58), 0) << time.GetErrorText();
    EXPECT_EQ(Clock().Current().time, (phone::ClockTime{2012, 2, 29, 23, 59, 58}));
    EXPECT_EQ(time.VornSetTimeAndDate(2011, 2, 29, 0, 0, 0), TravStatus::NoMessage);
    EXPECT_EQ(Clock().Current().time, (phone::ClockTime{2012, 2, 29, 23, 59, 58}));
}

TEST_F(TimeService, TheGeneralSettingsServiceReadsAndWritesSettingsServerValues)
{
    auto& garbage = dynamic_cast<phone::GarbageServer&>(*router->FindServer(phone::GarbageServer::kResource));
    std::vector<BYTE> value;
    WORD length = 0;
    BYTE status = 0xFF;
    ASSERT_EQ(settings.VornGeneralUiSettingGetFromPhone(0x4A, &value, &length, &status, 0), 0) << settings.GetErrorText();
    EXPECT_EQ(value, *garbage.Setting(0x4A));
    EXPECT_EQ(length, value.size());
    const BYTE written[] = {0x09, 0x08};
    ASSERT_EQ(settings.VornGeneralUiSettingSetToPhone(0x4A, written, 2, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(*garbage.Setting(0x4A), (Bytes{0x09, 0x08}));

    // A setting the phone does not hold: its status, through the language item's code.
    EXPECT_EQ(settings.VornGeneralUiSettingGetFromPhone(0xEE, &value, &length, &status, 0), VornStatus::TravFailed);
    EXPECT_EQ(status, phone::GarbageServer::kFailed);
    EXPECT_EQ(settings.GetErrorCode(), items::languagesettings::SettingUnreadable);
    EXPECT_STREQ(settings.GetErrorText(), "CMsgSett::ReadValue;STATUS=0x1.|VornGeneralUiSettingGetFromPhone;VORN=0x80041009|");
    EXPECT_EQ(settings.VornGeneralUiSettingSetToPhone(1, nullptr, 0, &status), E_POINTER);
    EXPECT_STREQ(settings.GetErrorText(), "VornGeneralUiSettingSetToPhone,NULL passed;VORN=0x80004003|");
    EXPECT_EQ(settings.VornGeneralUiSettingSetToPhone(1, written, 1, nullptr), VornStatus::TravFailed);

    EXPECT_STREQ(settings.OwnLabel(), "[#422CAE13-C274-4bc3-BC01-202C035B7E4D]");
    EXPECT_STREQ(settings.ShutdownLabel(), "[Shutdown_Settings #97422764-99F5-4981-ADD2-77962E9C47D5]");
    EXPECT_STREQ(settings.MiniDisplayLabel(), "[MiniDisplay_settings #67D7157C-E401-475a-B9F1-8BA25E8D5C5A]");
}

struct Words {
    LONG (*toText)(DWORD, std::string&);
    LONG (*fromText)(const std::string&, LONG&);
    std::vector<std::pair<DWORD, std::string>> table;
    DWORD firstWithout;
};

TEST(TimeWords, EveryValueHasItsWordAndBack)
{
    const Words all[] = {
        {AutomaticUpdateToText, AutomaticUpdateFromText, {{1, "On"}, {2, "Confirm"}, {3, "Off"}}, 4},
        {ClockTypeToText, ClockTypeFromText, {{0, "Digital"}, {1, "Analog"}}, 2},
        {TimeFormatToText, TimeFormatFromText, {{0, "Automatic"}, {1, "24h"}, {2, "12h"}}, 3},
        {DateFormatToText, DateFormatFromText,
         {{0, "Automatic"}, {1, "DDMMYYYY"}, {2, "DDMMYY"}, {3, "DDMMMYYYY"}, {4, "MMDDYYYY"}, {5, "MMDDYY"}, {6, "MMMDDYYYY"},
          {7, "YYYYMMDD"}, {8, "YYMMDD"}, {9, "YYYYMMMDD"}},
         10},
        {DateSeparatorToText, DateSeparatorFromText, {{0, "Automatic"}, {1, "dot"}, {2, "slash"}, {3, "dash"}, {4, "space"}}, 5},
        {VisibleToText, VisibleFromText, {{0, "No"}, {1, "Yes"}}, 2},
    };
    for (const Words& words : all) {
        for (const auto& [value, word] : words.table) {
            std::string text = "x";
            EXPECT_EQ(words.toText(value, text), 0);
            EXPECT_EQ(text, word);
            LONG back = -7;
            EXPECT_EQ(words.fromText(word, back), 0) << word;
            EXPECT_EQ(back, static_cast<LONG>(value));
        }
        std::string text = "x";
        EXPECT_EQ(words.toText(words.firstWithout, text), VornStatus::NotSupported);
        EXPECT_EQ(text, "");
        LONG value = 5;
        EXPECT_EQ(words.fromText(" " + words.table[0].second, value), VornStatus::NotSupported);
        EXPECT_EQ(value, -1);
    }
    std::string text;
    EXPECT_EQ(AutomaticUpdateToText(0, text), VornStatus::NotSupported);
    LONG value = 0;
    EXPECT_EQ(TimeFormatFromText("automatic", value), VornStatus::NotSupported);
    EXPECT_EQ(value, -1);
    for (const auto& [character, separator] : {std::pair{".", 1}, std::pair{"/", 2}, std::pair{"-", 3}, std::pair{" ", 4}}) {
        EXPECT_EQ(DateSeparatorFromText(character, value), 0);
        EXPECT_EQ(value, separator);
    }
    EXPECT_EQ(DateSeparatorToText(1, text), 0);
    EXPECT_EQ(text, "dot");  // always the word
}

}  // namespace
