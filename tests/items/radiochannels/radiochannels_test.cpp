#include <gtest/gtest.h>

#include "support/radio_items.h"
#include "support/scripted_storage.h"

namespace radio_items {
namespace {

using phone::RadioSection;
using phone::RadioState;

// The demo's presets as a backup stores them: the first set's channels, its empty slot left out.
const std::string kDemoChannels =
    "<Channel><Name>Radio Kaleva</Name><Frequency>87600</Frequency><MonoMode>false</MonoMode></Channel>"
    "<Channel><Name>Coast FM</Name><Frequency>94200</Frequency><MonoMode>true</MonoMode><QuorvaID>QX-94</QuorvaID></Channel>"
    "<Channel><Name>Klassik \xC3\x85" "bo</Name><Frequency>101500</Frequency><MonoMode>false</MonoMode></Channel>";

std::string Channel(const std::string& name, const std::string& frequency, const std::string& mono, const std::string& code = "")
{
    return "<Channel><Name>" + name + "</Name><Frequency>" + frequency + "</Frequency><MonoMode>" + mono + "</MonoMode>" +
           (code.empty() ? "" : "<QuorvaID>" + code + "</QuorvaID>") + "</Channel>";
}

class RadioChannels : public ItemsTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "RadioChannels", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_RadioChannels, name, version);
    }
    RadioState Radio() const { return PhoneState().Section<RadioSection>().state; }
};

// What the phone holds after a restore, as a backup would find it: by the channel numbers
// of its one set, the name, frequency, audio mode and code of each.
struct Saved {
    std::u16string name;
    std::int32_t frequency;
    BYTE audioMode;
    std::optional<std::u16string> code;
    bool operator==(const Saved&) const = default;
};

std::vector<Saved> Listed(const RadioState& radio)
{
    std::vector<Saved> saved;
    EXPECT_EQ(radio.sets.size(), 1u);
    for (const BYTE number : radio.sets.empty() ? std::vector<BYTE>{} : radio.sets.front().channels) {
        const RadioState::Channel& channel = radio.channels.at(number);
        saved.push_back({channel.name, channel.frequency, channel.audioMode, channel.quorvaCode});
    }
    return saved;
}

TEST_F(RadioChannels, BackupWritesTheChannelsOfThePresets)
{
    EXPECT_EQ(BackupDocument(Item()), Document("RadioChannels", kDemoChannels));
    EXPECT_TRUE(Traced("CRadioChannels::BackupDataItem"));
}

TEST_F(RadioChannels, ARestoreLeavesThePhoneWithTheBackedUpChannelsWhateverItHeld)
{
    const std::string stored = Document("RadioChannels", kDemoChannels);
    const std::vector<Saved> expected = {{u"Radio Kaleva", 87600, 10, std::nullopt},
                                         {u"Coast FM", 94200, 9, u"QX-94"},
                                         {u"Klassik \u00C5bo", 101500, 10, std::nullopt}};
    // A blank phone, and one whose radio holds other channels under the same and other numbers.
    RadioState other;
    other.sets = {{0, u"Mine", {4, 0, 7}}, {0, u"Scan", {9}}};
    other.channels[0] = {17, 9, 0, 0, 1, 99000, u"Old", u"OLD", RadioState::Rds{}};
    other.channels[4] = {17, 10, 0, 4, 5, 88000, u"Four", std::nullopt, std::nullopt};
    phone::Profile differs = phone::Profile::Demo();
    differs.Section<RadioSection>().state = other;
    for (const phone::Profile& target : {phone::MakeBlankProfile(), differs}) {
        ConnectPhone(target);
        ASSERT_EQ(RestoreDocument(Item(), stored), S_OK) << TakeErrorDescription();
        const RadioState radio = Radio();
        EXPECT_EQ(Listed(radio), expected);
        EXPECT_EQ(radio.sets.front().name, u"set");
        for (BYTE k = 0; k < 3; ++k)  // saved at the indexes 0 to 2, the fifth field one more
            EXPECT_EQ(radio.channels.at(k).field5, k + 1);
        EXPECT_EQ(BackupDocument(Item()), stored);
    }
    EXPECT_TRUE(Traced("CRadioChannels::RestoreDataItem"));
}

