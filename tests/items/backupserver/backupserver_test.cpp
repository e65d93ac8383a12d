// The BackupServer item on the demo phone and a blank one: the backup file's name in its
// folder, the backup through the phone's backup server with the file carried into the
// storage, the restore with its options, a stored name that would leave the folder, the
// phone's statuses, a phone slower than the configured time-out and a short read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/file_items.h"
#include "host/product_configuration.h"
#include "host/subsystem_access.h"
#include "kxapi/moduleclasses.h"
#include "messages/items/backupserver.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "phone/servers/backup_server.h"
#include "phone/servers/file.h"
#include "support/error_info.h"
#include "support/item_test.h"
#include "support/item_support.h"

namespace {

using namespace test_support;
using namespace items::backupserver;
using phone::FileStore;

constexpr BYTE kGetRegisteredTypes = 0x02;
constexpr BYTE kBackupRequest = 0x04;
constexpr BYTE kRestoreRequest = 0x08;
constexpr char kFolder[] = "C:\\predefjava\\Backup Files";
// The demo's registered types (0x2BF) within its configured ones (0xFF).
constexpr DWORD kDemoMask = 0xBF;

std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The phone path a backup or restore request names (its path block from byte 20).
std::string RequestedPath(const std::vector<BYTE>& frame)
{
    std::u16string path;
    for (std::size_t at = 26; at + 1 < frame.size() && (frame[at] || frame[at + 1]); at += 2)
        path.push_back(static_cast<char16_t>(frame[at] << 8 | frame[at + 1]));
    return platform::wide_to_utf8(path);
}

// The UTC date-and-time name of the platform clock now.
std::string DatedName()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "Backup_%d-%02d-%02d_%02d-%02d-%02d.vbf", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    return name;
}

std::string Configuration(const std::string& keys)
{
    return "<BackupServer><Configuration>" + keys + "</Configuration></BackupServer>";
}

std::string Types(std::initializer_list<const char*> words)
{
    std::string types;
    for (const char* word : words)
        types += std::string("<Type>") + word + "</Type>";
    return "<Types>" + types + "</Types>";
}

// The types the demo configures, the other keys at their defaults.
const std::string kDemoTypes = Types({"Settings", "Messages", "Contacts", "Calendar", "Bookmarks"});

class BackupServerItem : public ItemTest {
protected:
    BackupServerItem() { Configure(kDemoTypes); }

    CComPtr<IDataItemComponent> Item() { return CreateItem(CLSID_BackupServer, "BackupServer", "1.0"); }
    FileStore& Files() { return *device.facts->Files(); }
    phone::BackupServer& Server() { return dynamic_cast<phone::BackupServer&>(*router->FindServer(phone::BackupServer::kResource)); }
    void Configure(const std::string& keys) { UseConfiguration(file_items::ConfigurationOf(Configuration(keys))); }

    std::vector<std::vector<BYTE>> Requests(BYTE id) const { return RequestsOf(Frames(), id); }

    // A backup into `storage`; its result with the error text shown on failure.
    HRESULT BackUp(IStorage* storage)
    {
        const HRESULT hr = Backup(Item(), storage);
        EXPECT_TRUE(SUCCEEDED(hr) || !lastError.assign(TakeErrorDescription()).empty());
        return hr;
    }
    // The stored file name of a backup of the storage.
    std::string StoredName(IStorage* storage)
    {
        const std::string document = StreamText(storage, "Item").value_or("");
        const std::size_t start = document.find("<FileName>");
        const std::size_t end = document.find("</FileName>");
        return start == std::string::npos || end == std::string::npos ? "" : document.substr(start + 10, end - start - 10);
    }

    std::string lastError;
};

