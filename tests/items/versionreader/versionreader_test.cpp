/*
 * Drives five version items, which differ in CLSID, name and the text they read, through one table
 * of rows. A backup asks the host's version service for a reader, reads one text through it and
 * stores that text in a one-element XML document in a single stream. The tests set the source
 * either as a simulated phone with a profile of texts, or as a scripted service that records its
 * calls and fails on request. Restore is the odd half: it answers S_OK without needing a service,
 * an item name or a stream.
 */
#include <gtest/gtest.h>

#include "support/item_test.h"
#include "support/scripted_services.h"
#include "support/scripted_storage.h"
#include "host/phone_version_service.h"

namespace {

using namespace test_support;

// What sets one item apart from the next. The text is a pointer to member, so a loop can pick the
// row's expected value out of any VersionTexts with profile.versions.*row.text.
struct Row {
    const CLSID* clsid;
    std::string name;
    std::string className;
    std::optional<std::string> phone::VersionTexts::*text;
    std::string readCall;  // what the version service is asked
    // Whether the class's BackupDataItem and RestoreDataItem leave a line in the log. The two are
    // separate flags because two rows do only one of them: CApeSwCoreVersion traces backup only,
    // CApeTestVersion restore only.
    bool tracesBackup;
    bool tracesRestore;
};

const Row kRows[] = {
    {&CLSID_McuSwVersion, "McuSwVersionVerifier", "CMcuSwVersion", &phone::VersionTexts::mcuSoftware, "ReadVersion(1)", true, true},
    {&CLSID_PpmInfo, "PpmInfoVerifier", "CPpmInfo", &phone::VersionTexts::ppm, "ReadVersion(256)", true, true},
    {&CLSID_AdspSwVersion, "AdspSwVersionVerifier", "CAdspSwVersion", &phone::VersionTexts::adspSoftware, "ReadVersion(1024)", true,
     true},
    {&CLSID_ApeSwCoreVersion, "ApeSwCoreVersionVerifier", "CApeSwCoreVersion", &phone::VersionTexts::apeCore,
     "ReadApeVersion(2)", true, false},
    {&CLSID_ApeTestVersion, "ApeTestVersionVerifier", "CApeTestVersion", &phone::VersionTexts::apeTest, "ReadApeVersion(8)",
     false, true},
};

class VersionReaders : public ItemTest {};

TEST_F(VersionReaders, EachRowStoresItsPhoneTextWholeInOneDocument)
{
    phone::Profile profile = phone::Profile::Demo();
    // Every text its own, with line breaks and blanks at both ends, which are kept.
    profile.versions = {"V 01.00\n20-11-07\nRM-101", " ppm 2 ", "adsp\n", "\nape core", "ape test\n\n"};
    ConnectPhone(profile);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto item = CreateItem(*row.clsid, row.name, "1.0");
        auto storage = MemoryStorage();
        log->Clear();
        ASSERT_EQ(Backup(item, storage, "Versions"), S_OK) << TakeErrorDescription();
        // The optional is dereferenced unchecked, which holds because the profile above sets all
        // five texts. The comparison is of the whole document, so a trimmed blank or a normalised
        // line break in a text such as " ppm 2 " fails here.
        EXPECT_EQ(StreamText(storage, "Versions"),
                  Document(row.name, "<VersionString>" + *(profile.versions.*row.text) + "</VersionString>"));
        // The third argument of Backup names the stream. Where a test leaves it out, the document
        // is found under "Item".
        EXPECT_EQ(ElementNames(storage), std::vector<std::string>{"Versions"});
        EXPECT_EQ(Traced(row.className + "::BackupDataItem"), row.tracesBackup);
    }
}

TEST_F(VersionReaders, EachRowAsksItsOwnSelectorOnce)
{
    auto service = ScriptedVersionService::Create();
    service->text = u"1.2.3";
    UseVersionService(service);
    for (const Row& row : kRows) {
        // The service gives the same text to each row, so only the recorded calls tell the rows
        // apart. They add up over runs and are cleared first; the exact comparison below then also
        // catches a second read or a wrong order.
        service->calls.clear();
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(CreateItem(*row.clsid, row.name, "1.0"), storage), S_OK) << row.name;
        EXPECT_EQ(service->calls, (std::vector<std::string>{"GetVersionReader", row.readCall})) << row.name;
    }
}