// One set: its channels. Three or more: every set but the last, each number once.
TEST_F(RadioChannels, BackupVisitsEverySetButTheLastOfSeveral)
{
    const std::pair<std::vector<RadioState::Set>, std::string> cases[] = {
        {{{0, u"Only", {2, 1}}}, Channel("C2", "2", "false") + Channel("C1", "1", "false")},
        {{{0, u"A", {1}}, {0, u"B", {2, 1, 3}}, {0, u"Last", {0}}},
         Channel("C1", "1", "false") + Channel("C2", "2", "false") + Channel("C3", "3", "false")},
        {{{0, u"Empty", {255, 255}}, {0, u"Last", {1}}}, ""},
        {{}, ""},
    };
    for (const auto& [sets, channels] : cases) {
        ConnectDemoWith<phone::RadioServer>([&](RadioSection& radio) {
            radio.state.sets = sets;
            radio.state.channels.clear();
            for (BYTE number = 0; number < 4; ++number)
                radio.state.channels[number] = {17, 10, 0, number, 0, number, u"C" + std::u16string(1, char16_t(u'0' + number))};
        });
        const std::string stored = channels.empty() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><RadioChannels Version=\"1.0\"/></SettingsData>\r\n"
                                                    : Document("RadioChannels", channels);
        EXPECT_EQ(BackupDocument(Item()), stored) << channels;
    }
    // A document without channels restores by sending nothing.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), Document("RadioChannels", "")), S_OK);
    EXPECT_EQ(Sent(), 0u);
}

// More than the 80 channels of the old records: every channel is kept, both ways.
TEST_F(RadioChannels, AHundredChannelsAreBackedUpAndRestoredWhole)
{
    std::string channels;
    ConnectDemoWith<phone::RadioServer>([&](RadioSection& radio) {
        radio.state = {};
        radio.state.sets = {{0, u"All", {}}};
        for (BYTE number = 0; number < 100; ++number) {
            radio.state.sets.front().channels.push_back(number);
            radio.state.channels[number] = {17, 10, 0, number, 0, 80000 + number, u"N" + std::u16string(number % 30 + 1, u'x')};
            channels += Channel("N" + std::string(number % 30 + 1, 'x'), std::to_string(80000 + number), "false");
        }
    });
    const std::optional<std::string> stored = BackupDocument(Item());
    EXPECT_EQ(stored, Document("RadioChannels", channels));
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Radio().sets.front().channels.size(), 100u);
    EXPECT_EQ(BackupDocument(Item()), stored);
}

TEST_F(RadioChannels, RestoreReadsTheKnownChildrenInAnyOrder)
{
    ConnectPhone(phone::MakeBlankProfile());
    const std::string channels =
        "<Channel><MonoMode>false</MonoMode><Other>x</Other><Frequency>12</Frequency><Name>A</Name><QuorvaID></QuorvaID></Channel>"
        "<Channel><Frequency>0</Frequency><MonoMode>true</MonoMode><Name/></Channel>"
        "<Channel><Frequency>2147483647</Frequency></Channel>";
    ASSERT_EQ(RestoreDocument(Item(), Document("RadioChannels", channels, "1.00")), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Listed(Radio()), (std::vector<Saved>{{u"A", 12, 10, std::nullopt},
                                                  {u"", 0, 9, std::nullopt},
                                                  {u"", 2147483647, 10, std::nullopt}}));
}