TEST_F(BackupServerItem, TheBackupFileTakesTheFirstFreeNumberOfItsFolderOrTheDateAndTime)
{
    struct Case {
        const char* what;
        std::string folder;                // configured
        std::vector<std::string> names;    // in the folder on the phone; none: no folder at all
        bool folderThere;
        std::string requested;             // the path the backup request names
        HRESULT hr;
    };
    std::vector<std::string> all;
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Backup%03d.vbf", i);
        all.push_back(name);
    }
    const std::string folder = std::string(kFolder) + "\\";
    const Case cases[] = {
        {"an empty folder", folder, {}, true, folder + "Backup000.vbf", S_OK},
        {"a gap", folder, {"Backup000.vbf", "Backup002.vbf"}, true, folder + "Backup001.vbf", S_OK},
        {"names of no number", folder, {"Backup1234.vbf", "Backup01a.vbf", "Backup.vbf", "notes.txt"}, true,
         folder + "Backup000.vbf", S_OK},
        // Letter case counts for the number: the phone's own names then clash.
        {"another letter case", folder, {"Backup000.vbf", "backup001.vbf"}, true, folder + "Backup001.vbf", FileExists},
        {"another extension case", folder, {"Backup000.vbf", "Backup001.VBF"}, true, folder + "Backup001.vbf", FileExists},
        {"all thousand taken", folder, all, true, folder + DatedName(), S_OK},
        {"a folder that cannot be listed", folder, {}, false, folder + DatedName(), S_OK},
        {"a folder without its backslash", "C:\\Data", {"Backup000.vbf"}, true, "C:\\Data\\Backup001.vbf", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectPhone(phone::Profile::Demo());
        Configure("<BackupRestorePath>" + c.folder + "</BackupRestorePath>" + Types({"Contacts"}));
        const std::string listed = c.folder.ends_with("\\") ? c.folder : c.folder + "\\";
        if (c.folderThere)
            Files().AddFolder(Wide(listed.substr(0, listed.size() - 1)));
        for (const std::string& name : c.names)
            Files().AddFile(Wide(listed + name), {'x'});
        auto storage = MemoryStorage();
        EXPECT_EQ(BackUp(storage), c.hr) << lastError;
        const auto requests = Requests(kBackupRequest);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(RequestedPath(requests[0]), c.requested);
        if (c.hr == S_OK) {
            EXPECT_EQ(StoredName(storage), c.requested.substr(listed.size()));
        }
    }
}

TEST_F(BackupServerItem, TheDemoPhonesRegisteredTypesAreBackedUpIntoTheDocumentAndTheFileStream)
{
    Files().AddFolder(Wide(kFolder));
    auto item = Item();
    ProgressRecorder progress(item);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(item, storage), S_OK) << TakeErrorDescription();

    EXPECT_EQ(StreamText(storage, "Item"), Document("BackupServer", "<FileName>Backup000.vbf</FileName>"));
    std::vector<std::string> streams = ElementNames(storage);
    std::ranges::sort(streams);
    EXPECT_EQ(streams, (std::vector<std::string>{"Backup000.vbf", "Item"}));
    const FileStore::Entry* written = Files().Find(Wide(std::string(kFolder) + "\\Backup000.vbf"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(StreamText(storage, "Backup000.vbf"), Text(written->content));
    EXPECT_EQ(written->content, Server().BackupFile(kDemoMask));

    const auto backups = Requests(kBackupRequest);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(Big(backups[0], 12, 4), kDemoMask);
    EXPECT_EQ(Requests(kGetRegisteredTypes).size(), 1u);
    EXPECT_EQ(progress.events, (std::vector<Progress>{{"BackupServer", 1, 1}, {"BackupServer", 1, 5}, {"BackupServer", 1, 95},
                                                      {"BackupServer", 1, 100}}));
    EXPECT_TRUE(Traced("CBackupServer::BackupDataItem"));
}

TEST_F(BackupServerItem, TheConfiguredTypesAreKeptWithinTheRegisteredOnes)
{
    struct Case {
        const char* what;
        std::string types;  // the Types element, if any
        DWORD registered;
        DWORD requested;
    };
    const Case cases[] = {
        {"contacts and calendar, all registered", Types({"Contacts", "CALENDAR"}), 0x3FF, 0xA1},
        {"contacts and calendar, calendar registered", Types({"Contacts", "CALENDAR"}), 0x80, 0x80},
        {"every word", Types({"settings", "messages", "contacts", "bookmarks", "calendar", "appsandgames", "gallery"}), 0xFFFF,
         0x3FF},
        {"a word of no type", Types({"music", "Gallery"}), 0x3FF, 0x200},
        {"no type configured", "", 0x3FF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectPhone(phone::Profile::Demo());
        Configure(c.types);
        Server().Current().types = {{c.registered & 0xFF, c.registered & ~DWORD{0xFF}, 1}};
        auto storage = MemoryStorage();
        // The phone has nothing to back up of no type.
        EXPECT_EQ(BackUp(storage), c.requested ? S_OK : NothingToBackUp) << lastError;
        const auto requests = Requests(kBackupRequest);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Big(requests[0], 12, 4), c.requested);
    }
}

TEST_F(BackupServerItem, ARestoreIntoABlankPhoneWritesTheFileBackAndRunsThePhonesRestore)
{
    Files().AddFolder(Wide(kFolder));
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK) << TakeErrorDescription();
    const std::string backedUp = StreamText(storage, "Backup000.vbf").value_or("");
    const auto demoData = Server().Current().data;

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_TRUE(Server().Current().data.empty());
    auto item = Item();
    ProgressRecorder progress(item);
    ASSERT_EQ(Restore(item, storage), S_OK) << TakeErrorDescription();
    const FileStore::Entry* file = Files().Find(Wide(std::string(kFolder) + "\\Backup000.vbf"));
    ASSERT_NE(file, nullptr);  // DeleteAfterRestore is false
    EXPECT_EQ(Text(file->content), backedUp);
    const auto restores = Requests(kRestoreRequest);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(Big(restores[0], 12, 4), 0xFFFFFFFFu);  // every type the file holds
    EXPECT_EQ(RequestedPath(restores[0]), std::string(kFolder) + "\\Backup000.vbf");
    EXPECT_TRUE(Requests(kGetRegisteredTypes).empty());
    EXPECT_EQ(progress.Values(), (std::vector<LONG>{1, 5, 95, 100}));

    // The phone holds the backed-up types' data again: its next backup is the same file.
    for (const auto& [type, data] : demoData)
        if (type & kDemoMask) {
            EXPECT_EQ(Server().Current().data.at(type), data) << type;
        }
    auto again = MemoryStorage();
    ASSERT_EQ(Backup(Item(), again), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredName(again), "Backup001.vbf");
    EXPECT_EQ(StreamText(again, "Backup001.vbf"), backedUp);
}

