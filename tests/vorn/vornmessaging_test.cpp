// The messaging shortcuts service on a communication stream of its own: the version query's
// outcomes, the answers it refuses, the tolerance of a reply of another transaction, and
// the texts its failures leave.
#include <gtest/gtest.h>

#include "comm/stream.h"
#include "comm/streamerror.h"
#include "support/messaging_items.h"
#include "phone/fault.h"
#include "support/shortcut_entry.h"
#include "support/trav_phone.h"
#include "trav/travstatus.h"
#include "vorn/vorn_messagingsettings/vornmessaging.h"

namespace messaging_test {
namespace {

using namespace Qel::ServerApi;
using trav_test::Hex;

constexpr BYTE kResource = phone::MessagingServer::kResource;

// An item stream in a memory storage.
struct ItemStream {
    ItemStream() { EXPECT_EQ(storage->CreateStream(u"Item", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK); }
    // The stream's bytes, once the service is done with it.
    std::optional<std::string> Text()
    {
        stream.Release();
        return StreamText(storage, "Item");
    }

    CComPtr<IStorage> storage = MemoryStorage();
    CComPtr<IStream> stream;
};

// The service over the demo phone's messaging server.
class MessagingService : public MessagingTest {
protected:
    // A stream on the link of the phone connected now.
    Qel::Communication::CStream& Stream()
    {
        if (!m_stream || m_streamLink != simulated.link) {
            m_stream.reset();
            m_stream = std::make_unique<Qel::Communication::CStream>(simulated.link, u"MessagingService", 1024, nullptr, 1);
            m_streamLink = simulated.link;
        }
        return *m_stream;
    }
    void TearDown() override { m_stream.reset(); }

