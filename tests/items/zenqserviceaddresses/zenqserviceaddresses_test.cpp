/*
 * Backs up and restores the phone's one contact-service entry through an item that exists in two
 * versions. Version 1.0 stores title and address and works with a server below 3; version 1.1 adds
 * rank and CcId and needs a server from 3 on. The tests connect a phone with the wanted server
 * version, run the item, and then read the entry straight from the phone's state, so that a fault
 * in the item cannot hide itself. On a restore the item asks for the server's version, then reads
 * the whole document, and only then writes.
 */
#include <gtest/gtest.h>

#include "support/radio_items.h"

namespace radio_items {
namespace {

using phone::ZenqSection;
using phone::ZenqState;

class ZenqServiceAddresses : public ItemsTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version, const std::string& name = "ZenqServiceAddresses")
    {
        return CreateItem(CLSID_ZenqServiceAddresses, name, version);
    }
    // Read from the simulated phone's state and not through the item, which makes it an
    // independent check on what a restore wrote.
    ZenqState Entry() const { return PhoneState().Section<ZenqSection>().state; }
    // A phone whose contact-service server has `version` and, unless blank, the demo's entry.
    void ConnectAt(phone::IsiVersion version, bool blank = false)
    {
        phone::Profile profile = blank ? phone::MakeBlankProfile() : phone::Profile::Demo();
        profile.Section<ZenqSection>().version = version;
        ConnectPhone(profile);
    }
};

// One server version on each side of the boundary at 3, where the item changes from 1.0 to 1.1.
constexpr phone::IsiVersion kBelow3{2, 0};
constexpr phone::IsiVersion kFrom3{3, 1};

std::string Entry10(const std::string& title, const std::string& address)
{
    return Document("ZenqServiceAddresses", "<Entry><Title>" + title + "</Title><Address>" + address + "</Address></Entry>");
}

// Rank comes before CcId here, as in the document, but ZenqState is filled the other way round.
// The demo entry is therefore Entry11(..., "2", "7") as a document and {..., 7, 2} as a state.
std::string Entry11(const std::string& title, const std::string& address, const std::string& rank, const std::string& ccId)
{
    return Document("ZenqServiceAddresses",
                    "<Entry><Title>" + title + "</Title><Address>" + address + "</Address><Rank>" + rank + "</Rank><CcId>" + ccId +
                        "</CcId></Entry>",
                    "1.1");
}

TEST_F(ZenqServiceAddresses, BackupWritesTheEntryOfEachVersion)
{
    // No phone is connected first: the demo phone's own server already suits version 1.1.
    EXPECT_EQ(BackupDocument(Item("1.1")), Entry11("Zenq Care", "+358401234567", "2", "7"));
    ConnectAt(kBelow3);
    EXPECT_EQ(BackupDocument(Item("1.0")), Entry10("Zenq Care", "+358401234567"));
    EXPECT_TRUE(Traced("CZenqServiceAddresses::BackupDataItem"));
}

TEST_F(ZenqServiceAddresses, ARestoreGivesThePhoneTheBackedUpEntry)
{
    // The expected entry of version 1.0 ends in 0, 0 although the demo's has 7 and 2. Its document
    // holds neither field, so the blank phone ends up with zeros.
    for (const auto& [version, server, expected] :
         {std::tuple{"1.0", kBelow3, ZenqState{u"+358401234567", u"Zenq Care", 0, 0}},
          std::tuple{"1.1", kFrom3, ZenqState{u"+358401234567", u"Zenq Care", 7, 2}}}) {
        ConnectAt(server);
        const std::optional<std::string> stored = BackupDocument(Item(version));
        ASSERT_TRUE(stored);
        ConnectAt(server, true);
        ASSERT_EQ(RestoreDocument(Item(version), *stored), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Entry(), expected) << version;
        EXPECT_EQ(BackupDocument(Item(version)), stored);
    }
    // Into a phone whose entry differs.
    ConnectAt(kFrom3);
    // Both values are the largest that pass: an address of 21 characters and a rank of 255. The
    // refusals further down start one above them, at 22 characters and 256.
    ASSERT_EQ(RestoreDocument(Item("1.1"), Entry11("Other", "123456789012345678901", "255", "0")), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Entry(), (ZenqState{u"123456789012345678901", u"Other", 0, 255}));
    EXPECT_TRUE(Traced("CZenqServiceAddresses::RestoreDataItem"));
}