// The demo's configuration keeps the backup files in the drive's root and deletes a file once
// the phone has restored from it, so that the phone's next backup is the same.
TEST_F(BackupServerItem, TheDemoConfigurationLeavesNoFileAfterARestore)
{
    CComPtr<IConfigurationSet> demo;
    ASSERT_EQ(host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &demo), S_OK);
    UseConfiguration(demo);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredName(storage), "Backup000.vbf");
    ASSERT_NE(Files().Find(u"C:\\Backup000.vbf"), nullptr);
    EXPECT_EQ(Big(Requests(kBackupRequest).at(0), 12, 4), kDemoMask);

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(Restore(Item(), storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Requests(kRestoreRequest).size(), 1u);
    EXPECT_EQ(Files().Find(u"C:\\Backup000.vbf"), nullptr);
    auto again = MemoryStorage();
    ASSERT_EQ(Backup(Item(), again), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StreamText(again, "Item"), StreamText(storage, "Item"));
    EXPECT_EQ(StreamText(again, "Backup000.vbf"), StreamText(storage, "Backup000.vbf"));
}

TEST_F(BackupServerItem, TheRestoreOptionsActOnTheConfiguredFoldersFileOnly)
{
    auto storage = MemoryStorage();
    Files().AddFolder(Wide(kFolder));
    ASSERT_EQ(Backup(Item(), storage), S_OK) << TakeErrorDescription();
    const std::string stored = StreamText(storage, "Backup000.vbf").value_or("");

    struct Case {
        const char* what;
        std::string keys;
        std::string folder;  // where the restore writes
        bool fileThere;      // a file of that name before the restore
        HRESULT hr;
        std::optional<std::string> after;  // the phone's file afterwards
        bool restoreAsked;
    };
    const std::string folder = std::string(kFolder) + "\\";
    const Case cases[] = {
        {"a file there, overwriting by default", "", folder, true, S_OK, stored, true},
        {"a file there, overwriting", "<OverwriteExisting>true</OverwriteExisting>", folder, true, S_OK, stored, true},
        {"a file there, not overwriting", "<OverwriteExisting>false</OverwriteExisting>", folder, true, FileExists, "old", false},
        {"a file there, no boolean keeps overwriting", "<OverwriteExisting>maybe</OverwriteExisting>", folder, true, S_OK, stored, true},
        {"deleting after the restore", "<DeleteAfterRestore>1</DeleteAfterRestore>", folder, false, S_OK, std::nullopt, true},
        {"another folder configured", "<BackupRestorePath>C:\\Other\\</BackupRestorePath>", "C:\\Other\\", false, S_OK, stored, true},
        {"an empty folder text keeps the default", "<BackupRestorePath></BackupRestorePath>", folder, false, S_OK, stored, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectPhone(phone::MakeBlankProfile());
        Configure(c.keys);
        const std::u16string path = Wide(c.folder + "Backup000.vbf");
        if (c.fileThere)
            Files().AddFile(path, {'o', 'l', 'd'});
        const HRESULT hr = Restore(Item(), storage);
        const std::string error = TakeErrorDescription();
        EXPECT_EQ(hr, c.hr) << error;
        const FileStore::Entry* file = Files().Find(path);
        EXPECT_EQ(file ? std::optional<std::string>(Text(file->content)) : std::nullopt, c.after);
        EXPECT_EQ(Requests(kRestoreRequest).size(), c.restoreAsked ? 1u : 0u);
        if (c.hr == FileExists) {
            EXPECT_NE(error.find(platform::wide_to_utf8(path) + ": a backup file of that name is on the phone already"), std::string::npos)
                << error;
        }
    }
}

// The stored name is joined to the configured folder only: one that names another folder is
// refused before anything on the phone changes.
TEST_F(BackupServerItem, AStoredFileNameThatLeavesTheFolderIsRefusedBeforeThePhoneChanges)
{
    const char* names[] = {"..\\Backup000.vbf", "..", ".", "", "C:\\Data\\notes.txt", "Sub\\Backup000.vbf", "C:notes.txt",
                           "a/b.vbf", "Backup*.vbf", "Back\tup.vbf"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ConnectPhone(phone::Profile::Demo());
        const auto before = phone::StoredEntries(Files());
        auto storage = MemoryStorage();
        WriteStream(storage, "Item", Document("BackupServer", std::string("<FileName>") + name + "</FileName>"));
        WriteStream(storage, "Backup000.vbf", "VBF1");
        const HRESULT hr = Restore(Item(), storage);
        const std::string error = TakeErrorDescription();
        EXPECT_EQ(hr, NotAPlainFileName) << error;
        EXPECT_NE(error.find("is no plain file name of the folder C:\\predefjava\\Backup Files\\"), std::string::npos) << error;
        EXPECT_EQ(phone::StoredEntries(Files()), before);
        EXPECT_TRUE(Requests(kRestoreRequest).empty());
    }

    // A document without the name, and one whose file stream is missing: the phone's file of
    // that name stays.
    auto storage = MemoryStorage();
    WriteStream(storage, "Item", Document("BackupServer", "<Name>Backup000.vbf</Name>"));
    EXPECT_EQ(Restore(Item(), storage), E_INVALIDARG);
    const std::u16string path = Wide(std::string(kFolder) + "\\Backup000.vbf");
    Files().AddFile(path, {'k', 'e', 'e', 'p'});
    storage = MemoryStorage();
    WriteStream(storage, "Item", Document("BackupServer", "<FileName>Backup000.vbf</FileName>"));
    EXPECT_EQ(Restore(Item(), storage), STG_E_FILENOTFOUND);
    ASSERT_NE(Files().Find(path), nullptr);
    EXPECT_EQ(Text(Files().Find(path)->content), "keep");
}

// A file the phone refuses to restore from is not left behind, and a phone file of its name
// that it replaced comes back: the phone's files are as before the run.
TEST_F(BackupServerItem, ARefusedRestoreLeavesThePhonesFilesAsTheyWere)
{
    CComPtr<IConfigurationSet> demo;
    ASSERT_EQ(host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &demo), S_OK);
    UseConfiguration(demo);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK) << TakeErrorDescription();
    const std::string whole = StreamText(storage, "Backup000.vbf").value_or("");
    ASSERT_GT(whole.size(), 8u);
    auto truncated = MemoryStorage();
    WriteStream(truncated, "Item", *StreamText(storage, "Item"));
    WriteStream(truncated, "Backup000.vbf", whole.substr(0, whole.size() / 2));

    struct Case {
        const char* name;
        bool phoneHasTheFile;
        bool forced;  // the phone's refusal forced; otherwise the truncated file's own
    } cases[] = {{"a truncated file into a blank phone", false, false},
                 {"a truncated file over the phone's own", true, false},
                 {"a refusal over the phone's own", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectPhone(phone::MakeBlankProfile());
        if (c.phoneHasTheFile)
            Files().AddFile(u"C:\\Backup000.vbf", {'o', 'w', 'n'});
        if (c.forced)
            Server().ForceStatus(kRestoreRequest, 10);
        const phone::Profile before = PhoneState();
        const auto entriesBefore = phone::StoredEntries(Files());
        const HRESULT hr = Restore(Item(), c.forced ? storage : truncated);
        const std::string error = TakeErrorDescription();
        EXPECT_TRUE(FAILED(hr));
        EXPECT_NE(error.find("Backup server"), std::string::npos) << error;  // the phone's refusal keeps its text
        EXPECT_EQ(Requests(kRestoreRequest).size(), 1u);
        if (c.phoneHasTheFile) {
            // The phone's own file comes back with its bytes and flags; the host's file
            // interface makes it anew, under new ids and at the phone's time.
            auto entriesAfter = phone::StoredEntries(Files());
            ASSERT_EQ(entriesAfter.size(), entriesBefore.size());
            for (std::size_t i = 0; i < entriesAfter.size(); ++i) {
                entriesAfter[i].ids = entriesBefore[i].ids;
                entriesAfter[i].modified = entriesBefore[i].modified;
                EXPECT_TRUE(entriesAfter[i] == entriesBefore[i]) << platform::wide_to_utf8(entriesAfter[i].path);
            }
        } else {
            EXPECT_TRUE(PhoneState() == before);
        }
        const FileStore::Entry* file = Files().Find(u"C:\\Backup000.vbf");
        if (c.phoneHasTheFile) {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(Text(file->content), "own");
        } else {
            EXPECT_EQ(file, nullptr);
        }
    }
}

