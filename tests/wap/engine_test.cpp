// The engine's entry points, its status texts, and the phone operations' rules: bookmarks in
// place, the sets by server version, and the refusals.
#include <gtest/gtest.h>

#include "engine_support.h"
#include "phone/phone.h"
#include "platform/faults.h"
#include "trav/travstatus.h"

namespace {

using namespace engine_test;

phone::WapPhoneBookmark Bookmark(WORD id, const char16_t* name, bool locked = false)
{
    return {id, name, std::u16string(u"http://") + name, 0, locked};
}

std::string BookmarkText(std::initializer_list<const char*> names, bool lockFirst = false)
{
    std::string text = "WAP-BOOKMARKS-VERSION-1.00\n";
    bool first = true;
    for (const char* name : names) {
        text += std::string("Bookmark\nName = \"") + name + "\"\nUrl = \"http://" + name + "\"\n";
        if (first && lockFirst)
            text += "Locked = TRUE\n";
        text += "GoToMenu = FALSE\n";
        first = false;
    }
    return text + "END-OF-BOOKMARKS\n";
}

std::vector<std::u16string> Names(const phone::WapConnectionState& state)
{
    std::vector<std::u16string> names;
    for (const auto& bookmark : state.bookmarks)
        names.push_back(bookmark.name);
    return names;
}

class Engine : public EngineTest {};

TEST_F(Engine, KindCodesAndTheirSetTypes)
{
    Connect(BlankAt(7));
    wap_test::TextStream stream;
    EXPECT_EQ(engine->VornSaveToStream(&stream, 7999), VornStatus::NotSupported);
    EXPECT_EQ(engine->VornSaveToStream(&stream, 8010), VornStatus::NotSupported);
    EXPECT_EQ(engine->VornLoadFromStream(&stream, 8010), VornStatus::NotSupported);
    EXPECT_EQ(engine->VornSaveToStream(nullptr, 8000), E_POINTER);
    EXPECT_EQ(engine->VornLoadFromStream(nullptr, 8001), E_POINTER);
    EXPECT_TRUE(Frames().empty());
    const std::pair<int, int> types[] = {{8000, 0}, {8002, 1}, {8003, 3}, {8004, 4}, {8005, 5},
                                         {8006, 6}, {8007, 9}, {8008, 7}, {8009, 8}};
    for (const auto& [kind, type] : types) {
        EXPECT_EQ(CVornWapset::SetTypeOfKind(kind), type) << kind;
        Saved(kind);
        EXPECT_EQ(engine->CurrentSetType(), type) << kind;
    }
    EXPECT_FALSE(CVornWapset::SetTypeOfKind(8001));
}

TEST_F(Engine, TheServerStatusTexts)
{
    CVornWapset wap(nullptr);
    wap.ReportServerStatus(2);
    EXPECT_STREQ(wap.GetErrorText(),
                 "\nInvalid index (trying to read/write set out of range or bearer not supported by product)|");
    for (BYTE unknown : {11, 0xFE}) {
        wap.Clear();
        wap.ReportServerStatus(unknown);
        EXPECT_STREQ(wap.GetErrorText(), "\nUnknown error response from WAP_CONN server|");
    }
    wap.Clear();
    wap.ReportServerStatus(10);
    EXPECT_STREQ(wap.GetErrorText(), "\nViewing has been disabled in the product software|");
    const std::string folder = CVornWapset::GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.substr(0, folder.size() - 1).back(), '/');
}

