// The contacts item's capability step and its file "phonebook.ini": absent, with a section
// for the phone's product type, without one, after a failed query; the file's text each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "items/phonebook/phonebookcapabilities.h"
#include "items/phonebook/profiletext.h"
#include "support/phonebook_support.h"
#include "platform/hresult.h"
#include "support/test_support.h"

namespace {

using namespace phonebook_test;

// The section the model phone's answers make.
const std::string kAskedSection =
    "[RM-424]\r\nNameLen=50\r\nCallerGroup=yes\r\nNumbers=5\r\nNumberLen=48\r\nEmail=3\r\nEmailLen=60\r\nAddress=1\r\n"
    "AddressLen=100\r\nNote=1\r\nNoteLen=100\r\nUrl=1\r\nUrlLen=60\r\nWvId=-1\r\nWvIdLen=-1\r\nSipAddress=-1\r\n"
    "SipAddressLen=-1\r\nTypes=2095\r\nFields=500\r\nRingTones=-1\r\nImages=yes\r\n";

class CapabilityFile : public PhoneBookService {
protected:
    LONG Load(const std::optional<std::string>& file)
    {
        return LoadPhonebookCapabilities(*service, record, file);
    }
    LONG Load() { return Load(path.string()); }
    std::optional<std::string> Text() const
    {
        if (!std::filesystem::exists(path))
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::size_t FieldQueries() const { return Sent(0x25); }

    test_support::TempFolder folder;
    std::filesystem::path path = folder.path() / "phonebook.ini";
    PhonebookCapabilities record;
};

TEST_F(CapabilityFile, AbsentTheFileGetsTheSectionThePhoneAnswers)
{
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Text(), kAskedSection);
    EXPECT_EQ(FieldQueries(), 1u);
    const PhoneBookCapabilities& c = service->Capabilities();
    EXPECT_EQ(c.maxEntries, 500u);
    EXPECT_EQ(c.maxTextItems, 3);
    EXPECT_EQ(c.maxTextLength, 100u);
    EXPECT_EQ(c.maxNumberLength, 48u);
    EXPECT_EQ(c.skipVoiceDialDataRead, 1);
    EXPECT_EQ(c.skipVoiceDialDataWrite, 1);

    const PhoneBookCapabilities asked = c;
    ASSERT_EQ(ContactsLevelFor(asked), 3);  // the model phone keeps the newer fields

    // Present with the product type: the limits read, the file unchanged; the phone is asked
    // only which of the fields without limits it keeps, which the file does not hold, so that
    // a transfer through the file keeps the same fields as one that asks the phone.
    service = std::make_unique<CVornPhoneBook>(nullptr);
    Reconnect(phone::MakeBlankProfile());
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FieldQueries(), 1u);
    EXPECT_EQ(Text(), kAskedSection);
    const PhoneBookCapabilities& read = service->Capabilities();
    EXPECT_EQ(std::tuple(read.nickname, read.birthday, read.title, read.company, read.sipAddress, read.favourites,
                         read.videosSupported, read.ringTonesSupported, read.formattedName),
              std::tuple(asked.nickname, asked.birthday, asked.title, asked.company, asked.sipAddress, asked.favourites,
                         asked.videosSupported, asked.ringTonesSupported, asked.formattedName));
    EXPECT_EQ(ContactsLevelFor(read), ContactsLevelFor(asked));
    EXPECT_EQ(service->Capabilities().maxEntries, 500u);
    EXPECT_EQ(service->Capabilities().maxTextItems, 3);
    EXPECT_EQ(service->Capabilities().callerGroups, 1);
    EXPECT_EQ(service->Capabilities().imagesSupported, 1);
}

TEST_F(CapabilityFile, ASectionOfTheProductTypeSetsTheLimitsAsItSays)
{
    Put("; kept\n[other]\nUrl=9\n\n[rm-424]\nNameLen = 70000\nCallerGroup=Yes\nNumbers=3x\nNumberLen=-5\nUrl= 2 \n"
        "UrlLen=80\nFields=70000\nImages=yes\nWvId=4\nForceVoiceDialDataWrite=YESPLEASE\n");
    const std::string before = *Text();
    ASSERT_EQ(service->SetMaxEntries(77), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FieldQueries(), 1u);  // only which fields it keeps
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(record.nameLength, 4464);  // the low 16 bits of 70000
    EXPECT_EQ(record.callerGroups, 0);   // "yes" compares case-sensitively
    EXPECT_EQ(record.numbers, 3);
    EXPECT_EQ(record.urlCount, 2);
    EXPECT_EQ(record.emailCount, 0);  // missing: 0
    const PhoneBookCapabilities& c = service->Capabilities();
    EXPECT_EQ(c.maxNameLength, 4464u);
    EXPECT_EQ(c.maxEntries, 77u);        // 70000 refused: the earlier count stays
    EXPECT_EQ(c.maxNumberLength, 32u);   // -5 refused
    EXPECT_EQ(c.maxNumbers, 3);
    EXPECT_EQ(c.maxTextItems, 4);        // the greatest count, the wireless-village ids' among them
    EXPECT_EQ(c.maxTextLength, 80u);
    EXPECT_EQ(c.callerGroups, 0);
    EXPECT_EQ(c.imagesSupported, 1);
    EXPECT_EQ(c.forceVoiceDialDataWrite, 1);
    EXPECT_EQ(c.firstNameLength, 30u);  // the file has no such limit: -1 is refused
}