// Another item's document, or none of this item's, writes no file.
TEST_F(BackupServerItem, ADocumentThatIsNotItsOwnIsRefusedBeforeThePhoneChanges)
{
    for (const std::string& foreign : {std::string("<?xml version=\"1.0\"?><SettingsData/>"),
                                       Document("FileBackup", "<FileName>Backup000.vbf</FileName>"),
                                       Document("BackupServer", "<FileName>Backup000.vbf</FileName>", "2.0")}) {
        SCOPED_TRACE(foreign);
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        auto storage = MemoryStorage();
        WriteStream(storage, "Item", foreign);
        WriteStream(storage, "Backup000.vbf", "VBF1");
        EXPECT_EQ(Restore(Item(), storage), hr(0x841F0008));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: BackupServer 1.0: the document holds no BackupServer element of version 1.0");
        EXPECT_TRUE(PhoneState() == before);
        EXPECT_TRUE(Requests(kRestoreRequest).empty());
    }
}

TEST_F(BackupServerItem, ThePhonesStatusesBecomeTheItemsCodes)
{
    struct Case {
        BYTE request;
        BYTE status;
        HRESULT hr;
    };
    const Case cases[] = {
        {kGetRegisteredTypes, 1, Refused}, {kGetRegisteredTypes, 4, UnknownStatus}, {kGetRegisteredTypes, 7, UnknownStatus},
        {kBackupRequest, 1, Refused},      {kBackupRequest, 4, BadPath},            {kBackupRequest, 5, NoMemory},
        {kBackupRequest, 6, UnknownStatus}, {kBackupRequest, 7, FileExists},        {kBackupRequest, 8, NotWritten},
        {kBackupRequest, 9, Cancelled},    {kBackupRequest, 10, UnknownStatus},     {kBackupRequest, 14, NothingToBackUp},
        {kBackupRequest, 19, UnknownStatus}, {kBackupRequest, 20, UnknownStatus},   {kBackupRequest, 22, Busy},
        {kBackupRequest, 99, UnknownStatus},
        {kRestoreRequest, 1, Refused},     {kRestoreRequest, 4, BadPath},           {kRestoreRequest, 5, NoMemory},
        {kRestoreRequest, 6, NoFile},      {kRestoreRequest, 7, UnknownStatus},     {kRestoreRequest, 8, UnknownStatus},
        {kRestoreRequest, 9, Cancelled},   {kRestoreRequest, 10, Damaged},          {kRestoreRequest, 14, UnknownStatus},
        {kRestoreRequest, 19, NothingToRestore}, {kRestoreRequest, 20, OtherModel}, {kRestoreRequest, 22, UnknownStatus},
        {kRestoreRequest, 255, UnknownStatus},
    };
    auto stored = MemoryStorage();
    ASSERT_EQ(Backup(Item(), stored), S_OK) << TakeErrorDescription();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + " status " + std::to_string(c.status));
        ConnectPhone(phone::Profile::Demo());
        Server().ForceStatus(c.request, c.status);
        const HRESULT hr = c.request == kRestoreRequest ? Restore(Item(), stored) : Backup(Item(), MemoryStorage());
        const std::string error = TakeErrorDescription();
        EXPECT_EQ(hr, c.hr) << error;
        EXPECT_NE(error.find("Backup server"), std::string::npos) << error;
        if (c.hr == UnknownStatus) {
            EXPECT_NE(error.find("answered status " + std::to_string(c.status) + ". Request: "), std::string::npos) << error;
        } else if (c.hr != FileExists) {
            EXPECT_NE(error.find(" Response: 00,"), std::string::npos) << error;
        }
    }
}

