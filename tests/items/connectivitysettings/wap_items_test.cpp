// The ConnectivitySettings and WapBookmarks items over the module as the build installs it:
// every kind backed up from the demo phone and restored into a blank phone at each server
// version, the names served, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "kxapi/moduleclasses.h"
#include "phone/servers/name_service.h"
#include "phone/servers/wap.h"
#include "support/item_test.h"

namespace {

using test_support::ItemTest;

constexpr const char* kNames[] = {"Wap Settings",
                                  "Wap Bookmarks",
                                  "MMS Connection Settings",
                                  "SyncML Connection Settings",
                                  "Wireless Village Conn Settings",
                                  "PoC Connection Settings",
                                  "Video Streaming Conn Settings",
                                  "Java Email SMTP Conn Settings",
                                  "Java Email POP3 Conn Settings",
                                  "Java Email IMAP4 Conn Settings"};

phone::Profile WithWapVersion(phone::Profile profile, BYTE version)
{
    profile.Section<phone::WapConnectionSection>().state.serverVersion = version;
    return profile;
}

// The text the stored document holds: its item element's CDATA.
std::string Payload(const std::string& document)
{
    const std::size_t start = document.find("<![CDATA[");
    const std::size_t end = document.rfind("]]>");
    return start == std::string::npos || end == std::string::npos ? std::string() : document.substr(start + 9, end - start - 9);
}

class WapItems : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Connectivity(const std::string& name, const std::string& version = "1.0")
    {
        return CreateItem(CLSID_ConnectivitySettings, name, version);
    }
    phone::WapConnectionState PhoneWap() const { return PhoneState().Section<phone::WapConnectionSection>().state; }
};

struct Case {
    std::size_t name;
    BYTE version;
};
void PrintTo(const Case& c, std::ostream* out) { *out << kNames[c.name] << " v" << int{c.version}; }

class EveryKind : public WapItems, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryKind, RoundTripsThroughABlankPhone)
{
    const std::string name = kNames[GetParam().name];
    const BYTE version = GetParam().version;
    ConnectPhone(WithWapVersion(phone::Profile::Demo(), version));
    const auto stored = BackupDocument(Connectivity(name));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(Payload(*stored).empty()) << *stored;
    ConnectPhone(WithWapVersion(phone::MakeBlankProfile(), version));
    ASSERT_EQ(RestoreDocument(Connectivity(name), *stored), S_OK) << test_support::TakeErrorDescription();
    EXPECT_EQ(BackupDocument(Connectivity(name)), stored);
}

// Every kind refuses a document that is not its own (the document of nothing, another kind's,
// another version's) before the phone is written.
TEST_F(WapItems, EveryKindRefusesADocumentThatIsNotItsOwn)
{
    const auto stored = BackupDocument(Connectivity(kNames[0]));
    ASSERT_TRUE(stored);
    for (std::size_t k = 0; k < std::size(kNames); ++k) {
        const std::string name = kNames[k];
        std::string otherVersion = *stored;
        otherVersion.replace(otherVersion.find("Version=\"1.0\""), 14, "Version=\"2.0\"");
        for (const std::string& foreign : {std::string("<?xml version=\"1.0\"?><SettingsData/>"), k == 0 ? otherVersion : *stored}) {
            SCOPED_TRACE(name + ": " + foreign.substr(0, 100));
            ConnectPhone(phone::Profile::Demo());
            const phone::Profile before = PhoneState();
            EXPECT_TRUE(FAILED(RestoreDocument(Connectivity(name), foreign)));
            EXPECT_FALSE(test_support::TakeErrorDescription().empty());
            EXPECT_TRUE(PhoneState() == before);
        }
    }
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (BYTE version = 0; version <= 7; ++version)
        for (std::size_t name = 0; name < std::size(kNames); ++name)
            cases.push_back({name, version});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AtEveryServerVersion, EveryKind, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = kNames[info.param.name];
    std::erase(name, ' ');
    return name + "_v" + std::to_string(info.param.version);
});

TEST_F(WapItems, TheStoredTextsOfTheDemoPhone)
{
    const auto wap = BackupDocument(Connectivity("Wap Settings", "2.5"));
    ASSERT_TRUE(wap);
    EXPECT_TRUE(Payload(*wap).starts_with("WAP_SETTINGS_FILE_V3\n")) << *wap;
    EXPECT_NE(wap->find("<SettingsData><Wap_Settings Version=\"2.5\">"), std::string::npos);  // the version is not looked at
    const auto pop3 = BackupDocument(Connectivity("Java Email POP3 Conn Settings"));
    ASSERT_TRUE(pop3);
    EXPECT_NE(Payload(*pop3).find("\nJAVA_EMAIL_POP3__SETTINGS_SET\n"), std::string::npos);
    const auto bookmarks = BackupDocument(Connectivity("Wap Bookmarks"));
    ASSERT_TRUE(bookmarks);
    EXPECT_TRUE(Payload(*bookmarks).starts_with("WAP-BOOKMARKS-VERSION-1.00\nBookmark\n"));
}