TEST_F(VersionReaders, APairOtherThanTheRowsIsRefusedBeforeTheHostIsAsked)
{
    UseVersionService(nullptr);  // a host call would answer E_NOTIMPL
    // The first three pairs each miss the served one by a single detail: letter case, version
    // number, a trailing blank. The fourth is a valid pair of another class, which this CLSID must
    // still refuse.
    const std::pair<std::string, std::string> pairs[] = {
        {"mcuswversionverifier", "1.0"}, {"McuSwVersionVerifier", "1.1"}, {"McuSwVersionVerifier", "1.0 "},
        {"PpmInfoVerifier", "1.0"},      {"", ""},
    };
    for (const auto& [name, version] : pairs) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(CreateItem(CLSID_McuSwVersion, name, version), storage), hr(0x841F0005)) << name;
        // Name and version go into the message as they came, without quotes. For the pair of empty
        // strings it therefore ends in two blanks.
        EXPECT_EQ(TakeErrorDescription(), "Data item error: CMcuSwVersion does not serve the data item " + name + " " + version);
        EXPECT_TRUE(ElementNames(storage).empty());
    }
}

TEST_F(VersionReaders, TextsPassThroughTheAnsiCodePage)
{
    auto service = ScriptedVersionService::Create();
    UseVersionService(service);
    // The text arrives as UTF-16 and goes through Windows-1252 before it is stored. A character
    // without a place there becomes one question mark, so an omega, a blank and a Chinese
    // character end as "? ?". Markup characters are escaped, not dropped, and an empty text gives
    // a self-closed element.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", "<VersionString/>"},
        {u"V \u00E9t\u00E9 \u2122 \u20AC", "<VersionString>V \u00E9t\u00E9 \u2122 \u20AC</VersionString>"},  // all in Windows-1252
        {u"\u03A9 \u4E2D", "<VersionString>? ?</VersionString>"},
        {u"a<b&c>", "<VersionString>a&lt;b&amp;c&gt;</VersionString>"},
    };
    for (const auto& [text, stored] : cases) {
        service->text = text;
        auto storage = MemoryStorage();
        ASSERT_EQ(Backup(CreateItem(CLSID_PpmInfo, "PpmInfoVerifier", "1.0"), storage), S_OK);
        EXPECT_EQ(StreamText(storage, "Item"), Document("PpmInfoVerifier", stored));
    }
    service->nullText = true;  // a null BSTR is the empty text
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(CreateItem(CLSID_PpmInfo, "PpmInfoVerifier", "1.0"), storage), S_OK);
    EXPECT_EQ(StreamText(storage, "Item"), Document("PpmInfoVerifier", "<VersionString/>"));
}

TEST_F(VersionReaders, AFailingHostCallPassesItsHresultOnAndNoStreamIsMade)
{
    // The phone has no ADSP: the host's reader answers that it found nothing to read.
    phone::Profile profile = phone::Profile::Demo();
    // An absent text is not the same as an empty one: the absent one fails the backup, while an
    // empty one is stored as <VersionString/>.
    profile.versions.adspSoftware.reset();
    ConnectPhone(profile);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(CreateItem(CLSID_AdspSwVersion, "AdspSwVersionVerifier", "1.0"), storage), host::KX_E_PHONE_PART_ABSENT);
    EXPECT_EQ(TakeErrorDescription(), "the phone has no ADSP software version");
    EXPECT_TRUE(ElementNames(storage).empty());

    auto service = ScriptedVersionService::Create();
    UseVersionService(service);
    // The two steps of a backup fail in turn, first the read, then the fetching of the reader. The
    // read is set back to S_OK in between, so the second code can only come from getReader.
    service->read = hr(0x80070015);
    EXPECT_EQ(Backup(CreateItem(CLSID_ApeTestVersion, "ApeTestVersionVerifier", "1.0"), storage), hr(0x80070015));
    service->read = S_OK;
    service->getReader = E_ACCESSDENIED;
    EXPECT_EQ(Backup(CreateItem(CLSID_ApeTestVersion, "ApeTestVersionVerifier", "1.0"), storage), E_ACCESSDENIED);
    // The same storage has served all the failed backups so far, so one look shows that none of
    // them left a stream.
    EXPECT_TRUE(ElementNames(storage).empty());

    UseVersionService(nullptr);  // the host offers no version service
    EXPECT_EQ(Backup(CreateItem(CLSID_McuSwVersion, "McuSwVersionVerifier", "1.0"), storage), E_NOTIMPL);
}