TEST_F(BackupServerItem, APhoneSlowerThanTheTimeOutFailsTheCallAndTheStreamsOwnTimeOutHoldsAgain)
{
    Files().AddFolder(Wide(kFolder));
    Configure("<BackupRestoreTimeOut>2000</BackupRestoreTimeOut>" + Types({"Contacts"}));
    auto item = Item();
    Server().Current().answerDelayMs = 3000;
    EXPECT_EQ(Backup(item, MemoryStorage()), hr(0x8400940B)) << TakeErrorDescription();
    clock.Advance(5000);  // the late answer arrives and is dropped

    // Within the time-out the backup goes through; the registered types take longer than
    // the configured time-out, but within the stream's own.
    Server().Current().answerDelayMs = 1500;
    router->InjectFault(phone::Fault::Delayed(4000).ForResource(phone::BackupServer::kResource));
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(item, storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredName(storage), "Backup001.vbf");  // the slow backup's file is there
    // The restore is timed alike.
    Server().Current().answerDelayMs = 2500;
    EXPECT_EQ(Restore(item, storage), hr(0x8400940B)) << TakeErrorDescription();
}

TEST_F(BackupServerItem, OtherRowsAreNotServed)
{
    for (const auto& [name, version] : {std::pair{"BackupServer", "2.0"}, {"Backupserver", "1.0"}}) {
        auto item = CreateItem(CLSID_BackupServer, name, version);
        EXPECT_EQ(Backup(item, MemoryStorage()), DataItemError::NameVersionNotServed);
        EXPECT_NE(TakeErrorDescription().find(std::string("CBackupServer does not serve the data item ") + name + " " + version),
                  std::string::npos);
        EXPECT_EQ(Restore(item, MemoryStorage()), DataItemError::NameVersionNotServed);
    }
    EXPECT_TRUE(Frames().empty());
}

