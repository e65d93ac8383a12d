// The simulated phone's file store and file server, byte by byte: what the server answers to
// each request of both file-system generations, and how its ISI version steers where the
// name search reads the name.
#include <gtest/gtest.h>

#include <stdexcept>

#include "phone/servers/file.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

// A request to the file server with transaction id 0x05: message id, then `body`.
Frame FileRequest(BYTE messageId, Bytes body)
{
    Frame frame = IsiRequest(FileServer::kResource, 0x05, messageId);
    frame.insert(frame.end(), body.begin(), body.end());
    WriteLength(frame);
    return frame;
}

// What the server's reply holds from the transaction id on (the router completes the rest).
Bytes AfterHeader(const std::vector<Frame>& replies)
{
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty())
        return {};
    const Frame& reply = replies.front();
    EXPECT_TRUE(IsWholeFrame(reply));
    EXPECT_EQ(reply[offset::kResource], FileServer::kResource);
    return Bytes(reply.begin() + offset::kTransactionId, reply.end());
}

// The search request as the file-identifier helper builds it, from byte 9 on: the fixed
// bytes, then `criteria`.
Frame SearchRequest(Bytes criteria)
{
    Bytes body = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x0B, 0x01, 0x00, 0x00, 0x00, 0x00};
    body.insert(body.end(), criteria.begin(), criteria.end());
    return FileRequest(FileServer::kSearchForMatchingFiles, body);
}

Bytes Units(std::u16string_view text)
{
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c >> 8));
        bytes.push_back(static_cast<BYTE>(c));
    }
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// C: (FMAN 0x00010001, File2 0x10000001), C:\Images (2), C:\Images\x.jpg (3), C:\Sounds (4),
// C:\Sounds\x.jpg (5), C:\Sounds\ring.mid (6).
class PhoneFileServer : public ::testing::Test {
protected:
    PhoneFileServer()
    {
        store.AddFile(u"C:\\Images\\x.jpg", {0x01, 0x02});
        store.AddFile(u"C:\\Sounds\\x.jpg");
        store.AddFile(u"C:\\Sounds\\ring.mid");
    }

    FileServer server;
    FileStore& store = server.Store();
};

TEST_F(PhoneFileServer, TheStoreGivesEachEntryAnIdentifierOfEachGeneration)
{
    const FileStore::Entry* file = store.Find(u"C:\\Images\\x.jpg");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fmanId, 0x00010003u);
    EXPECT_EQ(file->file2Id, 0x10000003u);
    EXPECT_EQ(file->content, (Bytes{0x01, 0x02}));
    EXPECT_EQ(store.FindFman(FileStore::kFmanRootId), store.Find(u"C:"));
    EXPECT_EQ(store.FindFile2(0x10000006), store.Find(u"C:\\Sounds\\ring.mid"));
    EXPECT_EQ(FileStore::PathOf(*store.FindFman(0x00010005)), u"C:\\Sounds\\x.jpg");

    // Replacing a file keeps its identifiers.
    EXPECT_EQ(&store.AddFile(u"C:\\Images\\x.jpg", {0x09}), file);
    EXPECT_EQ(file->content, Bytes{0x09});
    EXPECT_EQ(file->fmanId, 0x00010003u);

    const FileStore::Entry& chosen = store.AddFile(u"D:\\a\\b", {}, {0x0FFFFFFF, 0xF0000000});
    EXPECT_EQ(chosen.fmanId, 0x0FFFFFFFu);
    EXPECT_EQ(chosen.file2Id, 0xF0000000u);
    EXPECT_EQ(store.Find(u"D:")->fmanId, 0x00010007u);  // the folders made on the way take free ones
    EXPECT_EQ(store.Find(u"D:\\a")->fmanId, 0x00010008u);
}