TEST_F(VersionReaders, AHostThatAnswersSuccessWithoutItsObjectGivesTheCatchAllCode)
{
    auto service = ScriptedVersionService::Create();
    // The service reports success but hands over no object, so a check of the HRESULT alone would
    // leave the item with a null pointer to call through.
    service->nullObjects = true;
    UseVersionService(service);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(CreateItem(CLSID_McuSwVersion, "McuSwVersionVerifier", "1.0"), storage), hr(0x840E0003));
    EXPECT_TRUE(ElementNames(storage).empty());
}

TEST_F(VersionReaders, WithoutSubsystemAccessBackupFailsWithItsCode)
{
    auto storage = MemoryStorage();
    // The last argument withholds the subsystem access.
    EXPECT_EQ(Backup(CreateItem(CLSID_McuSwVersion, "McuSwVersionVerifier", "1.0", false), storage), hr(0x840E0005));
}

TEST_F(VersionReaders, TheStreamIsMadeWithItsModeAndABackupAgainReplacesIt)
{
    auto storage = ScriptedStorage::Create();
    auto item = CreateItem(CLSID_McuSwVersion, "McuSwVersionVerifier", "1.0");
    ASSERT_EQ(Backup(item, storage), S_OK);
    // Only one text is changed, and the same item object backs up again. It has to ask the phone
    // anew; an item that kept its first answer would store the old text.
    phone::VersionTexts versions = device.facts->Versions();
    versions.mcuSoftware = "V 02.00";
    device.facts->SetVersions(versions);
    ASSERT_EQ(Backup(item, storage), S_OK);
    // 0x1011 is STGM_CREATE (0x1000) with STGM_SHARE_EXCLUSIVE (0x10) and STGM_WRITE (0x1).
    // STGM_CREATE is what lets the second backup replace the stream instead of failing because it
    // exists.
    EXPECT_EQ(storage->createModes, (std::vector<DWORD>{0x1011, 0x1011}));
    EXPECT_EQ(StreamText(storage, "Item"), Document("McuSwVersionVerifier", "<VersionString>V 02.00</VersionString>"));
    EXPECT_EQ(ElementNames(storage), std::vector<std::string>{"Item"});
}

TEST_F(VersionReaders, StorageFailuresAreTheStoragesOrTheSavingCode)
{
    auto storage = ScriptedStorage::Create();
    storage->createResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(Backup(CreateItem(CLSID_PpmInfo, "PpmInfoVerifier", "1.0"), storage), STG_E_ACCESSDENIED);

    storage->createResult = S_OK;
    // Unlike a failed creation, whose code is passed on as it is, a failed write surfaces as the
    // item's own saving code. The description then carries E_FAIL (0x80004005), not
    // STG_E_MEDIUMFULL.
    storage->writeResult = STG_E_MEDIUMFULL;
    EXPECT_EQ(Backup(CreateItem(CLSID_PpmInfo, "PpmInfoVerifier", "1.0"), storage), hr(0x841F000C));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: PpmInfoVerifier 1.0: CPpmInfo::BackupDataItem: the XML document cannot "
                                      "be saved into the stream (0x80004005)");
    EXPECT_EQ(ElementNames(storage), std::vector<std::string>{"Item"});  // the created stream stays
}

TEST_F(VersionReaders, RestoreAcceptsAnythingAndTouchesNothing)
{
    UseVersionService(nullptr);
    for (const Row& row : kRows) {
        auto storage = MemoryStorage();
        log->Clear();
        // Any pair, and a storage without the stream.
        EXPECT_EQ(Restore(CreateItem(*row.clsid, "Other", "9.9"), storage), S_OK) << row.name;
        EXPECT_TRUE(ElementNames(storage).empty());
        // The answer is S_OK in each case, so the trace line is what shows that the class's own
        // method ran, for the rows that write one.
        EXPECT_EQ(Traced(row.className + "::RestoreDataItem"), row.tracesRestore) << row.name;
    }
}

}  // namespace