TEST_F(CapabilityFile, ASectionOnlyOfUrlZeroReadsAsZeros)
{
    Put("[RM-424]\r\nUrl=0\r\n");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FieldQueries(), 1u);
    EXPECT_EQ(service->Capabilities().maxEntries, 0u);  // 0 entries are taken
    EXPECT_EQ(service->Capabilities().maxTextItems, 1);  // 0 is refused
    EXPECT_EQ(service->Capabilities().maxNameLength, 30u);
}

TEST_F(CapabilityFile, WithoutTheProductTypeOrWithoutAUsableUrlThePhoneIsAskedAndTheSectionWritten)
{
    Put("[RM-111]\r\nUrl=1\r\n");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FieldQueries(), 1u);
    EXPECT_EQ(Text(), "[RM-111]\r\nUrl=1\r\n" + kAskedSection);

    for (const char* unusable : {"yes", "no", ""}) {
        Put(std::string("[RM-424]\r\nForceVoiceDialDataWrite=yes\r\nUrl=") + unusable + "\r\n[RM-111]\r\nUrl=1\r\n");
        Reconnect(phone::MakeBlankProfile());
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(FieldQueries(), 1u) << unusable;
        const std::string text = *Text();
        // The twenty keys replaced or added in the section; what else it holds stays.
        EXPECT_EQ(text.substr(0, text.find("[RM-111]")),
                  "[RM-424]\r\nForceVoiceDialDataWrite=yes\r\nUrl=1\r\nNameLen=50\r\nCallerGroup=yes\r\nNumbers=5\r\n"
                  "NumberLen=48\r\nEmail=3\r\nEmailLen=60\r\nAddress=1\r\nAddressLen=100\r\nNote=1\r\nNoteLen=100\r\n"
                  "UrlLen=60\r\nWvId=-1\r\nWvIdLen=-1\r\nSipAddress=-1\r\nSipAddressLen=-1\r\nTypes=2095\r\nFields=500\r\n"
                  "RingTones=-1\r\nImages=yes\r\n");
        EXPECT_EQ(service->Capabilities().forceVoiceDialDataWrite, 0);  // not read on the asking road
    }
}

TEST_F(CapabilityFile, AFailedQueryIsNotWrittenDown)
{
    Server().ForceStatus(0x25, 0x3D);
    ASSERT_EQ(Load(), 0);
    EXPECT_FALSE(Text());  // no file: the next transfer asks again
    EXPECT_EQ(service->Capabilities().maxTextItems, 0);  // the defaults serve this transfer
    EXPECT_EQ(service->Capabilities().maxNumbers, 1);

    Put("[RM-111]\nUrl=1\n");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Text(), "[RM-111]\nUrl=1\n");
    Server().ForceStatus(0x25, std::nullopt);
    Server().ForceStatus(0x03, 0x3D);  // the memory status
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Text(), "[RM-111]\nUrl=1\n");
    EXPECT_EQ(service->Capabilities().maxEntries, 200u);
}

TEST_F(CapabilityFile, WithoutTheSettingEveryStepAsks)
{
    ASSERT_EQ(Load(std::nullopt), 0);
    ASSERT_EQ(Load(std::nullopt), 0);
    EXPECT_EQ(FieldQueries(), 2u);
    EXPECT_FALSE(Text());
    {
        test_support::ScopedEnv unset(kCapabilityFileSetting, std::nullopt);
        EXPECT_FALSE(CapabilityFilePath());
    }
    test_support::ScopedEnv set(kCapabilityFileSetting, path.string());
    EXPECT_EQ(CapabilityFilePath(), path.string());
}

TEST_F(CapabilityFile, ALinkOrAProductTypeNoSectionCarriesIsNotUsed)
{
    const std::filesystem::path target = folder.path() / "elsewhere.ini";
    std::ofstream(target) << "[RM-424]\nUrl=5\n";
    std::filesystem::create_symlink(target, path);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FieldQueries(), 1u);  // not read through the link
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[RM-424]\nUrl=5\n");  // nor written
    std::filesystem::remove(path);

    phone::Profile profile = phone::MakeBlankProfile();
    profile.versions.mcuSoftware = "V 1\n01-01-08\nRM]\nUrl=9\n";
    Reconnect(profile);
    ASSERT_EQ(Load(), 0);
    EXPECT_FALSE(Text());
}

TEST_F(CapabilityFile, AFailedProductTypeIsTheStepsFailure)
{
    phone::Profile profile = phone::MakeBlankProfile();
    profile.versions.mcuSoftware = "V 1";  // no third line
    Reconnect(profile);
    EXPECT_EQ(Load(), TravStatus::TooShortBuffer);
    EXPECT_EQ(FieldQueries(), 0u);
}

TEST(ProfileText, KeysAndSectionsAsThePrivateProfileFunctionsTakeThem)
{
    CProfileText text("[A]\r\nx = 1\r\n; y=2\r\n\r\n[b]\r\nlong=" + std::string(300, 'v') + "\r\n");
    EXPECT_EQ(text.Get("a", "X"), "1");
    EXPECT_EQ(text.Get("A", "y"), std::nullopt);
    EXPECT_EQ(text.Get("B", "long")->size(), CProfileText::kValueCharacters);
    text.Set("a", "z", "3");
    text.Set("A", "x", "4");
    text.Set("C", "k", "");
    EXPECT_EQ(text.Text(), "[A]\r\nx=4\r\n; y=2\r\nz=3\r\n\r\n[b]\r\nlong=" + std::string(300, 'v') + "\r\n[C]\r\nk=\r\n");
    EXPECT_EQ(text.Get("C", "k"), "");
}

}  // namespace
