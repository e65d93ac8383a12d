/*
 * Exercises the COM file system interfaces that a host service puts over a file store, and the
 * saving of such a store in a phone profile. The fixture fills one store, hands it to the product
 * facts and builds the service on those facts, so a test can act through the interfaces and look
 * at the outcome in the store itself. The last two tests use no fixture: they go from a phone to
 * its profile, to XML text and back to a phone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/phone_filesystem_service.h"
#include "phone/filestore.h"
#include "phone/product_facts.h"
#include "phone/profile.h"
#include "phone/servers/file.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/msxml.h"

namespace {

using phone::FileStore;
using Bytes = std::vector<BYTE>;

std::string Utf8(BSTR text) { return platform::wide_to_utf8(platform::view(text)); }

// GoogleTest builds a new object of this class for each test, so what one test writes or deletes
// is not seen by the next. Members are destroyed in reverse order of declaration: the interface
// pointers are released first, and the store goes last.
class FileSystemService : public ::testing::Test {
protected:
    FileSystemService()
    {
        // These two folders are the drives. The drive listing counts two, and a write to Q: is
        // refused because no such drive was added.
        store->AddFolder(u"C:");
        store->AddFolder(u"E:");
        FileStore::Entry& ring = store->AddFile(u"C:\\Sounds\\Ring.mp3", {'a', 'b', 'c'});
        // Year, month, day, hour, minute, second: six different values, so two swapped fields
        // would show in a comparison.
        ring.modified = {2024, 1, 2, 3, 4, 5};
        ring.flags.readOnly = true;
        // The valid flag, the file type and eight bytes. The flag tells this header from that of a
        // file written without one.
        ring.header = {true, 3, {1, 2, 3, 4, 5, 6, 7, 8}};
        store->AddFile(u"C:\\Sounds\\beep.mid", {});
        store->AddFolder(u"C:\\Sounds\\Empty").flags.hidden = true;
        store->AddFile(u"C:\\notes.txt", {'x'});
        // The store is shared, not copied: the pointer kept in the fixture and the one given to
        // the facts lead to the same object.
        facts = std::make_shared<phone::ProductFacts>(phone::VersionTexts{}, phone::ftd::kRd, store);
        service = host::PhoneFileSystemService::Create(facts);
        // A constructor cannot use the ASSERT macros, as they return from the function, so a
        // failure here is recorded and the test body still runs.
        EXPECT_TRUE(service);
        EXPECT_EQ(service->GetFileSystem(&fs), S_OK);
    }

    // Returns the paths in the order the collection gives them, so comparing the result checks the
    // order as well as the content. It returns a value, which rules out ASSERT macros; hence the
    // EXPECT checks and the early return.
    std::vector<std::string> Paths(const char16_t* listed, HRESULT expected = S_OK)
    {
        CComPtr<IPhoneFileEntryCollection> entries;
        EXPECT_EQ(fs->ListEntries(CComBSTR(listed), &entries), expected);
        std::vector<std::string> paths;
        LONG count = 0;
        // A refused listing may leave no collection, so the pointer is tested before anything is
        // called through it; the caller then gets an empty vector.
        if (!entries || FAILED(entries->GetCount(&count)))
            return paths;
        // Items are numbered from 1, so the last valid index is the count itself.
        for (LONG i = 1; i <= count; ++i) {
            // Declared inside the loop so that each round starts with empty holders: taking the
            // address of a filled CComPtr is an error in ATL, and that of a filled CComBSTR would
            // leak its string.
            CComPtr<IPhoneFileEntry> entry;
            CComBSTR path;
            EXPECT_EQ(entries->GetItem(i, &entry), S_OK);
            entry->GetPath(&path);
            paths.push_back(Utf8(path));
        }
        return paths;
    }

    std::shared_ptr<FileStore> store = std::make_shared<FileStore>();
    std::shared_ptr<phone::ProductFacts> facts;
    CComPtr<IPhoneFileSystemService> service;
    CComPtr<IPhoneFileSystem> fs;
};

// A last part with wildcards lists a folder's children, while a plain path yields the entry
// itself. The two ways to fail differ as well: a pattern under a missing folder reports the
// folder, a plain path reports the entry.
TEST_F(FileSystemService, ListsAFolderByPatternAnEntryByPathAndTellsWhatIsMissing)
{
    using V = std::vector<std::string>;
    // The order is that of adding, not the alphabet, and the folder is not moved ahead of the
    // files. Empty is hidden and is listed all the same.
    EXPECT_EQ(Paths(u"C:\\Sounds\\*"), (V{"C:\\Sounds\\Ring.mp3", "C:\\Sounds\\beep.mid", "C:\\Sounds\\Empty"}));
    // The path comes back as the store spells it, not as the caller typed it.
    EXPECT_EQ(Paths(u"c:\\sounds\\*.MP3"), V{"C:\\Sounds\\Ring.mp3"});  // letter case ignored
    EXPECT_EQ(Paths(u"C:\\Sounds\\b??p.*"), V{"C:\\Sounds\\beep.mid"});
    // A trailing backslash lists the folder as a star would, and stops at direct children:
    // Ring.mp3 is absent.
    EXPECT_EQ(Paths(u"C:\\"), (V{"C:\\Sounds", "C:\\notes.txt"}));
    EXPECT_EQ(Paths(u"c:\\sounds"), V{"C:\\Sounds"});  // the entry itself
    EXPECT_EQ(Paths(u"C:\\Nothing\\*", PHONE_FS_E_NO_FOLDER), V{});
    EXPECT_EQ(Paths(u"C:\\Nothing", PHONE_FS_E_NOT_FOUND), V{});
    // A file standing where a folder is needed counts as no folder.
    EXPECT_EQ(Paths(u"C:\\notes.txt\\*", PHONE_FS_E_NO_FOLDER), V{});
}

TEST_F(FileSystemService, AnEntryCarriesTheStoresFlagsTimeSizeAndIdentifiers)
{
    CComPtr<IPhoneFileEntryCollection> entries;
    ASSERT_EQ(fs->ListEntries(CComBSTR(u"C:\\Sounds\\Ring.mp3"), &entries), S_OK);
    CComPtr<IPhoneFileEntry> entry;
    ASSERT_EQ(entries->GetItem(1, &entry), S_OK);
    CComPtr<IPhoneFileEntry> none;
    // One entry was listed, so index 2 is just past the end. A pointer of its own takes the
    // result, leaving the entry for the checks below.
    EXPECT_EQ(entries->GetItem(2, &none), DISP_E_BADINDEX);
    // The return codes of the getters are not looked at. The size 3, the year 2024 and the second
    // 5 all differ from the starting zero, so a getter that wrote nothing would be noticed.
    LONG readOnly = 0, hidden = 0, directory = 0, size = 0, year = 0, second = 0;
    entry->GetReadonly(&readOnly);
    entry->GetHidden(&hidden);
    entry->GetDirectory(&directory);
    entry->GetSize(&size);
    EXPECT_EQ(readOnly, PHONE_FLAG_TRUE);
    EXPECT_EQ(hidden, PHONE_FLAG_FALSE);
    EXPECT_EQ(directory, PHONE_FLAG_FALSE);
    EXPECT_EQ(size, 3);
    CComPtr<IPhoneFileTime> time;
    ASSERT_EQ(entry->GetTime(&time), S_OK);
    time->GetYear(&year);
    time->GetSecond(&second);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(second, 5);
    // The identifiers are those the file server answers by: the same entry of the same store.
    CComBSTR extra, name;
    entry->GetExtraText(&extra);
    entry->GetName(&name);
    EXPECT_EQ(Utf8(name), "Ring.mp3");
    // The fixture never sets the identifiers, so the expected text is built from the entry's own.
    // Both are padded to eight hex digits: 0x2A would read 0x0000002A.
    const FileStore::Entry* ring = store->Find(u"C:\\Sounds\\Ring.mp3");
    char expected[64];
    std::snprintf(expected, sizeof expected, "FMAN 0x%08X File2 0x%08X", ring->fmanId, ring->file2Id);
    EXPECT_EQ(Utf8(extra), expected);
    // Compares addresses: the lookup must lead to this very entry, not to an equal one.
    EXPECT_EQ(store->FindFile2(ring->file2Id), ring);
}

// Checks one known value, then compares the store's result with a plain bytewise calculation over
// many lengths, and last goes through the interface, where folders and missing paths are refused
// with different codes.
TEST_F(FileSystemService, TheChecksumIsTheStoresCrcOfTheBytesAndFFFFForAnEmptyFile)
{
    EXPECT_EQ(FileStore::Checksum({'a', 'b', 'c'}), 0xA635);
    // The store takes four bytes at a time; the rule is the byte-wise one.
    std::vector<BYTE> bytes;
    // Round n checks n bytes and then appends one, so lengths 0 to 299 are covered with every
    // remainder of a division by four. In round 0 the register keeps its start value 0xFFFF.
    for (int n = 0; n < 300; ++n) {
        // The register is 32 bits wide although the result is its low 16 bits, so the start value
        // needs two bytes to reach the top. For a, b, c it goes 0x00FF8387, 0xFF83CBE4,
        // 0x83CBA635, and the low half is the 0xA635 expected above.
        std::uint32_t reg = 0xFFFF;
        for (BYTE b : bytes) {
            // The top byte of the register, mixed with the data byte, is placed in bits 8 to 15.
            // Eight shifts follow, each mixing in 0x1021 when bit 15 was set, and the mask keeps
            // the entry to 16 bits.
            std::uint32_t entry = static_cast<std::uint32_t>((reg >> 24 ^ b) & 0xFF) << 8;
            for (int bit = 0; bit < 8; ++bit)
                entry = entry & 0x8000 ? (entry << 1 ^ 0x1021) & 0xFFFF : (entry << 1) & 0xFFFF;
            reg = reg << 8 ^ entry;
        }
        ASSERT_EQ(FileStore::Checksum(bytes), static_cast<WORD>(reg)) << n;
        // 37 is odd, so the low byte runs through all 256 values before it repeats: 11, 48, 85 and
        // so on.
        bytes.push_back(static_cast<BYTE>(n * 37 + 11));
    }
    LONG checksum = 0;
    EXPECT_EQ(fs->GetChecksum(CComBSTR(u"C:\\Sounds\\Ring.mp3"), &checksum), S_OK);
    EXPECT_EQ(checksum, 0xA635);
    EXPECT_EQ(fs->GetChecksum(CComBSTR(u"C:\\Sounds\\beep.mid"), &checksum), S_OK);
    EXPECT_EQ(checksum, 0xFFFF);
    EXPECT_EQ(fs->GetChecksum(CComBSTR(u"C:\\Sounds"), &checksum), PHONE_FS_E_KIND);
    EXPECT_EQ(fs->GetChecksum(CComBSTR(u"C:\\none"), &checksum), PHONE_FS_E_NOT_FOUND);
}

// The data object carries time and header along with the bytes, so reading and writing back is a
// full copy. An object made empty and given contents alone has no header to pass on.
TEST_F(FileSystemService, AFileReadIsWrittenBackWithItsTimeAndHeader)
{
    CComPtr<IPhoneFileData> read;
    ASSERT_EQ(fs->ReadFile(CComBSTR(u"C:\\Sounds\\Ring.mp3"), &read), S_OK);
    ASSERT_EQ(fs->WriteFile(CComBSTR(u"E:\\Copy\\Ring.mp3"), read), S_OK);  // the missing folder is made
    const FileStore::Entry* copy = store->Find(u"E:\\Copy\\Ring.mp3");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->content, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(copy->modified, (phone::FileTime{2024, 1, 2, 3, 4, 5}));
    EXPECT_EQ(copy->header, (phone::FmanHeader{true, 3, {1, 2, 3, 4, 5, 6, 7, 8}}));

    CComPtr<IPhoneFileData> made;
    ASSERT_EQ(fs->CreateFileData(&made), S_OK);
    const BYTE bytes[] = {1, 2};
    ASSERT_EQ(made->SetContents(bytes, 2), S_OK);
    ASSERT_EQ(fs->WriteFile(CComBSTR(u"E:\\two.bin"), made), S_OK);
    EXPECT_EQ(store->Find(u"E:\\two.bin")->header.valid, false);  // no header was handed over
    // The count goes in as the room in the buffer and comes out as the number of bytes copied. The
    // file holds two bytes and the buffer one, which is a success with count 1, not an error.
    LONG count = 1;
    BYTE one = 0;
    CComPtr<IPhoneFileData> again;
    ASSERT_EQ(fs->ReadFile(CComBSTR(u"E:\\two.bin"), &again), S_OK);
    EXPECT_EQ(again->GetContents(&one, &count), S_OK);  // at most what the buffer holds
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one, 1);
}

TEST_F(FileSystemService, WritesAreRefusedOutsideTheDrivesAndForMalformedPaths)
{
    CComPtr<IPhoneFileData> data;
    ASSERT_EQ(fs->CreateFileData(&data), S_OK);
    // Three kinds of refusal: a drive that does not exist; a path that is malformed through a dot
    // part, an empty part, a control character, a second colon or a missing name; and a path whose
    // parts are of the wrong kind, a folder where the file should go or a file used as a folder.
    const struct {
        const char16_t* path;
        HRESULT expected;
    } cases[] = {
        {u"Q:\\x.txt", PHONE_FS_E_NO_DRIVE},        {u"C:\\..\\x.txt", E_INVALIDARG}, {u"C:\\a\\\\x.txt", E_INVALIDARG},
        {u"C:\\a\x01.txt", E_INVALIDARG},           {u"C:\\a:b", E_INVALIDARG},       {u"C:", E_INVALIDARG},
        {u"C:\\Sounds", PHONE_FS_E_KIND},           {u"C:\\notes.txt\\x", PHONE_FS_E_KIND},
    };
    // A successful write makes missing folders, so the number of entries is compared at the end: a
    // refused call must not leave even a folder behind.
    const std::size_t before = store->Entries().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::wide_to_utf8(c.path));
        EXPECT_EQ(fs->WriteFile(CComBSTR(c.path), data), c.expected);
    }
    // Making a folder that is there already has its own code, unlike writing a file onto it, which
    // is a wrong kind.
    EXPECT_EQ(fs->CreateDirectory(CComBSTR(u"C:\\Sounds")), PHONE_FS_E_EXISTS);
    EXPECT_EQ(fs->CreateDirectory(CComBSTR(u"C:\\.")), E_INVALIDARG);
    EXPECT_EQ(store->Entries().size(), before);
}

TEST_F(FileSystemService, AttributesDrivesTypesAndDeletion)
{
    EXPECT_EQ(fs->SetAttributes(CComBSTR(u"C:\\notes.txt"), PHONE_ATTRIBUTE_HIDDEN | PHONE_ATTRIBUTE_ARCHIVE), S_OK);
    // The whole set of flags is compared, so one set beyond the two asked for would fail too.
    EXPECT_EQ(store->Find(u"C:\\notes.txt")->flags, (phone::FileFlags{.hidden = true, .archive = true}));
    EXPECT_EQ(fs->SetAttributes(CComBSTR(u"C:\\none"), 0), PHONE_FS_E_NOT_FOUND);

    CComPtr<IPhoneDriveCollection> drives;
    ASSERT_EQ(fs->GetDrives(&drives), S_OK);
    LONG count = 0;
    drives->GetCount(&count);
    ASSERT_EQ(count, 2);
    CComPtr<IPhoneDrive> drive;
    CComBSTR name;
    // Counted from 1 again, so this is the second drive added.
    drives->GetItem(2, &drive);
    drive->GetName(&name);
    EXPECT_EQ(Utf8(name), "E:");

    EXPECT_EQ(fs->SetFileSystemType(PHONE_FILE_SYSTEM_FMAN), S_OK);
    LONG type = 0;
    fs->GetFileSystemType(&type);
    EXPECT_EQ(type, PHONE_FILE_SYSTEM_FMAN);
    EXPECT_EQ(fs->SetFileSystemType(8), E_INVALIDARG);

    // Sounds still holds three entries; a folder with contents is not deleted along with them.
    EXPECT_EQ(fs->DeleteFile(CComBSTR(u"C:\\Sounds")), E_ACCESSDENIED);  // not empty
    EXPECT_EQ(fs->DeleteFile(CComBSTR(u"C:\\notes.txt")), S_OK);
    EXPECT_EQ(store->Find(u"C:\\notes.txt"), nullptr);
    EXPECT_EQ(fs->DeleteFile(CComBSTR(u"C:\\notes.txt")), PHONE_FS_E_NOT_FOUND);
}

TEST_F(FileSystemService, TheSecondInterfaceListsTheStructure)
{
    // Queries the same service object for its second interface; the pointer stays null if the
    // object does not offer it.
    CComQIPtr<IPhoneFileSystemService2> second(service);
    ASSERT_TRUE(second);
    CComPtr<IPhoneFileSystemStructure> structure;
    ASSERT_EQ(second->GetFileSystemStructure(&structure), S_OK);
    // The path and the other fixed arguments stay the same, so the listings below differ in
    // filter, recursion, order, fields and the last argument alone. Each call fills a document of
    // its own, so no listing mixes with an earlier one.
    const auto list = [&](LONG filter, LONG recursive, const char16_t* order, const char16_t* fields, LONG suppressed) {
        CComPtr<IXMLDOMDocument2> document;
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
        EXPECT_EQ(structure->ListStructure(CComBSTR(u"C:\\*.*"), 1, 0xFFFF, filter, 0xFFFF, recursive, CComBSTR(order),
                                           CComBSTR(fields), suppressed, document),
                  S_OK);
        CComBSTR xml;
        document->get_xml(&xml);
        return Utf8(xml);
    };
    const std::string all = list(-1, 0xFFFF, u"", u"", 1);
    EXPECT_NE(all.find("<Drive directory=\"C:\\\" filesystem=\"1\"><Contains><Directory name=\"Sounds\""), std::string::npos) << all;
    // The checksum is written in decimal here: 42549 is the 0xA635 of the checksum test.
    EXPECT_NE(all.find("<File name=\"Ring.mp3\" size=\"3\" date=\"2024-01-02T03:04:05\" crc=\"42549\" attributes=\"ReadOnly\"/>"),
              std::string::npos)
        << all;
    EXPECT_LT(all.find("Empty"), all.find("Ring.mp3"));  // directories first
    // The fields named are the ones left out, yet sorting by size still works without size in the
    // output: beep.mid has 0 bytes and Ring.mp3 has 3. The attributes vanish without being named;
    // the last argument is -1 here and 1 in the listing that shows them.
    const std::string bySize = list(-1, 0xFFFF, u"Size", u"Size,CRC,", -1);
    EXPECT_LT(bySize.find("beep.mid"), bySize.find("Ring.mp3")) << bySize;
    EXPECT_EQ(bySize.find("size="), std::string::npos);
    EXPECT_EQ(bySize.find("crc="), std::string::npos);
    EXPECT_EQ(bySize.find("attributes="), std::string::npos);
    // The one hidden entry, Empty, lies below Sounds. The drive is still written, with an empty
    // Contains element.
    const std::string hiddenOnly = list(0x04, 0, u"", u"Date,", 1);
    EXPECT_NE(hiddenOnly.find("<Contains/>"), std::string::npos) << hiddenOnly;  // Sounds is not hidden, so nothing is kept
    EXPECT_EQ(hiddenOnly.find("notes.txt"), std::string::npos);
}

TEST(FileProfile, TheFilesLiveInTheProfileAndComeBackWhole)
{
    phone::Profile profile = phone::MakeBlankProfile();
    const phone::ProfiledPhone blank = phone::MakePhone(profile);
    ASSERT_TRUE(blank.facts->Files());
    EXPECT_EQ(blank.facts->Files()->Entries().size(), 2u);  // the drives C: and E:, no files
    // A blank in the path, a zero byte and bytes above 0x7F: the content must pass through the XML
    // as bytes, not as text.
    FileStore::Entry& photo = blank.facts->Files()->AddFile(u"C:\\Data\\a b.jpg", {0, 1, 2, 0xFF, 0x80});
    // A leap day close to midnight, which the time check in the parser has to accept.
    photo.modified = {2020, 2, 29, 23, 59, 58};
    photo.flags = {.readOnly = true, .copyright = true};
    photo.header = {true, 7, {9, 8, 7, 6, 5, 4, 3, 2}};
    // A file brings its folders with it, but an empty folder is implied by no path and must be
    // stored itself.
    blank.facts->Files()->AddFolder(u"E:\\Empty").flags.hidden = true;

    // Taken after the changes above, since the profile has to show the store as it stands now.
    const phone::Profile current = phone::CurrentProfile(blank);
    std::string xml, error;
    ASSERT_TRUE(phone::FormatProfile(current, xml, error)) << error;
    EXPECT_NE(xml.find("Path=\"C:\\Data\\a b.jpg\""), std::string::npos) << xml;
    // The first three bytes 00 01 02 give AAEC; the remaining FF 80 give /4A and one padding sign.
    EXPECT_NE(xml.find("Content=\"AAEC/4A=\""), std::string::npos) << xml;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed, current);
    const phone::ProfiledPhone again = phone::MakePhone(parsed);
    // Equal profiles do not yet prove that a phone made from one gets its files, so the entries of
    // both stores are compared as well.
    EXPECT_EQ(phone::StoredEntries(*again.facts->Files()), phone::StoredEntries(*blank.facts->Files()));
}

TEST(FileProfile, TheDemoStaysShortAndBadEntriesAreRefused)
{
    std::string xml, error;
    ASSERT_TRUE(phone::FormatProfile(phone::CurrentProfile(phone::MakePhone(phone::Profile::Demo())), xml, error));
    EXPECT_EQ(xml.find("<FileSystem"), std::string::npos);  // its files are made, not stored
    const phone::ProfiledPhone demo = phone::MakePhone(phone::Profile::Demo());
    const FileStore::Entry* video = demo.facts->Files()->Find(u"C:\\Data\\Videos\\clip.3gp");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->content.size(), 3u << 20);
    // The demo's files are not in its profile, so each phone made from it must produce the same
    // bytes; a second phone is made to compare.
    EXPECT_EQ(video->content, phone::MakePhone(phone::Profile::Demo()).facts->Files()->Find(u"C:\\Data\\Videos\\clip.3gp")->content);

    // Each pair is an entry and a part of the message it must cause. The Base64 text has three
    // characters instead of a multiple of four, the month is 13, and the header has a type but one
    // byte in place of eight.
    const std::pair<const char*, const char*> refused[] = {
        {"<PhoneFile Path=\"C:\\..\\x\"/>", "malformed path"},
        {"<PhoneFile Path=\"C:\\x\" Content=\"abc\"/>", "no base64 text"},
        {"<PhoneFile Path=\"C:\\x\" Flags=\"Shiny\"/>", "unknown flag Shiny"},
        {"<PhoneFile Path=\"C:\\x\" Time=\"2020-13-01 00:00:00\"/>", "no time"},
        {"<PhoneFile Path=\"C:\\x\" Header=\"1 2\"/>", "the file type and eight bytes"},
        {"<PhoneFile/>", "lacks the attribute Path"},
    };
    for (const auto& [entry, reason] : refused) {
        phone::Profile profile;
        // The rest of the profile is minimal and well formed, so the entry is what gets refused.
        const std::string text = std::string("<PhoneProfile Version=\"1\"><FileSystem>") + entry + "</FileSystem></PhoneProfile>";
        EXPECT_FALSE(phone::ParseProfile(text, profile, error)) << entry;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