// A phone file-system service that reads one byte less of every file than it says it holds.
class ShortReads : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystemService {
public:
    BEGIN_COM_MAP(ShortReads)
        COM_INTERFACE_ENTRY(IPhoneFileSystemService)
    END_COM_MAP()

    HRESULT GetFileSystem(IPhoneFileSystem** fileSystem) override
    {
        CComObject<FileSystem>* made = nullptr;
        CComObject<FileSystem>::CreateInstance(&made);
        CComPtr<IPhoneFileSystem> held(made);
        HRESULT hr = real->GetFileSystem(&made->real);
        *fileSystem = held.Detach();
        return hr;
    }
    CComPtr<IPhoneFileSystemService> real;

private:
    class Data : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileData {
    public:
        BEGIN_COM_MAP(Data)
            COM_INTERFACE_ENTRY(IPhoneFileData)
        END_COM_MAP()
        HRESULT GetSize(LONG* size) override { return real->GetSize(size); }
        HRESULT GetContents(BYTE* buffer, LONG* count) override
        {
            const HRESULT hr = real->GetContents(buffer, count);
            *count = std::max<LONG>(*count - 1, 0);
            return hr;
        }
        HRESULT SetContents(const BYTE* bytes, LONG count) override { return real->SetContents(bytes, count); }
        HRESULT GetFileTime(IPhoneFileTime** time) override { return real->GetFileTime(time); }
        HRESULT CreateFileTime(IPhoneFileTime** time) override { return real->CreateFileTime(time); }
        HRESULT SetFileTime(IPhoneFileTime* time) override { return real->SetFileTime(time); }
        HRESULT GetFileHeader(IPhoneFileHeader** header) override { return real->GetFileHeader(header); }
        HRESULT CreateFileHeader(IPhoneFileHeader** header) override { return real->CreateFileHeader(header); }
        HRESULT SetFileHeader(IPhoneFileHeader* header) override { return real->SetFileHeader(header); }
        CComPtr<IPhoneFileData> real;
    };