TEST_F(PhoneFileServer, TheStoreRefusesWhatItCannotHoldAndStaysAsItWas)
{
    const std::u16string tooLong(FileStore::kMaxNameUnits + 1, u'n');
    struct Case {
        const char* name;
        std::u16string path;
        FileIds ids;
    };
    const Case cases[] = {
        {"an empty path", u"", {}},
        {"an empty name", u"C:\\\\a", {}},
        {"a trailing backslash", u"C:\\a\\", {}},
        {"a name too long", u"C:\\" + tooLong, {}},
        {"a path through a file", u"C:\\Images\\x.jpg\\y", {}},
        {"a file where a folder stands", u"C:\\Images", {}},
        {"an FMAN identifier taken", u"E:\\new\\file", {0x00010003, 0}},
        {"an FMAN identifier of File2", u"E:\\new\\file", {0x10000000, 0}},
        {"a File2 identifier taken", u"E:\\new\\file", {0, 0x10000003}},
        {"a File2 identifier of FMAN", u"E:\\new\\file", {0, 0x0FFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(store.AddFile(c.path, {}, c.ids), std::invalid_argument);
        EXPECT_EQ(store.Find(u"E:"), nullptr);
    }
    EXPECT_THROW(store.AddFolder(u"C:\\Images\\x.jpg"), std::invalid_argument);
    EXPECT_EQ(store.Find(u"C:\\Images\\x.jpg")->content, (Bytes{0x01, 0x02}));
    EXPECT_EQ(store.AddFile(u"F:\\probe").fmanId, 0x00010008u);  // no identifier was used up
}

TEST_F(PhoneFileServer, FmanRequestsAreAnsweredFromTheStore)
{
    struct Case {
        const char* name;
        Frame request;
        Bytes reply;  // from the transaction id on
    };
    const Case cases[] = {
        {"the name of a file, aligned",
         FileRequest(FileServer::kNameGet, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03}),
         Concat({{0x05, 0x4F, 0x01, 0x05}, Units(u"x.jpg"), {0x00, 0x00}})},
        {"the folder path of a file, from the root, joined by slashes",
         FileRequest(FileServer::kQueryFolderPathString, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03}),
         Concat({{0x05, 0x4D, 0x01, 0x00, 0x00, 0x09}, Units(u"C:/Images")})},
        {"the folder path of a root is empty",
         FileRequest(FileServer::kQueryFolderPathString, {0x00, 0x00, 0x00, 0x01, 0x00, 0x01}),
         {0x05, 0x4D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"the folder chain of a file, the file first",
         FileRequest(FileServer::kQueryFolderPath, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03}),
         {0x05, 0x39, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01}},
        {"an unknown identifier",
         FileRequest(FileServer::kNameGet, {0x00, 0x00, 0x00, 0x01, 0x00, 0x09}),
         {0x05, 0x4F, fman::kNotFound, 0x00}},
        {"a File2 identifier is no FMAN identifier",
         FileRequest(FileServer::kQueryFolderPath, {0x00, 0x00, 0x10, 0x00, 0x00, 0x03}),
         {0x05, 0x39, fman::kNotFound, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a request without its identifier",
         FileRequest(FileServer::kQueryFolderPathString, {0x00, 0x00, 0x00, 0x01}),
         {0x05, 0x4D, fman::kBadRequest, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AfterHeader(server.Handle(c.request)), c.reply);
    }
}

TEST_F(PhoneFileServer, TheFileHeaderHoldsTheNameAndTheTimeInItsFixedPart)
{
    store.AddFile(u"C:\\Images\\x.jpg").modified = {2009, 12, 31, 23, 59, 58};
    const Bytes reply = AfterHeader(server.Handle(FileRequest(FileServer::kReadHeader, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03})));
    ASSERT_EQ(reply.size(), 8u + 232u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), (Bytes{0x05, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE8}));
    Bytes name = Units(u"x.jpg");
    name.resize(200, 0);
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 208), name);
    EXPECT_EQ(Bytes(reply.begin() + 208, reply.begin() + 215), (Bytes{0x07, 0xD9, 12, 31, 23, 59, 58}));
    EXPECT_EQ(Bytes(reply.begin() + 215, reply.end()), Bytes(25, 0));
}