TEST_F(Engine, ATextWithACutValueIsNotWritten)
{
    Connect(BlankAt(7));
    const std::string text = "WAP_SETTINGS_FILE_V3\n\nACTIVESET = \"1\"\nVISIBLE = \"YES\"\n\nWAP_SETTINGS_SET\n"
                             "SET_NAME = \"" + std::string(25, 'n') + "\"\n";
    EXPECT_EQ(Loaded(8000, text), CVornWapset::kValuesCut);
    EXPECT_NE(std::string(engine->GetErrorText()).find("SET NAME has been truncated"), std::string::npos);
    EXPECT_TRUE(PhoneWap().types[0].sets.empty());
    // A refused text is not written either.
    EXPECT_EQ(Loaded(8000, "WAP_SETTINGS_FILE_V3\nSET_NAME = \"x\"\n"), VornStatus::FileError);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(Engine, BookmarksAreOverwrittenInPlaceAndTheRestAppended)
{
    phone::WapConnectionState state = BlankAt(7);
    state.bookmarks = {Bookmark(11, u"a"), Bookmark(12, u"b", true), Bookmark(13, u"c")};
    Connect(state);
    ASSERT_EQ(Loaded(8001, BookmarkText({"p", "q", "r", "s", "t"})), 0) << engine->GetErrorText();
    const phone::WapConnectionState written = PhoneWap();
    EXPECT_EQ(Names(written), (std::vector<std::u16string>{u"p", u"q", u"r", u"s", u"t"}));
    // The phone's ids stay; the new ones get theirs; the locked one was unlocked to be written.
    EXPECT_EQ(written.bookmarks[0].id, 11);
    EXPECT_EQ(written.bookmarks[1].id, 12);
    EXPECT_FALSE(written.bookmarks[1].locked);
    EXPECT_EQ(written.bookmarks[3].id, 14);
}

TEST_F(Engine, TheSurplusOfThePhoneIsDeleted)
{
    phone::WapConnectionState state = BlankAt(7);
    for (WORD id = 1; id <= 5; ++id)
        state.bookmarks.push_back(Bookmark(id, std::u16string(1, static_cast<char16_t>(u'a' + id)).c_str(), id == 4));
    Connect(state);
    ASSERT_EQ(Loaded(8001, BookmarkText({"x", "y"}, true)), 0) << engine->GetErrorText();
    phone::WapConnectionState written = PhoneWap();
    EXPECT_EQ(Names(written), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_TRUE(written.bookmarks[0].locked);
    ASSERT_EQ(Loaded(8001, BookmarkText({})), 0) << engine->GetErrorText();
    EXPECT_TRUE(PhoneWap().bookmarks.empty());
    // A phone without bookmarks reads as the version and end lines.
    EXPECT_EQ(Saved(8001), "WAP-BOOKMARKS-VERSION-1.00\nEND-OF-BOOKMARKS\n");
}

TEST_F(Engine, AVersionOneServerKeepsBookmarksWithoutTheirLocks)
{
    Connect(BlankAt(1));
    ASSERT_EQ(Loaded(8001, BookmarkText({"x", "y"}, true)), 0) << engine->GetErrorText();
    EXPECT_NE(std::string(engine->GetErrorText()).find("Bookmark 0 written without its lock"), std::string::npos);
    const phone::WapConnectionState written = PhoneWap();
    EXPECT_EQ(Names(written), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_FALSE(written.bookmarks[0].locked);
}

TEST_F(Engine, AVersionZeroServerTakesNothingAndSaysSo)
{
    Connect(DemoAt(0));
    ASSERT_EQ(engine->VornReadSetsFromPhone(0), 0);
    EXPECT_NE(std::string(engine->GetErrorText()).find("unsupported version"), std::string::npos);
    const std::string sets = Saved(8000);
    EXPECT_EQ(sets, "WAP_SETTINGS_FILE_V3\n\nACTIVESET = \"1\"\nVISIBLE = \"NO\"\n");
    Connect(DemoAt(7));
    const std::string wap = Saved(8000);
    const std::string bookmarks = Saved(8001);
    Connect(BlankAt(0));
    EXPECT_EQ(Loaded(8000, wap), VornStatus::FileError);
    EXPECT_EQ(Loaded(8001, bookmarks), VornStatus::FileError);
    EXPECT_EQ(Loaded(8000, sets), 0);
}

TEST_F(Engine, VisibilityByServerVersion)
{
    Connect(DemoAt(2));
    const std::string two = Saved(8000);
    EXPECT_NE(two.find("VISIBLE = \"NO\""), std::string::npos);
    // No visibility request goes to a version-2 server, neither in a backup nor in a restore.
    const auto askedVisibility = [&] {
        for (const std::string& frame : Frames())
            if (frame.starts_with("> ") && frame.size() > 29 && (frame.substr(29, 2) == "2D" || frame.substr(29, 2) == "30"))
                return true;
        return false;
    };
    EXPECT_FALSE(askedVisibility());
    Connect(BlankAt(2));
    ASSERT_EQ(Loaded(8000, two), 0) << engine->GetErrorText();
    EXPECT_FALSE(askedVisibility());
    Connect(BlankAt(3));
    ASSERT_EQ(Loaded(8000, two), 0) << engine->GetErrorText();
    EXPECT_TRUE(askedVisibility());
    EXPECT_TRUE(PhoneWap().types[0].lockedSetsHidden);  // "NO": the locked sets hidden

    // A refusal of the visibility question hides the locked sets; the sets are still read.
    phone::Profile profile = phone::MakeBlankProfile();
    profile.Section<phone::WapConnectionSection>().state = DemoAt(7);
    profile.Section<phone::WapConnectionSection>().state.types[0].lockedSetsHidden = false;
    Connect(profile.Section<phone::WapConnectionSection>().state);
    auto* server = dynamic_cast<phone::WapConnectionServer*>(router->FindServer(phone::WapConnectionServer::kResource));
    ASSERT_TRUE(server);
    server->ForceStatus(0x2D, 10);
    ASSERT_EQ(engine->VornReadSetsFromPhone(0), 0);
    EXPECT_NE(std::string(engine->GetErrorText()).find("Hiding locked sets"), std::string::npos);
    const std::string refused = Saved(8000);
    EXPECT_NE(refused.find("VISIBLE = \"NO\""), std::string::npos);
    EXPECT_NE(refused.find("SET_NAME = \"Provisioned\""), std::string::npos);
}

TEST_F(Engine, AVersionOneServerRefusesTdmaDataAndLocks)
{
    Connect(DemoAt(7));
    const std::string wap = Saved(8000);  // a locked set with TDMA data second
    Connect(BlankAt(1));
    EXPECT_EQ(Loaded(8000, wap), VornStatus::FileError);
    EXPECT_NE(std::string(engine->GetErrorText()).find("Unable to write SET 1 to product\nTDMA Data is not supported"),
              std::string::npos);
    EXPECT_EQ(PhoneWap().types[0].sets.size(), 1u);  // the set before it is written
}

TEST_F(Engine, ApplicationSetsWithoutABlockGetTheirDefaults)
{
    phone::WapConnectionState state = DemoAt(7);
    state.types[9].sets[0].application.reset();
    Connect(state);
    ASSERT_EQ(engine->VornReadSetsFromPhone(9), 0) << engine->GetErrorText();
    const CWapset& set = *engine->GetSet(0);
    EXPECT_EQ(set.GetValueText("EMAILSMTPUSEAUTHORIZATION"), u"Login");
    EXPECT_EQ(set.GetValueText("EMAILSMTPINCLUDESIGNATURE"), u"Yes");
    EXPECT_EQ(set.GetValueText("EMAILSMTPMAILSERVER"), u"");
    EXPECT_FALSE(set.HasApplicationValue());
}

// A phone whose server answers every set read: the 30th set is refused, not written over the 29th.
class EndlessSets final : public phone::Server {
public:
    EndlessSets() : Server({0x3F, {0, 0}, false, 0x01}) {}
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        const BYTE id = phone::ByteAt(request, phone::offset::kMessageId);
        const std::vector<BYTE> body = id == 0x00   ? std::vector<BYTE>{7}
                                       : id == 0x15 ? std::vector<BYTE>{0, 1, 0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                       : id == 0x2D || id == 0x0F ? std::vector<BYTE>{0}
                                                                  : std::vector<BYTE>{};
        return {phone::Reply(request, static_cast<BYTE>(id + 1), body)};
    }
};

TEST_F(Engine, MoreSetsThanTheTextKeepsAreRefused)
{
    auto endless = std::make_shared<phone::Phone>();
    endless->AddServer(std::make_unique<EndlessSets>());
    engine.reset();
    ConnectPhone(endless, nullptr);
    engine = std::make_unique<CVornWapset>(nullptr);
    CComPtr<IKvtConnection> kvt;
    ASSERT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
    ASSERT_EQ(engine->SetIKvtConnection(kvt), 0);
    wap_test::TextStream stream;
    EXPECT_EQ(engine->VornSaveToStream(&stream, 8000), VornStatus::FileError);
    EXPECT_NE(std::string(engine->GetErrorText()).find("more than 29 settings sets"), std::string::npos);
    EXPECT_EQ(engine->GetSetCount(), 29u);
}

TEST_F(Engine, ATransportFailureKeepsItsCode)
{
    Connect(DemoAt(7));
    router->InjectFault(phone::Fault::Silence());
    wap_test::TextStream stream;
    const LONG result = engine->VornSaveToStream(&stream, 8000);
    EXPECT_LT(result, 0);
    EXPECT_NE(result, VornStatus::General);
}

// Every failed read of the stored text (the whole text is read before anything is sent) fails
// the load, and nothing reaches the phone: a text cut short by the failure is no stored text.
TEST_F(Engine, AFailedReadOfTheStoredTextWritesNothing)
{
    Connect(DemoAt(7));
    const std::pair<int, std::string> texts[] = {{8000, Saved(8000)}, {8001, Saved(8001)}};
    for (const auto& [kind, text] : texts) {
        unsigned long reads = 0;
        for (unsigned long n = 1;; ++n) {
            wap_test::TextStream stream(text);
            const std::size_t frames = Frames().size();
            LONG result = 0;
            std::string fired;
            {
                platform::faults::FaultScope fault(n);
                result = engine->VornLoadFromStream(&stream, kind);
                fired = platform::faults::FiredCall() ? platform::faults::FiredCall() : "";
            }
            if (!fired.starts_with("IStream::"))
                break;
            ++reads;
            EXPECT_EQ(result, VornStatus::FileError) << kind << ", fault " << n << " at " << fired;
            EXPECT_EQ(Frames().size(), frames) << kind << ", fault " << n << " at " << fired;
        }
        EXPECT_GE(reads, 2u) << kind << ": the text and its end are read";
    }
}

// Before a bookmark of the phone is overwritten it is read; a refused read fails the write
// instead of adding the bookmark as a new one beside the phone's.
TEST_F(Engine, ARefusedReadOfAPhoneBookmarkFailsTheWrite)
{
    phone::WapConnectionState state = BlankAt(7);
    state.bookmarks = {Bookmark(11, u"a"), Bookmark(12, u"b")};
    Connect(state);
    // Register, the count (two bookmarks and the end), then the read of the first to overwrite.
    router->InjectFault(phone::Fault::Refused().After(4));
    EXPECT_EQ(Loaded(8001, BookmarkText({"p", "q"})), VornStatus::General);
    EXPECT_EQ(Names(PhoneWap()), (std::vector<std::u16string>{u"a", u"b"}));
}

// A success reply of a request without values that carries a byte (a status under the success
// id) is not taken for success: the server may not have done the work.
// The phone refuses the lock of the bookmark just written: the load fails and says so.
TEST_F(Engine, ARefusedBookmarkLockFailsTheLoad)
{
    phone::WapConnectionState state = BlankAt(7);
    state.bookmarks = {Bookmark(11, u"a")};
    Connect(state);
    // Register, the count (one bookmark and the end), the read and the write of the first, its lock.
    router->InjectFault(phone::Fault::Status(0x30).After(5));
    EXPECT_NE(Loaded(8001, BookmarkText({"x"}, true)), 0);
    EXPECT_NE(std::string(engine->GetErrorText()).find("Error locking bookmark in WAP_CONN server"), std::string::npos) << engine->GetErrorText();
    EXPECT_FALSE(PhoneWap().bookmarks.at(0).locked);
}

}  // namespace
