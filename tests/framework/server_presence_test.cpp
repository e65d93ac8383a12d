// The items' base asks the phone's name service whether a server is there: the raw query on
// the default stream, its answer for the servers the demo phone has, and its failures.
#include <gtest/gtest.h>

#include "framework/dataitemclass.h"
#include "kxapi/olk.h"
#include "phone/isi.h"
#include "phone/servers/name_service.h"
#include "support/item_test.h"

KX_DEFINE_GUID(CLSID_PresenceTestItem, "7A41C0E2-3B5D-4E86-9F17-2C6D8E0B4A93");

// An item that only asks for servers.
class CPresenceTestItem : public CDataItemClass<CPresenceTestItem, &CLSID_PresenceTestItem> {
public:
    HRESULT BackupDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return S_OK; }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return S_OK; }

    static CComPtr<CComObject<CPresenceTestItem>> Create()
    {
        CComObject<CPresenceTestItem>* item = nullptr;
        CComObject<CPresenceTestItem>::CreateInstance(&item);
        return item;
    }
};

namespace {

// Answers every query with one match and no entry: 14 bytes.
class CShortNameServer final : public phone::Server {
public:
    CShortNameServer() : Server({phone::NameServer::kResource, {1, 0}, false, 0x00}) {}
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        const BYTE body[] = {0x00, 0x01, 0x00, 0x01};
        return {phone::Reply(request, phone::NameServer::kQueryReply, body)};
    }
};

class ServerPresence : public test_support::ItemTest {
protected:
    CComPtr<CComObject<CPresenceTestItem>> Item()
    {
        CComPtr<CComObject<CPresenceTestItem>> item = CPresenceTestItem::Create();
        item->SetSubsystemAccess(access->GetUnknown());
        return item;
    }
};

TEST_F(ServerPresence, TheDemoPhoneNamesTheServersItHas)
{
    const auto item = Item();
    bool present = false;
    ASSERT_EQ(item->IsPhoneServerPresent(0x1B, present), S_OK);
    EXPECT_TRUE(present);
    ASSERT_EQ(item->IsPhoneServerPresent(0x99, present), S_OK);  // no server 0x99 in the demo phone
    EXPECT_FALSE(present);
    ASSERT_EQ(item->IsPhoneServerPresent(0x3F, present), S_OK);  // the WAP connection server
    EXPECT_TRUE(present);
    const std::vector<std::string> frames = Frames();
    ASSERT_GE(frames.size(), 2u);
    // The query: resource 0xDB, message 0x01, two zeros, the name, the whole mask.
    EXPECT_EQ(frames[0].substr(0, 14), "> 00 00 10 DB ");
    EXPECT_TRUE(frames[0].ends_with(" 01 00 00 00 00 00 1B FF FF FF FF")) << frames[0];
    EXPECT_NE(frames[1].find(" 02 00 01 00 01 00 00 00 00 00 1B"), std::string::npos) << frames[1];
}

TEST_F(ServerPresence, AServerListedOnlyUnderAnotherNameOrTwiceIsNotPresent)
{
    phone::Profile profile = phone::Profile::Demo();
    profile.Section<phone::NameServiceSection>().names =
        std::vector<phone::NameEntry>{{0x3F, 0x00, 0x12}, {0x13, 0x00, 0x00}, {0x13, 0x01, 0x00}};
    ConnectPhone(profile);
    const auto item = Item();
    bool present = false;
    ASSERT_EQ(item->IsPhoneServerPresent(0x3F, present), S_OK);
    EXPECT_TRUE(present);
    ASSERT_EQ(item->IsPhoneServerPresent(0x13, present), S_OK);  // two matches
    EXPECT_FALSE(present);
    ASSERT_EQ(item->IsPhoneServerPresent(0x1B, present), S_OK);
    EXPECT_FALSE(present);
}

TEST_F(ServerPresence, AFailedQueryIsItsCodeAndAShortReplyAFailure)
{
    const auto item = Item();
    bool present = true;
    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(item->IsPhoneServerPresent(0x1B, present), olk::kTimeout);
    EXPECT_FALSE(present);
    ASSERT_EQ(item->IsPhoneServerPresent(0x1B, present), S_OK);  // the next query is answered again
    EXPECT_TRUE(present);

    // A name service whose reply stops before the name.
    auto shortReplies = std::make_shared<phone::Phone>();
    shortReplies->AddServer(std::make_unique<CShortNameServer>());
    ConnectPhone(shortReplies, nullptr);
    const auto other = Item();
    present = true;
    EXPECT_EQ(other->IsPhoneServerPresent(0x1B, present), E_FAIL);
    EXPECT_FALSE(present);
}

}  // namespace
