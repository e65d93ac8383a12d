// The simulated phone's file server, byte by byte, for what the TRAV file managers ask: File2
// open, CRC and close, the path of an identifier, the full file header, and the search with
// its 200-byte name field.
#include <gtest/gtest.h>

#include "support/files_phone.h"
#include "phone/servers/file.h"

namespace phone {
namespace {

using files_test::Concat;
using files_test::Hex;
using files_test::U32;
using files_test::Units;
using Bytes = std::vector<BYTE>;

Frame FileRequest(BYTE messageId, const Bytes& body)
{
    Frame frame = IsiRequest(FileServer::kResource, 0x05, messageId);
    frame.insert(frame.end(), body.begin(), body.end());
    WriteLength(frame);
    return frame;
}

// The reply from the transaction id on.
Bytes Answer(FileServer& server, const Frame& request)
{
    const std::vector<Frame> replies = server.Handle(request);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : Bytes(replies.front().begin() + offset::kTransactionId, replies.front().end());
}

Frame Open(std::u16string_view path)
{
    return FileRequest(FileServer::kFileOpen,
                       Concat({{0x00, 0x01, 0x00, static_cast<BYTE>(2 * (path.size() + 1))}, Units(path), {0x00, 0x00}}));
}

class TravFileServer : public ::testing::Test {
protected:
    TravFileServer()
    {
        FileStore::Entry& file = store.AddFile(u"C:\\Images\\x.jpg", {'a', 'b', 'c'});
        file.modified = {2009, 12, 31, 23, 59, 58};
        file.flags = {.readOnly = true, .archive = true};
        file.header = {true, 0x0A0B0C0D, {1, 2, 3, 4, 5, 6, 7, 8}};
    }

    FileServer server;
    FileStore& store = server.Store();
};

TEST_F(TravFileServer, AFileIsOpenedItsCrcAskedAndClosed)
{
    EXPECT_EQ(Answer(server, Open(u"C:\\Images\\x.jpg")), Hex("05 73 00 00 00 00 00 01"));
    EXPECT_EQ(server.OpenFiles().size(), 1u);
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileCrc, Hex("00 00 00 00 00 01"))), Hex("05 67 00 00 A6 35 00 00"));
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileClose, Hex("00 00 00 00 00 01"))), Hex("05 75 00 00"));
    EXPECT_TRUE(server.OpenFiles().empty());
    // Closed, the handle is no descriptor any more.
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileCrc, Hex("00 00 00 00 00 01"))), Hex("05 67 02 00 00 00 00 00"));
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileClose, Hex("00 00 00 00 00 01"))), Hex("05 75 02 00"));
    // Each open its own handle, letter case of the path as the drives have it.
    EXPECT_EQ(Answer(server, Open(u"c:\\images\\X.JPG")), Hex("05 73 00 00 00 00 00 02"));

    EXPECT_EQ(Answer(server, Open(u"C:\\Images\\y.jpg")), Hex("05 73 06 00 00 00 00 00"));
    EXPECT_EQ(Answer(server, Open(u"C:\\Images")), Hex("05 73 06 00 00 00 00 00"));  // a folder is no file
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileOpen, Hex("00 01 00 20 00 43"))), Hex("05 73 02 00 00 00 00 00"));
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileCrc, Hex("00 00 00"))), Hex("05 67 02 00 00 00 00 00"));
    EXPECT_EQ(server.OpenFiles().size(), 1u);

    // A file removed while open has no CRC.
    ASSERT_TRUE(store.Remove(u"C:\\Images\\x.jpg"));
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileCrc, Hex("00 00 00 00 00 02")))[2], file2::kBadRequest);
}

TEST_F(TravFileServer, AFileHeaderHoldsItsSizeTypeFlagsAndJavaHeader)
{
    const DWORD id = store.Find(u"C:\\Images\\x.jpg")->fmanId;
    const Bytes reply = Answer(server, FileRequest(FileServer::kReadHeader, Concat({{0x00, 0x00}, U32(id)})));
    ASSERT_EQ(reply.size(), 8u + 232u + 16u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), Hex("05 15 01 00 00 00 00 F8"));
    Bytes name = Units(u"x.jpg");
    name.resize(200, 0);
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 208), name);
    EXPECT_EQ(Bytes(reply.begin() + 208, reply.end()),
              Hex("07 D9 0C 1F 17 3B 3A 00 00 00 00 03 00 00 00 00 0A 0B 0C 0D 00 00 00 00 01 00 00 01 00 00 00 00 "
                  "00 00 00 10 00 00 00 04 01 02 03 04 05 06 07 08"));
}

TEST_F(TravFileServer, ThePathOfAnIdentifierIsCountedWithoutATerminator)
{
    const DWORD id = store.Find(u"C:\\Images\\x.jpg")->file2Id;
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileNamePathGet, Concat({{0x00, 0x00}, U32(id)}))),
              Concat({Hex("05 85 00 00 00 0F"), Units(u"C:\\Images\\x.jpg")}));
    const DWORD root = store.Find(u"C:")->file2Id;
    EXPECT_EQ(Answer(server, FileRequest(FileServer::kFileNamePathGet, Concat({{0x00, 0x00}, U32(root)}))),
              Concat({Hex("05 85 00 00 00 02"), Units(u"C:"), Hex("00 00")}));  // aligned
}

TEST_F(TravFileServer, TheTravSearchIsReadFromItsNameFieldWhateverTheVersion)
{
    Bytes field = Units(u"x.jpg");
    field.resize(200, 0);
    const Frame search = FileRequest(FileServer::kSearchForMatchingFiles,
                                     Concat({Hex("00 00 00 01 00 01 01 00 01 00 00 00 00 00"), field}));
    ASSERT_EQ(search.size(), 224u);
    const Bytes found = Concat({Hex("05 31 01 00 00 00 00 01"), U32(store.Find(u"C:\\Images\\x.jpg")->fmanId)});
    EXPECT_EQ(Answer(server, search), found);
    server.SetVersion({13, 2});
    EXPECT_EQ(Answer(server, search), found);
}

}  // namespace
}  // namespace phone
