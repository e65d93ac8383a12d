// Every row of the component table, restored from a document that is not its own: the
// document of nothing (`<SettingsData/>`) and another item's stored stream, as a damaged index
// would point the row at it. Each fails with its code and a text, and the phone is as before.
// The rows of the contacts, push-to-talk groups, calendar, certificates, emergency numbers and
// presence items have tables of their own beside those items.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kxapi/registry.h"
#include "phone/servers/zenq.h"
#include "support/item_test.h"

namespace {

using namespace test_support;

constexpr LONG kEveryRow = -1;
constexpr char kNothing[] = "<?xml version=\"1.0\"?><SettingsData/>";

// The rows whose own-document tables live beside their items.
const std::set<std::string> kTabledElsewhere = {
    "Contacts",     "SimContacts",        "SimSpeedDials",    "PushToTalkGroups", "CalendarItems", "TodoItems",
    "Journal",      "Certificates",       "VariantCertificate", "EmergencyNumbers", "MyPresence",
};

// The rows whose restore reads no document: the verifiers (a restore leaves the phone as it
// is, or is refused whatever is stored, the variant version's without a text), the phone
// clock set to the host's time, and the variant activation the phone runs.
const std::set<std::string> kNoDocument = {
    "AdspSwVersionVerifier",      "ApeSwCoreVersionVerifier", "ApeTestVersionVerifier", "McuSwVersionVerifier",
    "PpmInfoVerifier",            "FileSystemStructureVerifier", "VariantCertificateVerifier", "VariantVersionVerifier",
    "DateTime",                   "ISSVariantActivator",
};

std::string Utf8(const CComBSTR& text) { return platform::wide_to_utf8(text.view()); }

struct Row {
    CComPtr<IDataItemComponentInformation> information;
    std::string name, version;
    std::string Label() const { return name + " " + version; }
};

class OwnDocument : public ItemTest {
protected:
    std::vector<Row> Rows()
    {
        CComPtr<IDataItemComponentDll> registry;
        EXPECT_EQ(CoCreateInstance(CLSID_DataItemComponentDll, &registry), S_OK);
        EXPECT_EQ(CComQIPtr<ISetSubsystemAccess>(registry)->SetSubsystemAccess(access->GetUnknown()), S_OK);
        CComPtr<IDataItemComponentInformations> list;
        EXPECT_EQ(registry->CreateComponentList(kEveryRow, &list), S_OK);
        LONG count = 0;
        if (list)
            list->get_Count(&count);
        std::vector<Row> rows;
        for (LONG i = 1; i <= count; ++i) {
            Row row;
            EXPECT_EQ(list->get_Item(i, &row.information), S_OK);
            CComBSTR name, version;
            row.information->get_Name(&name);
            row.information->get_Version(&version);
            row.name = Utf8(name);
            row.version = Utf8(version);
            rows.push_back(row);
        }
        return rows;
    }

    // The demo phone, with the server version the row serves where the demo's is another, and
    // the row's item over the host connected to it (the rows of the registry over that host).
    CComPtr<IDataItemComponent> ConnectFor(std::size_t index, const std::string& label)
    {
        phone::Profile profile = phone::Profile::Demo();
        if (label == "ZenqServiceAddresses 1.0")
            profile.Section<phone::ZenqSection>().version = {2, 0};
        ConnectPhone(profile);
        const std::vector<Row> rows = Rows();
        CComPtr<IDataItemComponent> item;
        EXPECT_EQ(rows.at(index).information->CreateInstance(&item), S_OK) << TakeErrorDescription();
        return item;
    }
};

TEST_F(OwnDocument, EveryRowRefusesADocumentThatIsNotItsOwnWithThePhoneUnchanged)
{
    const std::vector<Row> rows = Rows();
    ASSERT_GT(rows.size(), 20u);
    // Another item's stream: the radio channels' document (the voice-mailbox numbers' for the
    // radio channels themselves).
    std::map<std::string, std::string> stored;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Label() == "RadioChannels 1.0" || rows[i].Label() == "VoiceMailBoxNumbers 1.0") {
            const std::optional<std::string> document = BackupDocument(ConnectFor(i, rows[i].Label()));
            ASSERT_TRUE(document) << rows[i].Label();
            stored[rows[i].name] = *document;
        }
    ASSERT_EQ(stored.size(), 2u);

    std::size_t covered = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (kTabledElsewhere.contains(row.name) || kNoDocument.contains(row.name))
            continue;
        const std::string other = stored[row.name == "RadioChannels" ? "VoiceMailBoxNumbers" : "RadioChannels"];
        for (const std::string& foreign : {std::string(kNothing), other}) {
            SCOPED_TRACE(row.Label() + " from " + foreign.substr(0, 80));
            const CComPtr<IDataItemComponent> item = ConnectFor(i, row.Label());
            ASSERT_TRUE(item);
            const phone::Profile before = PhoneState();
            const HRESULT hr = RestoreDocument(item, foreign);
            const std::string error = TakeErrorDescription();
            EXPECT_TRUE(FAILED(hr)) << "0x" << std::hex << hr;
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(PhoneState() == before);
        }
        ++covered;
    }
    EXPECT_GT(covered, 20u);
}

}  // namespace
