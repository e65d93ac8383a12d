// The file managers against the simulated phone's file server: FMAN and File2 ids to paths and
// back, the File2 CRC, and their agreement with the ISI messages' identifiers and the host's
// checksum for the same files.
#include <gtest/gtest.h>

#include "comm/stream.h"
#include "framework/fileidhelper.h"
#include "host/phone_filesystem_service.h"
#include "kxapi/link.h"
#include "phone/servers/file.h"
#include "platform/bstr.h"
#include "support/item_test.h"
#include "vorn/vornminfile2.h"
#include "vorn/vornminimalfilemanager.h"

namespace {

using phone::FileStore;

// The two services on one link, as the phonebook service holds them.
struct FileServices {
    explicit FileServices(IUnknown* kvt)
    {
        EXPECT_EQ(fman.SetIKvtConnection(kvt), 0);
        EXPECT_EQ(file2.SetIKvtConnection(kvt), 0);
    }

    std::u16string FmanPath(DWORD id)
    {
        std::unique_ptr<WCHAR16[]> path;
        EXPECT_EQ(fman.VornGetPathFromItemId(id, path), 0) << fman.GetErrorText();
        return path ? std::u16string(path.get()) : std::u16string();
    }
    std::u16string File2Path(DWORD id)
    {
        std::unique_ptr<WCHAR16[]> path;
        EXPECT_EQ(file2.VornFile2GetPathFromItemId(id, path), 0) << file2.GetErrorText();
        return path ? std::u16string(path.get()) : std::u16string();
    }

    CVornMinimalFileManager fman{nullptr};
    CVornMinFile2 file2{nullptr};
};

CComPtr<IUnknown> Kvt(IUnknown* link)
{
    CComPtr<IKvtConnection> kvt;
    EXPECT_EQ(link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
    return CComPtr<IUnknown>(kvt.p);
}

// A phone whose file store the test makes:
//   C:\A\x.jpg ("abc")   C:\B\x.jpg   C:\B\ring.mid   E:\Music\song.mp3
class StoredFiles : public test_support::ItemTest {
protected:
    StoredFiles() : ItemTest(phone::MakeBlankProfile())
    {
        store->AddFile(u"C:\\A\\x.jpg", {'a', 'b', 'c'});
        store->AddFile(u"C:\\B\\x.jpg");
        store->AddFile(u"C:\\B\\ring.mid", {1, 2, 3, 4});
        store->AddFile(u"E:\\Music\\song.mp3");
        auto files = std::make_shared<phone::Phone>();
        server = static_cast<phone::FileServer*>(&files->AddServer(std::make_unique<phone::FileServer>(store)));
        ConnectPhone(files, nullptr);
        services = std::make_unique<FileServices>(Kvt(simulated.link));
    }

    DWORD Fman(std::u16string_view path) const { return store->Find(path)->fmanId; }
    DWORD File2(std::u16string_view path) const { return store->Find(path)->file2Id; }

    std::shared_ptr<FileStore> store = std::make_shared<FileStore>();
    phone::FileServer* server = nullptr;
    std::unique_ptr<FileServices> services;
};

TEST_F(StoredFiles, AnFmanPathLeavesTheDriveOut)
{
    EXPECT_EQ(services->FmanPath(Fman(u"C:\\A\\x.jpg")), u"A\\x.jpg");
    EXPECT_EQ(services->FmanPath(Fman(u"C:\\A")), u"A");
    EXPECT_EQ(services->FmanPath(Fman(u"C:")), u"");  // a list of one id
    EXPECT_EQ(services->FmanPath(Fman(u"E:\\Music\\song.mp3")), u"Music\\song.mp3");

    std::unique_ptr<WCHAR16[]> path;
    CVornMinimalFileManager& fman = services->fman;
    EXPECT_EQ(fman.VornGetPathFromItemId(0x00012345, path), TravStatus::NoMessage);
    EXPECT_STREQ(fman.GetErrorText(),
                 "CMsgFileManager::MsgQueryFolderPath,'FMAN status(0x2)!=FMAN_OK - If the specified file does not exist';MSG=0x80042006|"
                 "CVornFileManager::VornGetPathFromItemId, Unable to query folder path for FNAM file id[74565] - 'lTravStatus != "
                 "TRAV_OK';TRAV=0x80042006|");
}

TEST_F(StoredFiles, AnFmanIdIsFoundByNameAndThenByWholePath)
{
    CVornMinimalFileManager& fman = services->fman;
    DWORD id = 0xEE;
    // Two files of the name: the one whose path it is.
    ASSERT_EQ(fman.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, u"B\\x.jpg", &id), 0) << fman.GetErrorText();
    EXPECT_EQ(id, Fman(u"C:\\B\\x.jpg"));
    ASSERT_EQ(fman.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, u"A\\x.jpg", &id), 0);
    EXPECT_EQ(id, Fman(u"C:\\A\\x.jpg"));
    // One file of the name is the answer, whatever folders the path names.
    ASSERT_EQ(fman.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, u"Z\\ring.mid", &id), 0);
    EXPECT_EQ(id, Fman(u"C:\\B\\ring.mid"));
    ASSERT_EQ(fman.VornGetItemIdFromPath(Fman(u"E:"), u"song.mp3", &id), 0);
    EXPECT_EQ(id, Fman(u"E:\\Music\\song.mp3"));

    EXPECT_EQ(fman.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, u"C\\x.jpg", &id), VornStatus::NotFound);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(fman.GetErrorCode(), VornStatus::NotFound);
    EXPECT_TRUE(std::string(fman.GetErrorText())
                    .ends_with("CVornFileManager::VornGetItemIdFromPath, Unable to find matching file[C&#005Cx.jpg]  in FNAM "
                               "folder[65537] - file does not exist in phone, 2 files found with same name;VORN=0x80041004|"));
    fman.Clear();
    EXPECT_EQ(fman.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, u"A\\song.mp3", &id), VornStatus::NotFound);
    EXPECT_EQ(fman.GetErrorCode(), VornStatus::NotFound);  // no success code left behind
    EXPECT_STREQ(fman.GetErrorText(), "CVornFileManager::VornGetItemIdFromPath, Unable to find matching file[A&#005Csong.mp3] in "
                                      "FNAM folder[65537] - file does not exist in phone;VORN=0x80041004|");

    EXPECT_EQ(fman.VornGetItemIdFromPath(0x00017777, u"x.jpg", &id), TravStatus::NoMessage);
    EXPECT_TRUE(std::string(fman.GetErrorText())
                    .ends_with("CVornFileManager::VornGetItemIdFromPath, Unable to find matching file[x.jpg] in FNAM folder[96119] - "
                               "'lTravStatus != TRAV_OK';TRAV=0x80042006|"));
    EXPECT_EQ(fman.VornGetItemIdFromPath(1, u"A\\", &id), TravStatus::InvalidKeyValue);  // no name to search
    EXPECT_EQ(fman.VornGetItemIdFromPath(1, nullptr, &id), E_POINTER);
    EXPECT_TRUE(std::string(fman.GetErrorText())
                    .ends_with("CVornFileManager::VornGetItemIdFromPath, NULL parameter passed to method parameter "
                               "'pwszFullyQualifiedPath';VORN=0x80004003|"));
}