TEST_F(WapItems, NamesAreComparedExactly)
{
    for (const char* name : {"wap settings", "Wap settings", "Email Settings"}) {
        auto item = Connectivity(name);
        const auto storage = test_support::MemoryStorage();
        EXPECT_EQ(Backup(item, storage), static_cast<HRESULT>(0x841F1E01)) << name;
        EXPECT_TRUE(test_support::ElementNames(storage).empty()) << name;
        std::string element = name;
        std::replace(element.begin(), element.end(), ' ', '_');
        EXPECT_EQ(RestoreDocument(item, test_support::Document(element, "<![CDATA[WAP_SETTINGS_FILE_V3\n]]>")),
                  static_cast<HRESULT>(0x841F1E01))
            << name;
    }
}

TEST_F(WapItems, ARestoreWithoutItsStreamIsRefused)
{
    EXPECT_EQ(Restore(Connectivity("Wap Settings"), test_support::MemoryStorage()), static_cast<HRESULT>(0x841F1E02));
}

TEST_F(WapItems, AStoredTextWithAValueTooLongIsRefusedAndNothingWritten)
{
    ConnectPhone(phone::MakeBlankProfile());
    const std::string document = test_support::Document(
        "Wap_Settings", "<![CDATA[WAP_SETTINGS_FILE_V3\n\nACTIVESET = \"1\"\nVISIBLE = \"YES\"\n\nWAP_SETTINGS_SET\nSET_NAME = \"" +
                            std::string(30, 'x') + "\"\n]]>");
    EXPECT_EQ(RestoreDocument(Connectivity("Wap Settings"), document), static_cast<HRESULT>(0x841F1E05));
    EXPECT_NE(test_support::TakeErrorDescription().find("SET NAME has been truncated"), std::string::npos) << test_support::TakeErrorDescription();
    EXPECT_TRUE(PhoneWap().types[0].sets.empty());
}

TEST_F(WapItems, APhoneRefusalIsTheItemsFailureWithTheServersText)
{
    auto* server = dynamic_cast<phone::WapConnectionServer*>(router->FindServer(phone::WapConnectionServer::kResource));
    ASSERT_TRUE(server);
    server->ForceStatus(0x00, 1);
    const auto storage = test_support::MemoryStorage();
    EXPECT_EQ(Backup(Connectivity("MMS Connection Settings"), storage), static_cast<HRESULT>(0x841F1E09));
    EXPECT_NE(test_support::TakeErrorDescription().find("WAP_CONN server busy"), std::string::npos) << test_support::TakeErrorDescription();
}

// --- WapBookmarks ------------------------------------------------------------------------

class Bookmarks : public WapItems {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version = "1.0")
    {
        return CreateItem(CLSID_WapBookmarks, "WapBookmarks", version);
    }
};

class BookmarksAtEveryVersion : public Bookmarks, public ::testing::WithParamInterface<BYTE> {};

TEST_P(BookmarksAtEveryVersion, RoundTripThroughABlankPhone)
{
    ConnectPhone(WithWapVersion(phone::Profile::Demo(), GetParam()));
    const auto stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_EQ(Payload(*stored).find("\nBookmark\n") != std::string::npos, GetParam() >= 1) << *stored;
    ConnectPhone(WithWapVersion(phone::MakeBlankProfile(), GetParam()));
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << test_support::TakeErrorDescription();
    EXPECT_EQ(BackupDocument(Item()), stored);
}

INSTANTIATE_TEST_SUITE_P(Versions, BookmarksAtEveryVersion, ::testing::Range(BYTE{0}, BYTE{8}));

TEST_F(Bookmarks, TheDemoBookmarksWithTheirLock)
{
    const auto stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("<SettingsData><WapBookmarks Version=\"1.0\"><![CDATA[WAP-BOOKMARKS-VERSION-1.00\n"), std::string::npos);
    EXPECT_NE(Payload(*stored).find("Name = \"News\"\nUrl = \"http://news.example/mobile\"\nLocked = TRUE\n"), std::string::npos);
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << test_support::TakeErrorDescription();
    EXPECT_TRUE(PhoneWap().bookmarks.at(1).locked);
}

TEST_F(Bookmarks, APairNotServedSendsNothing)
{
    const std::size_t before = Frames().size();
    const auto storage = test_support::MemoryStorage();
    EXPECT_EQ(Backup(Item("2.0"), storage), static_cast<HRESULT>(0x841F0005));
    EXPECT_EQ(Restore(Item("2.0"), storage), static_cast<HRESULT>(0x841F0005));
    EXPECT_EQ(Frames().size(), before);
}

// A phone whose name service does not list the WAP connection server.
TEST_F(Bookmarks, WithoutTheServerNothingIsAskedOfIt)
{
    const auto stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    phone::Profile profile = phone::Profile::Demo();
    profile.Section<phone::NameServiceSection>().names = std::vector<phone::NameEntry>{{0x1B, 0, 0}};
    ConnectPhone(profile);
    EXPECT_EQ(Backup(Item(), test_support::MemoryStorage()), static_cast<HRESULT>(0x841F0002));
    EXPECT_EQ(RestoreDocument(Item(), *stored), static_cast<HRESULT>(0x841F0002));
    for (const std::string& frame : Frames())
        EXPECT_NE(frame.substr(0, 13), "> 00 00 10 3F") << frame;
}