    class FileSystem : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystem {
    public:
        BEGIN_COM_MAP(FileSystem)
            COM_INTERFACE_ENTRY(IPhoneFileSystem)
        END_COM_MAP()
        HRESULT SetFileSystemType(LONG type) override { return real->SetFileSystemType(type); }
        HRESULT GetFileSystemType(LONG* type) override { return real->GetFileSystemType(type); }
        HRESULT GetDrives(IPhoneDriveCollection** drives) override { return real->GetDrives(drives); }
        HRESULT ListEntries(BSTR path, IPhoneFileEntryCollection** entries) override { return real->ListEntries(path, entries); }
        HRESULT ReadFile(BSTR path, IPhoneFileData** data) override
        {
            CComObject<Data>* made = nullptr;
            CComObject<Data>::CreateInstance(&made);
            CComPtr<IPhoneFileData> held(made);
            const HRESULT hr = real->ReadFile(path, &made->real);
            *data = held.Detach();
            return hr;
        }
        HRESULT CreateFileData(IPhoneFileData** data) override { return real->CreateFileData(data); }
        HRESULT WriteFile(BSTR path, IPhoneFileData* data) override { return real->WriteFile(path, data); }
        HRESULT CreateDirectory(BSTR path) override { return real->CreateDirectory(path); }
        HRESULT SetAttributes(BSTR path, LONG mask) override { return real->SetAttributes(path, mask); }
        HRESULT GetChecksum(BSTR path, LONG* checksum) override { return real->GetChecksum(path, checksum); }
        HRESULT DeleteFile(BSTR path) override { return real->DeleteFile(path); }
        CComPtr<IPhoneFileSystem> real;
    };
};

TEST_F(BackupServerItem, AShortReadOfThePhonesFileIsAFailureNotASmallerBackup)
{
    CComObject<ShortReads>* shortReads = nullptr;
    CComObject<ShortReads>::CreateInstance(&shortReads);
    CComPtr<IPhoneFileSystemService> service(shortReads);
    shortReads->real = simulated.fileSystem;
    host::HostOptions options;
    options.log = log;
    options.communication = simulated.service;
    options.phoneVersion = versions;
    options.phoneFileSystem = service;
    options.configuration = productConfiguration;
    access = host::BuildSubsystemAccess(options);

    auto storage = MemoryStorage();
    const HRESULT result = Backup(Item(), storage);
    const std::string error = TakeErrorDescription();
    EXPECT_EQ(result, ShortRead) << error;
    const std::size_t size = Server().BackupFile(kDemoMask).size();
    EXPECT_NE(error.find("Only " + std::to_string(size - 1) + " of the " + std::to_string(size) + " bytes of the backup file C:\\"),
              std::string::npos)
        << error;
    EXPECT_TRUE(ElementNames(storage).empty());
}

}  // namespace