// A value that does not fit its field refuses the document, naming the channel and the field,
// before the first channel is saved (a frequency "abc" was once saved as 0).
TEST_F(RadioChannels, AValueThatDoesNotFitItsFieldRefusesTheDocument)
{
    const std::pair<std::string, std::string> damaged[] = {
        {"<Frequency>abc</Frequency>", "Channel 2 Frequency \"abc\""},
        {"<Frequency> 12abc</Frequency>", "Channel 2 Frequency \" 12abc\""},
        {"<Frequency>-7</Frequency>", "Channel 2 Frequency \"-7\""},
        {"<Frequency>99999999999</Frequency>", "Channel 2 Frequency \"99999999999\""},
        {"<Frequency>1</Frequency><MonoMode>TRUE</MonoMode>", "Channel 2 MonoMode \"TRUE\""},
    };
    for (const auto& [fields, named] : damaged) {
        SCOPED_TRACE(fields);
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        EXPECT_EQ(RestoreDocument(Item(), Document("RadioChannels", "<Channel><Frequency>5</Frequency></Channel><Channel>" + fields +
                                                                        "</Channel>")),
                  hr(0x841F0018));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: RadioChannels 1.0: the stored " + named + " does not fit its field; nothing was restored");
        EXPECT_TRUE(PhoneState() == before);
    }
}

// A document the phone cannot take whole is refused before the first save: the phone keeps
// what it had.
TEST_F(RadioChannels, ADocumentBeyondWhatThePhoneHoldsIsRefusedWithNothingSent)
{
    std::string many;
    for (int i = 0; i < 256; ++i)
        many += Channel("C", "1", "false");
    const std::string longName = std::string(121, 'n');
    const std::tuple<std::string, HRESULT, std::string> cases[] = {
        {many, hr(0x841F3200), "Data item error: The backup holds 256 radio channels, more than the 255 the phone takes"},
        {Channel("A", "1", "false") + Channel(longName, "1", "false"), hr(0x841F3201),
         "Data item error: The name of radio channel 2 of the backup is longer than the 120 characters the phone keeps"},
        {Channel("A", "1", "false", std::string(256, 'q')), hr(0x841F3202),
         "Data item error: The service code of radio channel 1 of the backup is longer than the 255 characters the phone keeps"},
    };
    for (const auto& [channels, code, text] : cases) {
        ConnectPhone(phone::Profile::Demo());
        EXPECT_EQ(RestoreDocument(Item(), Document("RadioChannels", channels)), code);
        EXPECT_EQ(TakeErrorDescription(), text);
        EXPECT_EQ(Sent(), 0u);
        EXPECT_EQ(Radio(), phone::DemoRadioState());
    }
    // The longest name the phone keeps is saved.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), Document("RadioChannels", Channel(std::string(120, 'n'), "1", "false"))), S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(Radio().channels.at(0).name.size(), 120u);
}

TEST_F(RadioChannels, ItsErrorsCarryTheirCodesAndInserts)
{
    for (const auto& [name, version] : {std::pair{"RadioChannels", "2.0"}, std::pair{"radiochannels", "1.0"}}) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005));
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("Data item error: CRadioChannels does not serve the data item ") + name + " " + version);
        EXPECT_EQ(Restore(Item(name, version), StorageWith(Document("RadioChannels", kDemoChannels))), hr(0x841F0005));
    }
    EXPECT_EQ(Sent(), 0u);

    EXPECT_EQ(Restore(Item(), StorageWith("not XML")), hr(0x841F000D));
    EXPECT_EQ(TakeErrorDescription().rfind("Data item error: RadioChannels 1.0: CRadioChannels::RestoreDataItem: ", 0), 0u);
    EXPECT_EQ(Restore(Item(), MemoryStorage()), STG_E_FILENOTFOUND);
    EXPECT_EQ(Sent(), 0u);

    auto scripted = test_support::ScriptedStorage::Create();
    scripted->createResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(Backup(Item(), scripted), STG_E_ACCESSDENIED);
}

}  // namespace
}  // namespace radio_items