TEST_F(PhoneFileServer, File2RequestsAreAnsweredFromTheStore)
{
    struct Case {
        const char* name;
        Frame request;
        Bytes reply;
    };
    const Bytes path = Units(u"C:\\Images\\x.jpg");
    const Case cases[] = {
        {"the identifier of a path",
         FileRequest(FileServer::kFixedIdCreate, Concat({{0x00, 0x10}, path, {0x00, 0x00}})),
         {0x05, 0x83, file2::kOk, 0x00, 0x10, 0x00, 0x00, 0x03}},
        {"a path the store does not hold",
         FileRequest(FileServer::kFixedIdCreate, Concat({{0x00, 0x04}, Units(u"C:\\y"), {0x00, 0x00}})),
         {0x05, 0x83, file2::kNotFound, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a path longer than the request",
         FileRequest(FileServer::kFixedIdCreate, Concat({{0x00, 0x11}, path, {0x00, 0x00}})),
         {0x05, 0x83, file2::kBadRequest, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"the path of an identifier, counted without a terminator, aligned",
         FileRequest(FileServer::kFileNamePathGet, {0x00, 0x00, 0x10, 0x00, 0x00, 0x03}),
         Concat({{0x05, 0x85, file2::kOk, 0x00, 0x00, 0x0F}, path})},
        {"an FMAN identifier is no File2 identifier",
         FileRequest(FileServer::kFileNamePathGet, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03}),
         {0x05, 0x85, file2::kNotFound, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a request without its identifier",
         FileRequest(FileServer::kFileNamePathGet, {0x00, 0x00, 0x10}),
         {0x05, 0x85, file2::kBadRequest, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AfterHeader(server.Handle(c.request)), c.reply);
    }
}

TEST_F(PhoneFileServer, TheServersVersionTellsWhereTheSearchedNameStands)
{
    // From 14.0: a count byte, then the name with its zero unit. Below: the name from byte
    // 23, zero units up to 99 units in all.
    const Frame counted = SearchRequest(Concat({{0x07}, Units(u"x.jpg"), {0x00, 0x00}}));
    Bytes fixedName = Units(u"x.jpg");
    fixedName.resize(2 * 99, 0);
    const Frame fixed = SearchRequest(fixedName);
    const Bytes twoMatches = {0x05, 0x31, fman::kOk, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x05};
    const Bytes noMatch = {0x05, 0x31, fman::kOk, 0x00, 0x00, 0x00, 0x00, 0x00};

    EXPECT_EQ(server.Version(), (IsiVersion{28, 1}));
    EXPECT_EQ(AfterHeader(server.Handle(counted)), twoMatches);
    EXPECT_EQ(AfterHeader(server.Handle(fixed)), noMatch);

    server.SetVersion({13, 255});
    EXPECT_EQ(AfterHeader(server.Handle(fixed)), twoMatches);
    EXPECT_EQ(AfterHeader(server.Handle(counted)), noMatch);

    server.SetVersion({14, 0});
    EXPECT_EQ(AfterHeader(server.Handle(counted)), twoMatches);
}

TEST_F(PhoneFileServer, TheSearchCoversTheFolderGivenAndWhatLiesBelowIt)
{
    struct Case {
        const char* name;
        Frame request;
        Bytes reply;
    };
    const Bytes ring = Concat({{0x0A}, Units(u"ring.mid"), {0x00, 0x00}});
    auto inFolder = [&](BYTE folder) {
        Frame request = SearchRequest(ring);
        request[15] = folder;
        return request;
    };
    const Case cases[] = {
        {"from the root", inFolder(0x01), {0x05, 0x31, fman::kOk, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x06}},
        {"another folder", inFolder(0x02), {0x05, 0x31, fman::kOk, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a file is no folder", inFolder(0x03), {0x05, 0x31, fman::kNotFound, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a name without its zero unit", SearchRequest(Concat({{0x0A}, Units(u"ring.mid")})),
         {0x05, 0x31, fman::kOk, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x06}},
        {"a request cut before the name", FileRequest(FileServer::kSearchForMatchingFiles, {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01}),
         {0x05, 0x31, fman::kBadRequest, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AfterHeader(server.Handle(c.request)), c.reply);
    }
}

TEST_F(PhoneFileServer, ARequestTheServerDoesNotKnowGetsTheCommonReply)
{
    const Bytes reply = AfterHeader(server.Handle(FileRequest(0x20, {0x00, 0x00})));
    EXPECT_EQ(reply, (Bytes{0x05, kCommonMessage, common::kServiceNotIdentified, 0x20, 0x00, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace phone