TEST_F(StoredFiles, TheFile2CrcIsTheStoresAndLeavesNothingOpen)
{
    CVornMinFile2& file2 = services->file2;
    WORD crc = 0;
    ASSERT_EQ(file2.VornFile2GetCRC(u"C:\\A\\x.jpg", &crc), 0) << file2.GetErrorText();
    EXPECT_EQ(crc, 0xA635);
    ASSERT_EQ(file2.VornFile2GetCRC(u"C:\\B\\x.jpg", &crc), 0);
    EXPECT_EQ(crc, 0xFFFF);  // an empty file
    EXPECT_TRUE(server->OpenFiles().empty());

    for (const char16_t* path : {u"C:\\A\\none.jpg", u"C:\\A"}) {
        EXPECT_EQ(file2.VornFile2GetCRC(path, &crc), VornStatus::General);
        EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("SRV_109=0x6|VORN=0x80041001|")) << file2.GetErrorText();
    }
    EXPECT_TRUE(server->OpenFiles().empty());
}

TEST_F(StoredFiles, File2IdsAndPathsBothWays)
{
    CVornMinFile2& file2 = services->file2;
    for (const char16_t* path : {u"C:\\A\\x.jpg", u"C:\\B", u"E:\\Music\\song.mp3"}) {
        SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
        DWORD id = 0;
        ASSERT_EQ(file2.VornFile2GetItemIdFromPath(path, &id), 0) << file2.GetErrorText();
        EXPECT_EQ(id, File2(path));
        EXPECT_EQ(services->File2Path(id), path);
    }
    DWORD id = 0;
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(u"C:", &id), E_INVALIDARG);  // a drive alone is no File2 path
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(u"C:\\none", &id), VornStatus::General);
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("SRV_109=0x1|VORN=0x80041001|"));
}

// The demo phone's files: every TRAV conversion agrees with the ISI messages' identifiers and
// paths, and the File2 CRC with the host's checksum.
class DemoFiles : public test_support::ItemTest {};