    CVornMessaging service{nullptr};

private:
    std::unique_ptr<Qel::Communication::CStream> m_stream;
    CComPtr<IUnknown> m_streamLink;
};

// The service over a messaging server whose answers the test writes.
class ScriptedMessaging : public MessagingService {
protected:
    ScriptedMessaging()
    {
        auto scripted = std::make_shared<phone::Phone>();
        server = static_cast<trav_test::ScriptedServer*>(&scripted->AddServer(std::make_unique<trav_test::ScriptedServer>(kResource)));
        ConnectPhone(scripted, nullptr);
    }
    trav_test::ScriptedServer* server = nullptr;
};

TEST_F(MessagingService, NullArgumentsAreRefusedWithTheOperationsName)
{
    ItemStream item;
    using Operation = LONG (CVornMessaging::*)(IUnknown*, Qel::Communication::CStream*);
    const std::pair<Operation, const char*> operations[] = {
        {&CVornMessaging::SavePreprogrammedDestinationAddresses, "SavePreprogrammedDestinationAddresses"},
        {&CVornMessaging::SavePreprogrammedDestinationAddressesForMMSPostcards, "SavePreprogrammedDestinationAddressesForMMSPostcards"},
        {&CVornMessaging::RestorePreprogrammedDestinationAddresses, "RestorePreprogrammedDestinationAddresses"},
        {&CVornMessaging::RestorePreprogrammedDestinationAddressesForMMSPostcards,
         "RestorePreprogrammedDestinationAddressesForMMSPostcards"},
    };
    for (const auto& [operation, name] : operations) {
        EXPECT_EQ((service.*operation)(nullptr, &Stream()), E_POINTER);
        EXPECT_EQ(service.GetErrorText(), std::string(name) + ",NULL passed;VORN=0x80004003|");
        EXPECT_EQ((service.*operation)(item.stream, nullptr), E_POINTER);
    }
    EXPECT_TRUE(SentToServer().empty());
    EXPECT_EQ(service.ShortcutsLabel(), "[MMS_Shortcuts #BCD8345D-EFFF-4e37-83A9-A999FACE8D38]");
    EXPECT_EQ(service.PostcardsLabel(), "[MMS_Postcard_Shortcuts #4D571AEC-901B-4694-B338-15657F767816]");
}

TEST_F(ScriptedMessaging, TheVersionQueryTellsTheGenerationOrWhyNot)
{
    struct Case {
        const char* what;
        std::vector<trav_test::Bytes> answer;
        LONG code;
        BYTE major;
        BYTE minor;
    };
    const Case cases[] = {
        {"15.1", {Hex("00 F0 13 0F 01 00 00 00")}, 0, 15, 1},
        {"not identified", {Hex("00 F0 01 F0 00 12 00 00")}, 0, 0, 0},
        {"not reachable", {Hex("00 F0 14 F0 00 00 00 00")}, VornStatus::General, 99, 99},
        {"not authenticated", {Hex("00 F0 17 F0")}, VornStatus::General, 99, 99},
        {"no answer", {}, VornStatus::TravFailed, 99, 99},
    };
    for (const Case& c : cases) {
        server->Script(c.answer);
        BYTE major = 99;
        BYTE minor = 99;
        EXPECT_EQ(service.VornGetServerISIVersion(&Stream(), &major, &minor), c.code) << c.what;
        EXPECT_EQ(major, c.major) << c.what;
        EXPECT_EQ(minor, c.minor) << c.what;
        if (c.code != 0) {
            EXPECT_STREQ(service.GetErrorText(), "VornGetServerISIVersion; reading the ISI version failed|") << c.what;
        }
    }
}

// Each newer entry comes with the field 1, each older one with 0; another value fails the
// read, and nothing is saved.
TEST_F(ScriptedMessaging, AnEntryWithTheWrongFieldFailsTheBackupWithNothingSaved)
{
    const std::pair<const char*, const char*> answers[] = {
        {"00 F0 13 0F 00 00 00 00", "00 54 01 01 00 41 00 10 00 00 00 00 00 31 00 00 00 41 00 00"},
        {"00 F0 13 0B 00 00 00 00", "00 14 00 01 07 0C 01 00 00 31 00 00 00 41 00 00"},
    };
    for (const auto& [version, read] : answers) {
        server->Script({Hex(version), Hex(read)});
        ItemStream item;
        EXPECT_EQ(service.SavePreprogrammedDestinationAddresses(item.stream, &Stream()), VornStatus::General);
        EXPECT_STREQ(service.GetErrorText(), "SavePreprogrammedDestinationAddresses; reading from the phone failed;VORN=0x80041001|");
        EXPECT_EQ(item.Text(), "");
    }
    // The answers of the right fields are saved.
    server->Script({Hex("00 F0 13 0B 00 00 00 00"), Hex("00 14 00 01 07 0C 00 00 00 31 00 00 00 41 00 00")});
    ItemStream item;
    ASSERT_EQ(service.SavePreprogrammedDestinationAddresses(item.stream, &Stream()), 0) << service.GetErrorText();
    EXPECT_EQ(item.Text(), ListDocument(kShortcutsRow, {{u"A", u"1"}}));
}

TEST_F(ScriptedMessaging, AFailedExchangeLeavesItsTextAndTheOperationsScope)
{
    ItemStream item;
    server->Script({});
    EXPECT_EQ(service.SavePreprogrammedDestinationAddressesForMMSPostcards(item.stream, &Stream()), VornStatus::TravFailed);
    EXPECT_STREQ(service.GetErrorText(), "VornGetServerISIVersion; reading the ISI version failed|"
                                         "SavePreprogrammedDestinationAddressesForMMSPostcards; writing to the XML file failed;VORN=0x80041009|");
    // A read answer of status 2.
    server->Script({Hex("00 F0 13 0E 00 00 00 00"), Hex("00 54 02 00")});
    EXPECT_EQ(service.SavePreprogrammedDestinationAddresses(item.stream, &Stream()), VornStatus::General);
    EXPECT_STREQ(service.GetErrorText(), "VornReadShortcuts; reading from the phone failed|"
                                         "SavePreprogrammedDestinationAddresses; writing to the XML file failed;VORN=0x80041001|");
    EXPECT_EQ(item.Text(), "");
    // A write answer of status 0.
    WriteStream(item.storage, "Item", Entries(kShortcutsRow, EntryXml("a", "1")));
    CComPtr<IStream> stored;
    ASSERT_EQ(item.storage->OpenStream(u"Item", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stored), S_OK);
    server->Script({Hex("00 F0 13 0E 00 00 00 00"), Hex("00 52 00 00")});
    EXPECT_EQ(service.RestorePreprogrammedDestinationAddresses(stored, &Stream()), VornStatus::General);
    EXPECT_STREQ(service.GetErrorText(), "VornWriteShortcuts; writing to the phone failed|"
                                         "RestorePreprogrammedDestinationAddresses; reading/loading data from the (XML) file failed;VORN=0x80041001|");
}

// A reply of another transaction is taken when it is the answer the request expects.
TEST_F(MessagingService, AReplyOfAnotherTransactionIsTakenAndItsStatusChecked)
{
    ConnectAt(kLongRead);
    router->InjectFault(phone::Fault::WrongTransactionId().ForResource(kResource));
    SrvMessaging::CMessagingGetShortcutReq_015_000 read;
    SrvMessaging::CMessagingGetShortcutResp answer;
    ASSERT_EQ(service.VornReadShortcuts(&Stream(), read, answer), 0) << service.GetErrorText();
    EXPECT_EQ(answer.GetMessagingSbMmsShortcutCount(), 2u);

    Server().ForceStatus(phone::MessagingServer::kSetShortcut, 2);
    router->InjectFault(phone::Fault::WrongTransactionId().ForResource(kResource));
    SrvMessaging::CMessagingSetShortcutReq write;
    write.AddMessagingSbMmsShortcut(Entry<SrvMessaging::CMessagingSbMmsShortcut>(u"1", u""));
    SrvMessaging::CMessagingSetShortcutResp written;
    EXPECT_EQ(service.VornWriteShortcuts(&Stream(), write, written), VornStatus::General);
    EXPECT_EQ(written.GetField1(), 2u);

    // The older forms take no such reply.
    ConnectAt(kOlder);
    router->InjectFault(phone::Fault::WrongTransactionId().ForResource(kResource));
    Messaging::CReadSettingsReq older;
    older.AddSbMmsShortcut(Entry<Messaging::CSbMmsShortcut>(u"", u""));
    Messaging::CReadSettingsResp olderAnswer;
    EXPECT_EQ(service.VornReadShortcuts(&Stream(), older, olderAnswer), Qel::Communication::StreamError::ReplyMismatch);
}

}  // namespace
}  // namespace messaging_test
