/*
 * Backs up two version items, content-package and variant, from a simulated phone and compares the
 * stored document, the status text and the error code. Most tests loop over kTwins, so one body
 * checks both items with the names, block kinds and error base held in a Twin. The scripted
 * configuration's answer picks the form: the single form stores one unlabelled version, the
 * multiple form one labelled version for each slot the phone reports. The fixture hands that
 * configuration to the host once, so tests change the shared object in place, and they connect a
 * phone with the wanted version blocks before the backup they check.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/item_test.h"
#include "support/scripted_services.h"
#include "support/scripted_storage.h"
#include "host/product_configuration.h"

namespace {

using namespace test_support;
using phone::InfoState;

// The kinds go in pairs. 0x72 and 0x6A are the blocks the single form stores and carry no code in
// these tests; 0xA5 and 0xA6 are the blocks of the multiple form, whose code selects the slot.
constexpr BYTE kContentPackage = 0x72;
constexpr BYTE kVariant = 0x6A;
constexpr BYTE kContents = 0xA5;
constexpr BYTE kRofs = 0xA6;

// What sets the twins apart, as the tests see it.
struct Twin {
    const CLSID* clsid;
    std::string name;
    std::string className;
    BYTE singleKind;
    BYTE multipleKind;
    std::string labelAttribute;
    std::vector<std::pair<DWORD, std::string>> labels;  // every code of the multiple form, in slot order
    // A code without a slot: 3 falls in the gap between 2 and 4 of the content packages, 7 lies
    // one past the last variant.
    DWORD unknownCode;
    // The twin's failures are this base plus an offset: 0 to 3 for the phone's statuses, 4 for a
    // restore, 5 for a code without a slot. A content-package restore therefore gives 0x841F3C04.
    HRESULT errorBase;
    std::string read;  // what the status texts call the read
};

// The initialisers are positional, so a field added to Twin needs its value at the same place in
// both twins.
const Twin kContentPackageVersion{&CLSID_ContentPackageVersion,
                                  "ContentPackageVersionVerifier",
                                  "CContentPackageVersion",
                                  kContentPackage,
                                  kContents,
                                  "Location",
                                  {{1, "UDA_APE"}, {2, "HDD_APE"}, {4, "MC_APE"}},
                                  3,
                                  hr(0x841F3C00),
                                  "content-package version read"};
const Twin kVariantVersion{&CLSID_VariantVersion,
                           "VariantVersionVerifier",
                           "CVariantVersion",
                           kVariant,
                           kRofs,
                           "Id",
                           {{1, "INFO_APE_ROFS_VARIANT1"},
                            {2, "INFO_APE_ROFS_VARIANT2"},
                            {3, "INFO_APE_ROFS_VARIANT3"},
                            {4, "INFO_APE_ROFS_VARIANT4"},
                            {5, "INFO_APE_ROFS_VARIANT5"},
                            {6, "INFO_APE_ROFS_VARIANT6"}},
                           7,
                           hr(0x841F1500),
                           "variant version read"};
// Holds pointers rather than copies because a test tells the twins apart by address.
const Twin* const kTwins[] = {&kContentPackageVersion, &kVariantVersion};

class ContentVersions : public ItemTest {
protected:
    // The default member initialiser of `configuration` has run before this body, although the
    // member is declared last, so the pointer handed over is already set. Later changes to the
    // object reach the host through it.
    ContentVersions() { UseConfiguration(configuration); }

    CComPtr<IDataItemComponent> Item(const Twin& twin, const std::string& version = "1.0")
    {
        return CreateItem(*twin.clsid, twin.name, version);
    }

    void SelectMultiple()
    {
        // Both halves matter: the same text answered with S_FALSE or a failure leaves the item in
        // the single form.
        configuration->result = S_OK;
        configuration->answer = u"MultipleContents";
    }

    // The demo phone with exactly `versions` as its Info server's version items.
    void ConnectWithVersions(std::vector<InfoState::Version> versions)
    {
        // The lambda captures the parameter by reference and moves out of it, so it has to run
        // once and before this method returns.
        ConnectPhoneWithInfo([&](InfoState& info) { info.versions = std::move(versions); });
    }

    // Builds the inner XML expected of the multiple form. The elements follow the order of
    // `entries`, not that of the labels, so callers list them in slot order. An entry whose code
    // has no label adds nothing. For the content packages, code 1 gives an element with Location
    // "UDA_APE".
    std::string VersionStrings(const Twin& twin, const std::vector<std::pair<DWORD, std::string>>& entries)
    {
        std::string inner;
        for (const auto& [code, text] : entries)
            for (const auto& [labelCode, label] : twin.labels)
                if (labelCode == code)
                    inner += "<VersionString " + twin.labelAttribute + "=\"" + label + "\">" + text + "</VersionString>";
        return inner;
    }

    CComPtr<CComObject<ScriptedConfiguration>> configuration = ScriptedConfiguration::Create();  // the host's
};

TEST_F(ContentVersions, WithoutMethodTheSingleFormStoresTheOneVersion)
{
    // One phone serves both twins. It holds both single kinds and a coded block, so an item that
    // read the wrong kind would store a visibly different text.
    ConnectWithVersions({{kContentPackage, {}, "022.301.10"}, {kVariant, {}, "031.003.45"}, {kContents, {1}, "UDA"}});
    for (const Twin* twin : kTwins) {
        // Both twins share the configuration; without this the second comparison would also see
        // the first twin's query.
        configuration->queries.clear();
        auto storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(*twin), storage), S_OK) << twin->name << ": " << TakeErrorDescription();
        const std::string text = twin->singleKind == kContentPackage ? "022.301.10" : "031.003.45";
        EXPECT_EQ(StreamText(storage, "Item"), Document(twin->name, "<VersionString>" + text + "</VersionString>"));
        // The whole list is compared: the backup asks one question, and the path contains the
        // item's own name.
        EXPECT_EQ(configuration->queries,
                  std::vector<std::string>{"/ProductConfiguration/ProductData/DataItems/" + twin->name + "/Configuration/Method"});
        EXPECT_TRUE(Traced(twin->className + "::BackupDataItem"));
    }
}

TEST_F(ContentVersions, OnlyExactlyMultipleContentsAnsweredWithSuccessSelectsTheMultipleForm)
{
    // Near misses: wrong case, a blank before or after, another word, no text, and the right text
    // with a result other than S_OK. The backup still succeeds each time, so a failing
    // configuration query is not passed on but falls back to the single form.
    const std::pair<HRESULT, std::u16string> singles[] = {
        {S_OK, u"multiplecontents"}, {S_OK, u" MultipleContents"}, {S_OK, u"MultipleContents "}, {S_OK, u"SingleContent"},
        {S_OK, u""},                 {S_FALSE, u"MultipleContents"}, {KX_E_CONFIGURATION_NODE_ABSENT, u""},
        {hr(0x80004005), u"MultipleContents"},
    };
    for (const Twin* twin : kTwins) {
        for (const auto& [result, answer] : singles) {
            configuration->result = result;
            configuration->answer = answer;
            auto storage = MemoryStorage();
            ASSERT_EQ(Backup(Item(*twin), storage), S_OK) << platform::wide_to_utf8(answer);
            // The label attribute, Location or Id, occurs in the multiple form alone, so its
            // absence proves the single form without comparing the version text.
            EXPECT_EQ(StreamText(storage, "Item")->find(" " + twin->labelAttribute + "="), std::string::npos);
        }
        SelectMultiple();
        auto storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(*twin), storage), S_OK) << TakeErrorDescription();
        EXPECT_NE(StreamText(storage, "Item")->find("<VersionString " + twin->labelAttribute + "=\""), std::string::npos);
    }
}

TEST_F(ContentVersions, TheHostsConfigurationFileChoosesTheForm)
{
    test_support::TempFolder folder;
    const std::string path = (folder.path() / "configuration.xml").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(path) << "<ProductConfiguration><ProductData><DataItems><ContentPackageVersionVerifier><Configuration>"
                           "<Method>MultipleContents</Method></Configuration></ContentPackageVersionVerifier>"
                           "</DataItems></ProductData></ProductConfiguration>";
    CComPtr<IConfigurationSet> loaded;
    ASSERT_EQ(host::LoadProductConfiguration(path, &loaded), S_OK);
    host::HostOptions options;
    options.communication = simulated.service;
    options.configuration = loaded;
    // Replaces the access that carried the scripted configuration, while the simulated phone
    // stays. The item has to be created after this to work with the loaded set.
    access = host::BuildSubsystemAccess(options);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(kContentPackageVersion), storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StreamText(storage, "Item"),
              Document(kContentPackageVersion.name, VersionStrings(kContentPackageVersion, {{1, "UDA 011.002"}, {2, "HDD 003.001"},
                                                                                            {4, "MC 001.000"}})));
    storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(kVariantVersion), storage), S_OK);  // no key: the single form
    EXPECT_EQ(StreamText(storage, "Item"), Document(kVariantVersion.name, "<VersionString>031.003.45</VersionString>"));
}

TEST_F(ContentVersions, TheMultipleFormStoresEachSlotOnceInSlotOrder)
{
    SelectMultiple();
    for (const Twin* twin : kTwins) {
        const BYTE kind = twin->multipleKind;
        // This is 4 for the content packages, whose blocks then arrive as 4, 1, 2, 1 and are
        // stored as 1, 2, 4. For the variants it is 6, and slots 3 to 5, which get no block, leave
        // no element.
        const DWORD last = twin->labels.back().first;
        // Codes arrive out of order, one twice: the later text wins, the order is the slots'.
        ConnectWithVersions({{kind, {last}, "last"}, {kind, {1}, "one"}, {kind, {2}, "two"}, {kind, {1}, "one again"},
                             {kContentPackage, {}, "ignored"}});
        auto storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(*twin), storage), S_OK) << TakeErrorDescription();
        EXPECT_EQ(StreamText(storage, "Item"), Document(twin->name, VersionStrings(*twin, {{1, "one again"}, {2, "two"}, {last, "last"}})));

        // Every slot, with an empty text in one.
        std::vector<InfoState::Version> all;
        std::vector<std::pair<DWORD, std::string>> expected;
        // Code 2 is the second label of both twins, which is why labels[1] names the slot with the
        // empty text below.
        for (const auto& [code, label] : twin->labels) {
            all.push_back({kind, {code}, code == 2 ? "" : "v" + std::to_string(code)});
            expected.emplace_back(code, code == 2 ? "" : "v" + std::to_string(code));
        }
        ConnectWithVersions(all);
        storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(*twin), storage), S_OK);
        // VersionStrings writes an opening and a closing tag even around an empty text, but the
        // stored document closes such an element in itself. The one empty element is therefore
        // rewritten before the comparison.
        std::string document = Document(twin->name, VersionStrings(*twin, expected));
        const std::string emptyText = "=\"" + twin->labels[1].second + "\"></VersionString>";
        // A pair that was not found would make replace throw std::out_of_range, so a wrong
        // expectation cannot pass unnoticed.
        document.replace(document.find(emptyText), emptyText.size(), "=\"" + twin->labels[1].second + "\"/>");
        EXPECT_EQ(StreamText(storage, "Item"), document);

        // No block of the kind: the item element stays empty.
        ConnectWithVersions({{twin->singleKind, {}, "single"}});
        storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(*twin), storage), S_OK);
        EXPECT_EQ(StreamText(storage, "Item"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><" + twin->name + " Version=\"1.0\"/></SettingsData>\r\n");
    }
}

TEST_F(ContentVersions, ACodeOutsideTheSlotsEndsTheReadWithoutAStream)
{
    SelectMultiple();
    for (const Twin* twin : kTwins) {
        for (const DWORD code : {DWORD{0}, twin->unknownCode, DWORD{0xFFFF}}) {
            // The valid block comes first, so the test also shows that a version already read is
            // dropped when a later code has no slot.
            ConnectWithVersions({{twin->multipleKind, {1}, "valid"}, {twin->multipleKind, {code}, "bad"}});
            auto storage = MemoryStorage();
            EXPECT_EQ(Backup(Item(*twin), storage), twin->errorBase + 5) << code;
            const std::string text = TakeErrorDescription();
            EXPECT_EQ(text.rfind("Data item error: Product information server answered a", 0), 0u) << text;
            // The pattern ends inside the fourteenth byte and leaves the rest of the request open;
            // the failure-status test compares all sixteen bytes.
            EXPECT_NE(text.find(" Request: 00,00,10,1b,00,0a,00,00,00,07,00,00,00,0"), std::string::npos) << text;
            EXPECT_TRUE(ElementNames(storage).empty());
        }
    }
}

TEST_F(ContentVersions, AFailureStatusIsTheTwinsCodeWithTheExchangeAsInserts)
{
    // Pairs of the phone's status and the offset from the error base. The order is not numeric:
    // status 1 gives offset 2, so the variant fails with 0x841F1502, and statuses without an
    // offset of their own, here 5 and 0xFF, share offset 3.
    const std::pair<BYTE, HRESULT> statuses[] = {{2, 0}, {3, 1}, {1, 2}, {5, 3}, {0xFF, 3}};
    for (const Twin* twin : kTwins) {
        for (const auto& [status, offset] : statuses) {
            ConnectPhoneWithInfo([&](InfoState& info) { info.statuses.versionRead = status; });
            auto storage = MemoryStorage();
            EXPECT_EQ(Backup(Item(*twin), storage), twin->errorBase + offset) << int(status);
            const std::string text = TakeErrorDescription();
            const std::string answered = offset == 3 ? "the unknown status " + std::to_string(status) : "status " + std::to_string(status);
            // The two requests differ in these last four bytes alone.
            const std::string mask = twin == &kContentPackageVersion ? "00,00,04,00" : "00,00,00,04";
            // Everything up to the response is compared exactly. The response is cut off here and
            // checked by its first bytes below.
            EXPECT_EQ(text.substr(0, text.find(" Response: ")),
                      "Data item error: Product information server answered the " + twin->read + " with " + answered +
                          ". Request: 00,00,10,1b,00,0a,00,00,00,07,00,00," + mask);
            EXPECT_NE(text.find(" Response: 00,10,00,1b,00,06,"), std::string::npos) << text;
            EXPECT_TRUE(ElementNames(storage).empty());
        }
    }
}

TEST_F(ContentVersions, TheSingleFormWithoutItsBlockIsTheMessageApisError)
{
    // Both multiple kinds are present and both single kinds absent, so the item must not fall back
    // on a coded block.
    ConnectWithVersions({{kContents, {1}, "UDA"}, {kRofs, {1}, "ROFS"}});
    for (const Twin* twin : kTwins) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(*twin), storage), hr(0x84030001)) << twin->name;  // not 0x840E0001: the API's own code
        EXPECT_TRUE(ElementNames(storage).empty());
    }
}

TEST_F(ContentVersions, RestoreFailsWithTheTwinsCodeForAnyArguments)
{
    // Restore needs neither a product configuration nor a stream. It does not check the version
    // either: 7.7 gets the twin's own code, not the 0x841F0005 of a pair that is not served.
    UseVersionService(nullptr);
    for (const std::string version : {"1.0", "7.7"}) {
        EXPECT_EQ(Restore(Item(kContentPackageVersion, version), MemoryStorage()), hr(0x841F3C04));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: The content-package version cannot be restored into a phone");
        EXPECT_EQ(Restore(Item(kVariantVersion, version), MemoryStorage()), hr(0x841F1504));
        EXPECT_EQ(TakeErrorDescription(), "");  // not reported
    }
    EXPECT_TRUE(Traced("CContentPackageVersion::RestoreDataItem"));
    EXPECT_TRUE(Traced("CVariantVersion::RestoreDataItem"));
}

TEST_F(ContentVersions, APairNotServedIsRefusedBeforeTheHostIsAsked)
{
    for (const Twin* twin : kTwins) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(*twin, "1.1"), storage), hr(0x841F0005));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: " + twin->className + " does not serve the data item " + twin->name + " 1.1");
        // Neither record is reset inside the loop, so access to the configuration by the first
        // twin would also fail the second round.
        EXPECT_TRUE(configuration->queries.empty());
        EXPECT_EQ(configuration->productFetches, 0);
    }
}

TEST_F(ContentVersions, TheConfigurationSetIsKeptAndTheProductsConfigurationFetchedForEachBackup)
{
    // One object makes both backups. If it kept the product's configuration from the first, the
    // count below would stay at 1.
    auto item = Item(kVariantVersion);
    ASSERT_EQ(Backup(item, MemoryStorage()), S_OK);
    ASSERT_EQ(Backup(item, MemoryStorage()), S_OK);
    EXPECT_EQ(configuration->productFetches, 2);

    // A product configuration with nothing to ask: the single form, without a query.
    configuration->withoutProduct = true;
    configuration->queries.clear();
    // The scripted answer would now select the multiple form, so a single form in the stream
    // proves that the question was not asked.
    SelectMultiple();
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(item, storage), S_OK);
    EXPECT_TRUE(configuration->queries.empty());
    EXPECT_EQ(StreamText(storage, "Item"), Document(kVariantVersion.name, "<VersionString>031.003.45</VersionString>"));
}

TEST_F(ContentVersions, HostAndPhoneFailuresPassTheirHresultOn)
{
    configuration->ofProduct = E_ACCESSDENIED;
    EXPECT_EQ(Backup(Item(kContentPackageVersion), MemoryStorage()), E_ACCESSDENIED);
    configuration->ofProduct = S_OK;

    UseVersionService(nullptr);  // a host without a product configuration
    EXPECT_EQ(Backup(Item(kContentPackageVersion), MemoryStorage()), E_NOTIMPL);
    EXPECT_EQ(Backup(CreateItem(CLSID_ContentPackageVersion, "ContentPackageVersionVerifier", "1.0", false), MemoryStorage()),
              E_POINTER);  // no subsystem access

    host::HostOptions options;  // a product configuration but no phone
    options.configuration = configuration;
    access = host::BuildSubsystemAccess(options);
    // A host without a phone gives the same E_NOTIMPL as one without a product configuration.
    EXPECT_EQ(Backup(Item(kVariantVersion), MemoryStorage()), E_NOTIMPL);

    // The access built above has no phone, and the backups below need one again.
    ConnectPhone(phone::Profile::Demo());
    device.phone->InjectFault(phone::Fault::Silence());
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(kVariantVersion), storage), hr(0x8400940B));  // the receive time-out
    EXPECT_TRUE(ElementNames(storage).empty());

    auto scripted = ScriptedStorage::Create();
    // The storage reports a full medium, but the item answers with its own 0x841F000C, and its
    // text carries the general 0x80004005 of the failed save.
    scripted->writeResult = STG_E_MEDIUMFULL;
    EXPECT_EQ(Backup(Item(kVariantVersion), scripted), hr(0x841F000C));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: VariantVersionVerifier 1.0: CVariantVersion::ReadSingleContent: the XML "
                                      "document cannot be saved into the stream (0x80004005)");
    SelectMultiple();
    EXPECT_EQ(Backup(Item(kContentPackageVersion), scripted), hr(0x841F000C));
    EXPECT_NE(TakeErrorDescription().find("CContentPackageVersion::ReadMultipleContents"), std::string::npos);
    // One entry for each of the two backups: the stream is created once and not tried again after
    // the failed save.
    EXPECT_EQ(scripted->createModes, (std::vector<DWORD>{0x1011, 0x1011}));
}

}  // namespace