TEST_F(Bookmarks, APhoneWithoutBookmarksAndAStorageWithoutTheStream)
{
    ConnectPhone(phone::MakeBlankProfile());
    const auto stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_EQ(Payload(*stored), "WAP-BOOKMARKS-VERSION-1.00\nEND-OF-BOOKMARKS\n");
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK);
    EXPECT_EQ(Restore(Item(), test_support::MemoryStorage()), static_cast<HRESULT>(0x841F020A));
    const std::string refused = test_support::Document("WapBookmarks", "<![CDATA[WAP-BOOKMARKS-VERSION-1.00\nBookmark\nEND-OF-BOOKMARKS\n]]>");
    EXPECT_EQ(RestoreDocument(Item(), refused), static_cast<HRESULT>(0x841F020A));
}

// A stored text of more bookmarks than the phone has room for: the phone refuses one of those
// beyond its own before any of its own is overwritten, and those written are deleted again.
TEST_F(Bookmarks, MoreBookmarksThanThePhoneHoldsLeaveThePhoneAsItWas)
{
    for (const std::size_t stored : {std::size_t{31}, std::size_t{204}}) {
        SCOPED_TRACE(stored);
        std::string text = "WAP-BOOKMARKS-VERSION-1.00\n";
        for (std::size_t i = 0; i < stored; ++i)
            text += "Bookmark\nName = \"B" + std::to_string(i) + "\"\nUrl = \"http://b" + std::to_string(i) + ".example\"\n" +
                    (i % 7 == 0 ? "Locked = TRUE\n" : "") + "GoToMenu = FALSE\n";
        text += "END-OF-BOOKMARKS\n";
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        ASSERT_FALSE(PhoneWap().bookmarks.empty());
        EXPECT_EQ(RestoreDocument(Item(), test_support::Document("WapBookmarks", "<![CDATA[" + text + "]]>")),
                  static_cast<HRESULT>(0x841F0007));
        const std::string error = test_support::TakeErrorDescription();
        EXPECT_NE(error.find("bookmarks beyond its own " + std::to_string(before.Section<phone::WapConnectionSection>()
                                                                                  .state.bookmarks.size()) +
                             ": nothing was changed"),
                  std::string::npos)
            << error;
        EXPECT_TRUE(PhoneState() == before);
    }
    // As many as the phone holds go.
    std::string text = "WAP-BOOKMARKS-VERSION-1.00\n";
    for (std::size_t i = 0; i < phone::WapConnectionServer::kMaxBookmarks; ++i)
        text += "Bookmark\nName = \"B" + std::to_string(i) + "\"\nUrl = \"http://b.example\"\nGoToMenu = FALSE\n";
    text += "END-OF-BOOKMARKS\n";
    ASSERT_EQ(RestoreDocument(Item(), test_support::Document("WapBookmarks", "<![CDATA[" + text + "]]>")), S_OK)
        << test_support::TakeErrorDescription();
    EXPECT_EQ(PhoneWap().bookmarks.size(), phone::WapConnectionServer::kMaxBookmarks);
}

// Another item's document, or one of another version, is not read as an empty list.
TEST_F(Bookmarks, ADocumentThatIsNotItsOwnIsRefusedBeforeThePhoneIsAsked)
{
    for (const std::string& foreign :
         {std::string("<?xml version=\"1.0\"?><SettingsData/>"),
          test_support::Document("WapSettings", "<![CDATA[WAP-BOOKMARKS-VERSION-1.00\nEND-OF-BOOKMARKS\n]]>"),
          test_support::Document("WapBookmarks", "<![CDATA[WAP-BOOKMARKS-VERSION-1.00\nEND-OF-BOOKMARKS\n]]>", "2.0")}) {
        SCOPED_TRACE(foreign);
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        EXPECT_EQ(RestoreDocument(Item(), foreign), static_cast<HRESULT>(0x841F020A));
        const std::string error = test_support::TakeErrorDescription();
        EXPECT_NE(error.find("No element of that name and version: /SettingsData/WapBookmarks [@Version=\"1.0\"]"), std::string::npos)
            << error;
        EXPECT_TRUE(PhoneState() == before);
    }
}

TEST_F(Bookmarks, AServerRefusalWhileReadingIsTheItemsOwnCode)
{
    auto* server = dynamic_cast<phone::WapConnectionServer*>(router->FindServer(phone::WapConnectionServer::kResource));
    ASSERT_TRUE(server);
    server->ForceStatus(0x06, 1);
    EXPECT_EQ(Backup(Item(), test_support::MemoryStorage()), static_cast<HRESULT>(0x841F0209));
    server->ForceStatus(0x06, std::nullopt);
    server->ForceStatus(0x09, 4);
    const auto stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_EQ(RestoreDocument(Item(), *stored), static_cast<HRESULT>(0x841F0007));
    EXPECT_NE(test_support::TakeErrorDescription().find("WAP_CONN server was out of memory"), std::string::npos);
}

}  // namespace