TEST_F(DemoFiles, TheTravAndIsiFormsAgreeOnEveryFile)
{
    const FileStore& store = dynamic_cast<phone::FileServer&>(*router->FindServer(phone::FileServer::kResource)).Store();
    FileServices services(Kvt(simulated.link));
    Qel::Communication::CStream stream(simulated.link, u"TravFilesTest", 0x10000, nullptr, 1);
    CFileIdHelper isi(stream, nullptr);
    CComPtr<IPhoneFileSystemService> host = host::PhoneFileSystemService::Create(device.facts);
    ASSERT_TRUE(host);
    CComPtr<IPhoneFileSystem> fs;
    ASSERT_EQ(host->GetFileSystem(&fs), S_OK);

    std::size_t files = 0;
    const FileStore::Entry* firstRoot = store.Roots().front();
    for (const FileStore::Entry* entry : store.Entries()) {
        if (entry->folder)
            continue;
        ++files;
        const std::u16string path = FileStore::PathOf(*entry);
        SCOPED_TRACE(std::string(path.begin(), path.end()));

        // File2: the path of the id and the id of the path, both forms.
        DWORD file2Id = 0;
        ASSERT_EQ(services.file2.VornFile2GetItemIdFromPath(path.c_str(), &file2Id), 0) << services.file2.GetErrorText();
        EXPECT_EQ(file2Id, entry->file2Id);
        EXPECT_EQ(services.File2Path(entry->file2Id), path);
        DWORD isiId = 0;
        isi.GetFileIdFromPath(CStringW(path), isiId);
        EXPECT_EQ(isiId, file2Id);

        // FMAN: the drive is left out; the ISI form begins with a backslash instead.
        const std::u16string fmanPath = services.FmanPath(entry->fmanId);
        EXPECT_EQ(fmanPath, path.substr(path.find(u'\\') + 1));
        CStringW isiPath;
        isi.GetFilePathFromId(entry->fmanId, isiPath);
        EXPECT_EQ(std::u16string(isiPath.view()), u'\\' + fmanPath);
        const FileStore::Entry* root = FileStore::ChainOf(*entry).back();
        DWORD fmanId = 0;
        ASSERT_EQ(services.fman.VornGetItemIdFromPath(root->fmanId, fmanPath.c_str(), &fmanId), 0) << services.fman.GetErrorText();
        EXPECT_EQ(fmanId, entry->fmanId);
        if (root == firstRoot) {  // the ISI search starts from the first root alone
            isi.GetFileIdFromPath(CStringW(u'\\' + fmanPath), isiId);
            EXPECT_EQ(isiId, fmanId);
        }

        // The File2 CRC is the host's checksum.
        WORD crc = 0;
        ASSERT_EQ(services.file2.VornFile2GetCRC(path.c_str(), &crc), 0) << services.file2.GetErrorText();
        LONG checksum = 0;
        ASSERT_EQ(fs->GetChecksum(CComBSTR(path.c_str()), &checksum), S_OK);
        EXPECT_EQ(crc, checksum);
    }
    EXPECT_GE(files, 14u);
    EXPECT_TRUE(dynamic_cast<phone::FileServer&>(*router->FindServer(phone::FileServer::kResource)).OpenFiles().empty());
}

TEST_F(DemoFiles, AHeaderCarriesTheEntrysSizeTypeFlagsAndJavaHeader)
{
    const FileStore& store = dynamic_cast<phone::FileServer&>(*router->FindServer(phone::FileServer::kResource)).Store();
    FileServices services(Kvt(simulated.link));
    const FileStore::Entry& ring = *store.Find(u"C:\\Data\\Sounds\\Ring.mp3");
    CFileHeaderRecord record(ring.fmanId);
    ASSERT_EQ(services.fman.MsgGetHeader(record), 0) << services.fman.GetErrorText();
    EXPECT_EQ(std::u16string(record.GetName()), u"Ring.mp3");
    EXPECT_EQ(record.GetDateTime().GetYear(), 2023);
    EXPECT_EQ(record.GetDword1(), ring.content.size());
    EXPECT_EQ(record.GetDword2(), ring.header.fileType);
    ASSERT_TRUE(record.IsJavaHeaderValid());
    const CJavaHeader& java = record.GetJavaHeader();
    EXPECT_EQ((std::vector<int>{java.GetByte(1), java.GetByte(2), java.GetByte(3), java.GetFlag(), java.GetByte(4)}),
              (std::vector<int>{ring.header.bytes[0], ring.header.bytes[1], ring.header.bytes[2], ring.header.bytes[3] != 0,
                                ring.header.bytes[4]}));

    const FileStore::Entry& beep = *store.Find(u"C:\\Data\\Sounds\\Tones\\beep.mid");
    CFileHeaderRecord readOnly(beep.fmanId);
    ASSERT_EQ(services.fman.MsgGetHeader(readOnly), 0);
    EXPECT_TRUE(readOnly.GetFlag(1));
    EXPECT_FALSE(readOnly.GetFlag(2));
    CFileHeaderRecord hidden(store.Find(u"C:\\Data\\Sounds\\secret_tone.aac")->fmanId);
    ASSERT_EQ(services.fman.MsgGetHeader(hidden), 0);
    EXPECT_TRUE(hidden.GetFlag(2));
    EXPECT_FALSE(hidden.IsJavaHeaderValid());
    EXPECT_EQ(hidden.GetDword2(), 0u);
}

}  // namespace