TEST_F(ZenqServiceAddresses, TheItemVersionMustMatchTheServers)
{
    for (const auto& [version, server] : {std::pair{"1.0", kFrom3}, std::pair{"1.1", kBelow3}}) {
        ConnectAt(server);
        EXPECT_EQ(Backup(Item(version), MemoryStorage()), hr(0x84102D05)) << version;
        EXPECT_EQ(TakeErrorDescription(), "Data item error: The item's version does not match the contact-service server's version");
        // Each document is a proper one for its item version, so nothing but the server's version
        // can be the reason for the refusal.
        EXPECT_EQ(RestoreDocument(Item(version), version == std::string("1.0") ? Entry10("T", "1") : Entry11("T", "1", "1", "1")),
                  hr(0x84102D05));
        EXPECT_EQ(Entry(), (ZenqState{u"+358401234567", u"Zenq Care", 7, 2}));
    }
    // A version the class does not know at all is another case with another code: 0x841F0005, not
    // the mismatch code 0x84102D05.
    EXPECT_EQ(Backup(Item("1.2"), MemoryStorage()), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CZenqServiceAddresses v1.0 does not serve the data item ZenqServiceAddresses 1.2");
}

// The document is read whole before anything is sent.
TEST_F(ZenqServiceAddresses, AnIncompleteOrTooLongEntryIsRefusedWithNothingSent)
{
    const std::pair<std::string, HRESULT> cases[] = {
        {Document("ZenqServiceAddresses", "<Entry><Title>T</Title><Address>1</Address><Rank>1</Rank></Entry>", "1.1"), hr(0x841F000F)},
        {Entry11("T", "1234567890123456789012", "1", "1"), hr(0x84102D04)},
        {Entry10("T", "1"), hr(0x841F0008)},  // a stored version other than the row's: not its own document
        {"<?xml version=\"1.0\"?><SettingsData/>", hr(0x841F0008)},
        {Entry11("T", "1", "256", "1"), hr(0x841F0018)},  // a rank beyond its 8 bits
        {Entry11("T", "1", "1", "x7"), hr(0x841F0018)},
        {"not XML", hr(0x841F000D)},
    };
    for (const auto& [stored, code] : cases) {
        ConnectAt(kFrom3);
        // The refused restore may add exactly one message. The version query goes out before the
        // document is read, so a count of two would mean that a write was sent as well.
        const std::size_t before = Sent();
        EXPECT_EQ(RestoreDocument(Item("1.1"), stored), code) << stored;
        EXPECT_EQ(Sent(), before + 1) << "only the version query";
        EXPECT_EQ(Entry(), (ZenqState{u"+358401234567", u"Zenq Care", 7, 2}));
    }
    EXPECT_EQ(RestoreDocument(Item("1.1"), Entry11("T", "1", "-1", "1")), hr(0x841F0018));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: ZenqServiceAddresses 1.1: the stored Entry Rank \"-1\" does not fit its field; "
                                      "nothing was restored");
    EXPECT_EQ(RestoreDocument(Item("1.1"), Document("ZenqServiceAddresses", "<Entry/>", "1.1")), hr(0x841F000F));
    // Only the start is compared: the text after the method's name is left open.
    EXPECT_EQ(TakeErrorDescription().rfind("Data item error: ZenqServiceAddresses 1.1: CZenqServiceAddresses::ReadXmlFile: ", 0), 0u);
}

TEST_F(ZenqServiceAddresses, EachServerStatusHasItsCode)
{
    // Statuses 1 and 2 have codes of their own, and 7 gives 0x84102D00. Each is tried on a read at
    // a server from 3 on and on a write at one below 3, so both paths are shown to translate it
    // alike.
    for (const auto& [status, code] : {std::pair<BYTE, HRESULT>{1, hr(0x84102D01)}, {2, hr(0x84102D02)}, {7, hr(0x84102D00)}}) {
        ConnectAt(kFrom3);
        Server<phone::ZenqServer>().ForceStatus(phone::ZenqServer::kRead, status);
        EXPECT_EQ(Backup(Item("1.1"), MemoryStorage()), code);
        EXPECT_NE(TakeErrorDescription().find("Contact service server"), std::string::npos);
        ConnectAt(kBelow3);
        // The status is forced after ConnectAt, since that call puts another phone in place.
        Server<phone::ZenqServer>().ForceStatus(phone::ZenqServer::kWrite, status);
        EXPECT_EQ(RestoreDocument(Item("1.0"), Entry10("T", "1")), code);
        const std::string text = TakeErrorDescription();
        EXPECT_NE(text.find("Request: 00,00,10,cf,00,"), std::string::npos) << text;
        EXPECT_EQ(Entry().name, u"Zenq Care");
    }
}

}  // namespace
}  // namespace radio_items
