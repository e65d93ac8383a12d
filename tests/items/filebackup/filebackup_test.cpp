#include <gtest/gtest.h>

#include <algorithm>

#include "support/file_items.h"
#include "kxapi/moduleclasses.h"
#include "messages/items/filebackup.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "phone/servers/file.h"
#include "platform/handles.h"
#include "support/error_info.h"
#include "support/item_support.h"

namespace {

using namespace file_items;
using namespace test_support;
using phone::FileStore;
using V = std::vector<std::string>;

std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Lower(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class FileBackup : public test_support::ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& row) { return CreateItem(CLSID_FileBackup, row, "1.0"); }

    // The document of a backup of `row` into `storage`, which then holds its sub-streams.
    std::string BackUp(const std::string& row, IStorage* storage)
    {
        EXPECT_EQ(Backup(Item(row), storage, row), S_OK) << TakeErrorDescription();
        return StreamText(storage, row).value_or("");
    }

    const FileStore& Files() const { return *device.facts->Files(); }
};

TEST_F(FileBackup, EachFamilyWritesItsElementsAndOneSubStreamPerFile)
{
    struct Family {
        const char* row;
        V fileAttributes;
        bool dirTimes;
    };
    const V flags{"Name", "Hidden", "Readonly", "Dir", "Archive", "System", "Copyright", "Size"};
    const V time{"Year", "Month", "Day", "Hour", "Minute", "Second"};
    const auto join = [](std::initializer_list<V> parts) {
        V all;
        for (const V& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Family families[] = {
        {"File2Files", join({flags, time, {"RealName", "Reference", "Checksum"}}), true},
        {"VyrFiles", join({flags, time, {"RealName", "Reference", "Checksum"}}), true},
        {"FMANFiles",
         join({flags, {"RealName", "Reference"}, time,
               {"Filetype", "ValidationStatus", "IconStatus", "NetworkAccess", "UsegameSettings", "NetwSvcSettingId", "Future1",
                "Future2", "Future3", "Checksum"}}),
         false},
    };
    UseConfiguration(ConfigurationOf(Row("File2Files", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs"})) +
                                     Row("VyrFiles", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs"})) +
                                     Row("FMANFiles", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs"}))));
    for (const Family& family : families) {
        SCOPED_TRACE(family.row);
        auto storage = MemoryStorage();
        const std::string document = BackUp(family.row, storage);
        EXPECT_TRUE(document.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << document;
        EXPECT_NE(document.find(std::string("<SettingsData><") + family.row + " Version=\"1.0\"/><c Name=\"c:\"><dir Name=\"c:\\data\""),
                  std::string::npos)
            << document;
        const std::vector<Element> files = ElementsNamed(document, "file");
        EXPECT_EQ(RealNames(files), (V{"C:\\Data\\Sounds\\Ring.mp3", "C:\\Data\\Sounds\\Tones\\beep.mid", "C:\\Data\\Sounds\\Tones\\alarm.amr",
                                       "C:\\Data\\Sounds\\Alerts\\ptt_alert.aac"}));
        std::vector<std::string> streams{family.row};
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Element& file = files[i];
            EXPECT_EQ(file.Names(), family.fileAttributes);
            const std::string reference = std::string(family.row) + "File" + std::to_string(i + 1);
            EXPECT_EQ(file["Reference"], reference);
            streams.push_back(reference);
            const FileStore::Entry* entry = Files().Find(platform::utf8_to_wide(file["RealName"]));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(StreamText(storage, reference), Text(entry->content));
            EXPECT_EQ(file["Checksum"], std::to_string(FileStore::Checksum(entry->content)));
            EXPECT_EQ(file["Name"], Lower(file["RealName"]));
        }
        EXPECT_EQ(ElementNames(storage), streams);
        const std::vector<Element> dirs = ElementsNamed(document, "dir");
        ASSERT_FALSE(dirs.empty());
        EXPECT_EQ(dirs.front()["Year"] != "(none)", family.dirTimes);
        // The ring tone's FMAN header, as the phone holds it.
        if (std::string(family.row) == "FMANFiles") {
            EXPECT_EQ(files[0]["Filetype"], "3");
            EXPECT_EQ(files[0]["IconStatus"], "2");
            EXPECT_EQ(files[2]["Filetype"], "0");  // no valid header: zeros
        }
        if (std::string(family.row) != "File2Files") {
            EXPECT_EQ(dirs.front()["RealName"], "c:\\data");  // a folder on the way is looked up, lower-cased
        } else {
            EXPECT_EQ(dirs.front()["RealName"], "C:\\Data");
        }
    }
}

TEST_F(FileBackup, TheConfiguredFlagsAndPatternsChooseTheEntries)
{
    struct Case {
        std::string item;
        V files;
        V dirs;
    };
    const Case cases[] = {
        {file_items::Item("C:\\Data\\"), {"C:\\Data\\notes.txt"}, {"C:\\Data"}},
        {file_items::Item("C:\\Data\\", {"Subdirs"}),
         {"C:\\Data\\Images\\Holiday.jpg", "C:\\Data\\Images\\Camera\\IMG_0001.jpg", "C:\\Data\\Images\\Camera\\IMG_0002.jpg",
          "C:\\Data\\Images\\stars.jpg", "C:\\Data\\Sounds\\Ring.mp3", "C:\\Data\\Sounds\\Tones\\beep.mid",
          "C:\\Data\\Sounds\\Tones\\alarm.amr", "C:\\Data\\Sounds\\Alerts\\ptt_alert.aac", "C:\\Data\\Videos\\clip.3gp",
          "C:\\Data\\notes.txt"},
         {"C:\\Data", "C:\\Data\\Images", "C:\\Data\\Images\\Camera", "C:\\Data\\Sounds", "C:\\Data\\Sounds\\Tones",
          "C:\\Data\\Sounds\\Alerts", "C:\\Data\\Videos"}},
        {file_items::Item("C:\\Data\\Sounds\\", {"Subdirs", "Hidden"}),
         {"C:\\Data\\Sounds\\Ring.mp3", "C:\\Data\\Sounds\\Tones\\beep.mid", "C:\\Data\\Sounds\\Tones\\alarm.amr",
          "C:\\Data\\Sounds\\secret_tone.aac", "C:\\Data\\Sounds\\Alerts\\ptt_alert.aac"},
         {"C:\\Data", "C:\\Data\\Sounds", "C:\\Data\\Sounds\\Tones", "C:\\Data\\Sounds\\Alerts"}},
        {file_items::Item("C:\\Data\\System\\", {"System"}), {"C:\\Data\\System\\phone.cfg"}, {"C:\\Data", "C:\\Data\\System"}},
        {file_items::Item("C:\\Data\\System\\"), {}, {}},
        {file_items::Item("C:\\Data\\", {"EmptySubdirs", "Hidden"}),
         {"C:\\Data\\Images\\Holiday.jpg", "C:\\Data\\Images\\Camera\\IMG_0001.jpg", "C:\\Data\\Images\\Camera\\IMG_0002.jpg",
          "C:\\Data\\Images\\stars.jpg", "C:\\Data\\Sounds\\Ring.mp3", "C:\\Data\\Sounds\\Tones\\beep.mid",
          "C:\\Data\\Sounds\\Tones\\alarm.amr", "C:\\Data\\Sounds\\secret_tone.aac", "C:\\Data\\Sounds\\Alerts\\ptt_alert.aac",
          "C:\\Data\\Private\\diary.txt", "C:\\Data\\Videos\\clip.3gp", "C:\\Data\\notes.txt"},
         {"C:\\Data", "C:\\Data\\Images", "C:\\Data\\Images\\Camera", "C:\\Data\\Sounds", "C:\\Data\\Sounds\\Tones",
          "C:\\Data\\Sounds\\Alerts", "C:\\Data\\Empty", "C:\\Data\\Private", "C:\\Data\\Videos"}},
        {file_items::Item("C:\\Data\\*.mp3", {"Subdirs"}), {"C:\\Data\\Sounds\\Ring.mp3"}, {"C:\\Data", "C:\\Data\\Sounds"}},
        {file_items::Item("C:\\Data\\Sounds\\RING.MP3"), {"C:\\Data\\Sounds\\Ring.mp3"}, {"C:\\Data", "C:\\Data\\Sounds"}},
        {file_items::Item("C:\\Data&amp;#5C;Sounds\\Tones\\b*.mid"), {"C:\\Data\\Sounds\\Tones\\beep.mid"},
         {"C:\\Data", "C:\\Data\\Sounds", "C:\\Data\\Sounds\\Tones"}},
        {file_items::Item("C:\\Nowhere\\", {"Subdirs"}), {}, {}},
        // Two items that reach one file back it up once.
        {file_items::Item("C:\\Data\\Sounds\\*.mp3") + file_items::Item("C:\\Data\\Sounds\\"),
         {"C:\\Data\\Sounds\\Ring.mp3"}, {"C:\\Data", "C:\\Data\\Sounds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        UseConfiguration(ConfigurationOf(Row("File2Files", c.item)));
        auto storage = MemoryStorage();
        const std::string document = BackUp("File2Files", storage);
        EXPECT_EQ(RealNames(ElementsNamed(document, "file")), c.files);
        V dirs = RealNames(ElementsNamed(document, "dir"));
        V expected = c.dirs;
        std::ranges::sort(dirs);
        std::ranges::sort(expected);
        EXPECT_EQ(dirs, expected);
        EXPECT_EQ(ElementNames(storage).size(), c.files.size() + 1);
    }
}

TEST_F(FileBackup, TheDemoTreeRestoredIntoABlankPhoneIsTheSameTree)
{
    for (const char* row : {"File2Files", "FMANFiles", "VyrFiles"}) {
        SCOPED_TRACE(row);
        ConnectPhone(phone::Profile::Demo());
        auto storage = MemoryStorage();
        const std::string document = BackUp(row, storage);
        const std::shared_ptr<FileStore> demo = device.facts->Files();
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(Restore(Item(row), storage, row), S_OK) << TakeErrorDescription();
        const FileStore& restored = Files();
        const std::vector<Element> files = ElementsNamed(document, "file");
        ASSERT_FALSE(files.empty());
        std::size_t restoredFiles = 0;
        for (const FileStore::Entry* entry : restored.Entries())
            restoredFiles += entry->folder ? 0 : 1;
        EXPECT_EQ(restoredFiles, files.size());
        for (const Element& file : files) {
            SCOPED_TRACE(file["RealName"]);
            const FileStore::Entry* before = demo->Find(platform::utf8_to_wide(file["RealName"]));
            const FileStore::Entry* after = restored.Find(platform::utf8_to_wide(file["RealName"]));
            ASSERT_NE(before, nullptr);
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->content, before->content);  // byte for byte
            EXPECT_EQ(after->flags, before->flags);
            EXPECT_EQ(after->modified, before->modified);
            EXPECT_EQ(after->name, before->name);
            if (std::string(row) == "FMANFiles" && before->header.valid) {
                EXPECT_EQ(after->header, before->header);
            }
            if (std::string(row) == "File2Files") {  // File2 records every folder as the phone names it
                EXPECT_EQ(FileStore::PathOf(*after), FileStore::PathOf(*before));
            }
        }
        // Folders keep their flags (their times the service cannot set).
        for (const Element& dir : ElementsNamed(document, "dir")) {
            const FileStore::Entry* before = demo->Find(platform::utf8_to_wide(dir["RealName"]));
            const FileStore::Entry* after = restored.Find(platform::utf8_to_wide(dir["RealName"]));
            ASSERT_NE(after, nullptr) << dir["RealName"];
            EXPECT_EQ(after->flags, before->flags) << dir["RealName"];
        }
    }
}

class TamperedBackup : public FileBackup {
protected:
    TamperedBackup()
    {
        UseConfiguration(ConfigurationOf(Row("File2Files", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs", "Hidden"}))));
        document = BackUp("File2Files", storage);
        ConnectPhone(phone::MakeBlankProfile());
    }

    // Restores the backup with `from` replaced by `to` in its document; nothing may change on the phone.
    HRESULT RestoreWith(const std::string& from, const std::string& to)
    {
        std::string changed = document;
        const std::size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            changed.replace(at, from.size(), to);
        WriteStream(storage, "File2Files", changed);
        return RestoreUnchanged();
    }

    HRESULT RestoreUnchanged()
    {
        const auto before = phone::StoredEntries(Files());
        const HRESULT hr = Restore(Item("File2Files"), storage, "File2Files");
        EXPECT_EQ(phone::StoredEntries(Files()), before) << "the phone changed";
        return hr;
    }

    CComPtr<IStorage> storage = MemoryStorage();
    std::string document;
};

TEST_F(TamperedBackup, APathThatClimbsOutOfTheConfiguredFoldersIsRefusedBeforeAnythingIsWritten)
{
    const std::string ring = "RealName=\"C:\\Data\\Sounds\\Ring.mp3\"";
    const std::string climbing[] = {
        "C:\\Data\\Sounds\\..\\..\\Windows\\Ring.mp3", "C:\\Data\\Sounds2\\Ring.mp3", "E:\\Data\\Sounds\\Ring.mp3",
        "\\Data\\Sounds\\Ring.mp3", "C:\\Data\\Sounds\\Ri&#10;ng.mp3", "C:\\Data\\Sounds\\.\\Ring.mp3",
        "C:\\Data\\Sounds\\", "C:\\Data\\Sounds", "C:\\Data\\Sounds\\a/b", "C:Data\\Sounds\\Ring.mp3",
    };
    for (const std::string& path : climbing) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RestoreWith(ring, "RealName=\"" + path + "\""), items::filebackup::PathOutsideConfiguration);
        EXPECT_NE(TakeErrorDescription().find("is no phone path below a folder that the configuration names"), std::string::npos);
    }
    // A folder climbing out, too; a folder on the way to the configured one is no climb.
    EXPECT_EQ(RestoreWith("RealName=\"C:\\Data\\Sounds\\Tones\"", "RealName=\"C:\\Data\\Sounds\\..\""),
              items::filebackup::PathOutsideConfiguration);
    EXPECT_EQ(RestoreWith("RealName=\"C:\\Data\\Sounds\\Tones\"", "RealName=\"C:\\Windows\""), items::filebackup::PathOutsideConfiguration);
}

TEST_F(TamperedBackup, EveryStoredSizeChecksumAndReferenceIsCheckedAgainstTheBytes)
{
    const std::vector<Element> files = ElementsNamed(document, "file");
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(RestoreWith("Reference=\"File2FilesFile2\"", "Reference=\"File2Files\""), items::filebackup::BadReference);
    EXPECT_EQ(RestoreWith("Reference=\"File2FilesFile2\"", "Reference=\"FtdMode\""), items::filebackup::BadReference);
    EXPECT_EQ(RestoreWith("Reference=\"File2FilesFile2\"", "Reference=\"File2FilesFile9\""), items::filebackup::SubStreamMissing);
    EXPECT_EQ(RestoreWith("Reference=\"File2FilesFile2\"", ""), items::filebackup::DocumentNode);
    EXPECT_EQ(RestoreWith("Checksum=\"" + files[1]["Checksum"] + "\"", "Checksum=\"0\""), items::filebackup::ChecksumMismatch);
    EXPECT_EQ(RestoreWith("Checksum=\"" + files[1]["Checksum"] + "\"", ""), DocumentError::NotRead);
    EXPECT_EQ(RestoreWith("Size=\"" + files[1]["Size"] + "\"", "Size=\"1\""), items::filebackup::SizeMismatch);
    EXPECT_EQ(RestoreWith(" Archive=\"False\" System=\"False\" Copyright=\"False\" Size=\"12288\"",
                          " System=\"False\" Copyright=\"False\" Size=\"12288\""),
              DocumentError::NotRead);

    WriteStream(storage, "File2Files", document);
    std::string bytes = StreamText(storage, "File2FilesFile3").value();
    bytes[bytes.size() / 2] ^= 0x01;  // a changed byte
    WriteStream(storage, "File2FilesFile3", bytes);
    EXPECT_EQ(RestoreUnchanged(), items::filebackup::ChecksumMismatch);
    EXPECT_NE(TakeErrorDescription().find("alarm.amr"), std::string::npos);

    ASSERT_EQ(storage->DestroyElement(CComBSTR(u"File2FilesFile3")), S_OK);  // a missing sub-stream
    EXPECT_EQ(RestoreUnchanged(), items::filebackup::SubStreamMissing);
}

TEST_F(FileBackup, ASecondBackupOnOneObjectStartsFromAnEmptyDocument)
{
    UseConfiguration(ConfigurationOf(Row("File2Files", file_items::Item("C:\\Data\\Sounds\\Tones\\"))));
    auto item = Item("File2Files");
    auto first = MemoryStorage(), second = MemoryStorage();
    ASSERT_EQ(Backup(item, first, "F"), S_OK);
    ASSERT_EQ(Backup(item, second, "F"), S_OK);
    const std::string document = StreamText(second, "F").value();
    EXPECT_EQ(ElementsNamed(document, "c").size(), 1u);
    EXPECT_EQ(ElementsNamed(document, "File2Files").size(), 1u);
    // The file numbers go on, as the stored form keeps them.
    EXPECT_EQ(RealNames(ElementsNamed(document, "file")).size(), 2u);
    EXPECT_EQ(ElementsNamed(document, "file")[0]["Reference"], "File2FilesFile3");
    EXPECT_EQ(ElementNames(second), (V{"F", "File2FilesFile3", "File2FilesFile4"}));
}

TEST_F(FileBackup, AnAbortKeepsTheReturnValuesAndEndsTheWalkAfterAFile)
{
    UseConfiguration(ConfigurationOf(Row("File2Files", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs"}))));
    auto storage = MemoryStorage();
    SetEvent(abortEvent);
    const std::string document = BackUp("File2Files", storage);  // S_OK, with the files done so far
    EXPECT_EQ(RealNames(ElementsNamed(document, "file")), V{"C:\\Data\\Sounds\\Ring.mp3"});
    ResetEvent(abortEvent);
    BackUp("File2Files", storage);  // the whole folder, for the restore
    ConnectPhone(phone::MakeBlankProfile());
    SetEvent(abortEvent);
    EXPECT_EQ(Restore(Item("File2Files"), storage, "File2Files"), S_OK);
    std::size_t files = 0;
    for (const FileStore::Entry* entry : Files().Entries())
        files += entry->folder ? 0 : 1;
    EXPECT_EQ(files, 1u);
    ResetEvent(abortEvent);
}

TEST_F(FileBackup, ProgressGoesAFiftiethOfTheRestPerFileWithTheRowAndItsNumber)
{
    UseConfiguration(ConfigurationOf(Row("File2Files", file_items::Item("C:\\Data\\Sounds\\", {"Subdirs"}))));
    auto storage = MemoryStorage();
    const auto progressOf = [&](auto call) {
        auto item = Item("File2Files");
        ProgressRecorder progress(item);
        EXPECT_EQ(call(item), S_OK) << TakeErrorDescription();
        for (const Progress& event : progress.events)
            EXPECT_EQ(event, (Progress{"File2Files", 1, event.value}));
        return progress.Values();
    };
    // Four files: 2 + 98/50 = 3.96 is reported as 3, and so on.
    EXPECT_EQ(progressOf([&](auto item) { return Backup(item, storage, "File2Files"); }), (std::vector<LONG>{1, 2, 3, 5, 7, 9, 100}));
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(progressOf([&](auto item) { return Restore(item, storage, "File2Files"); }), (std::vector<LONG>{1, 2, 4, 6, 8, 100}));
}

TEST_F(FileBackup, RowsConfigurationAndAnEmptyBackup)
{
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(CreateItem(CLSID_FileBackup, "FMANFiles", "2.0"), storage), DataItemError::NameVersionNotServed);
    EXPECT_EQ(Restore(CreateItem(CLSID_FileBackup, "fmanfiles", "1.0"), storage), DataItemError::NameVersionNotServed);

    UseConfiguration(ConfigurationOf(Row("VyrFiles", "<Item><ItemAttributes/></Item>")));
    EXPECT_EQ(Backup(Item("VyrFiles"), storage), items::filebackup::ConfiguredItemUnreadable);
    EXPECT_EQ(ElementNames(storage), V{});

    UseConfiguration(ConfigurationOf(Row("VyrFiles", "")));
    EXPECT_EQ(BackUp("VyrFiles", storage), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><VyrFiles Version=\"1.0\"/></SettingsData>\r\n");
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(Restore(Item("VyrFiles"), storage, "VyrFiles"), S_OK) << TakeErrorDescription();
}

}  // namespace
