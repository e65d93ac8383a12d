// The phone backup server's classes: golden frames, the registered types, the backup answer
// with its meta-information taken by length, the string sub-blocks, the version windows and
// every prefix of every golden reply refused.
#include "serverapi/backupsrv.h"
#include "serverapi/errors.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Backupsrv;

// Golden byte strings are compared with what the request and block classes encode, and fed to the
// reply classes to see what they decode or refuse. Frame puts the message header before a reply's
// body, and the three reply constants serve both the decoding tests and the prefix test at the
// end. A sub-block carries its own length, which covers header, values and zero padding up to a
// multiple of four. Refusals are compared by error code, and in places by the text that names the
// class.
constexpr std::string_view kPathA = "08 00 00 0C 00 02 00 41 00 00 00 00";
// Meta-information whose bytes after Field1 have no known form.
constexpr std::string_view kMetaInfo = "02 00 00 10 00 00 00 07 DE AD BE EF 01 02 03 04";

// The body holds Field1 = 0 and a count of one block. The block's length 0x10 is 4 bytes of
// header, 4 + 4 + 2 of fields and 2 of padding.
const Bytes kRegisteredTypes = Frame(kResource, "01 03 00 01, 01 00 00 10 00 00 00 01 00 00 00 2A 00 03 00 00");
// The count 02 covers both blocks, although they are of different kinds. The first has length
// 0x10: 4 bytes of header, 4 of Field1 and 8 that are skipped.
const Bytes kBackupAnswer = Frame(kResource, "01 05 00 02, " + std::string(kMetaInfo) + ", " + std::string(kPathA));
const Bytes kRestoreAnswer = Frame(kResource, "01 09 00 00 12 34");

// For "A" this encodes to kPathA: the count 2 takes in the terminating zero, and 4 + 2 + 2 * 2 =
// 10 bytes are padded to the length 0x0C.
CPathSb_001_000 Path(std::u16string_view text)
{
    CPathSb_001_000 path;
    path.SetField1(text);
    return path;
}

// Both request classes offer the same setters, and their golden frames differ in one byte, the
// message id: 04 for the backup and 08 for the restore.
template <class Request>
Request TypeFive()
{
    Request request;
    request.SetField1(5);
    request.AddPathSb_001_000(Path(u"A"));
    return request;
}

TEST(Backupsrv, RequestsAndBlocksEncodeToTheirGoldenFrames)
{
    CGetRegisteredTypesReq registered;
    auto backup = TypeFive<CBackupReq>();
    auto restore = TypeFive<CRestoreReq>();
    CPathSb_001_000 path = Path(u"A");
    CPhonemodelSb_001_000 model;
    // This text is written in single bytes, unlike the path's 16-bit units: count 5 for four
    // characters and the zero, then one byte of padding.
    model.SetField1(u"RM-1");
    CTypeInfoSb_001_000 type;
    type.SetField1(1);
    type.SetField2(2);
    type.SetField3(3);
    CRegisterInfoSb_001_000 info;
    info.SetField1(1);
    info.SetField2(0x2A);
    info.SetField3(3);
    // The header's length counts the bytes after itself. The backup frame has 32 bytes, the length
    // ends at the sixth, and 32 - 6 = 26 = 0x1A.
    ExpectGoldenFrames({
        {Encoded(registered), "00 00 10 BA 00 06 00 00, 00, 02, 00 00"},
        {Encoded(backup), "00 00 10 BA 00 1A 00 00, 00, 04, 00 00, 00 00 00 05, 00 00 00, 01, 08 00 00 0C 00 02 00 41 00 00 00 00"},
        {Encoded(restore), "00 00 10 BA 00 1A 00 00, 00, 08, 00 00, 00 00 00 05, 00 00 00, 01, 08 00 00 0C 00 02 00 41 00 00 00 00"},
        {Encoded(path), kPathA},
        {Encoded(model), "0B 00 00 0C 00 05 52 4D 2D 31 00 00"},
        {Encoded(type), "03 00 00 0C 00 01 00 02 00 00 00 03"},
        {Encoded(info), "01 00 00 10 00 00 00 01 00 00 00 2A 00 03 00 00"},
    });
}

TEST(Backupsrv, ClassesTakeTheServersVersionsAndTheirBounds)
{
    EXPECT_EQ(CBackupReq().GetIsiVersion(), CIsiVersion(2, 0));
    EXPECT_EQ(CPathSb_001_000().GetIsiVersion(), CIsiVersion(2, 0));
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 31));

    CRestoreResp restore;
    EXPECT_EQ(CodeOf([&] { restore.SetIsiVersion({0, 9}); }), Error::VersionOutOfRange);
    // The lower bound 1.0 is itself accepted, while 0.9 just below it is not.
    EXPECT_EQ(CodeOf([&] { restore.SetIsiVersion({1, 0}); }), S_OK);
    EXPECT_EQ(CodeOf([] { CBackupMetaInfoSb_001_000().SetIsiVersion({0, 9}); }), Error::VersionOutOfRange);
    // This request has no such lower bound and takes even 0.0.
    CGetRegisteredTypesReq request;
    EXPECT_EQ(CodeOf([&] { request.SetIsiVersion({0, 0}); }), S_OK);

    // A request below 1.0 fails where its path block takes that version.
    auto backup = TypeFive<CBackupReq>();
    backup.SetIsiVersion({0, 9});
    const Failure failure = FailureOf([&] { backup.GetData(); });
    EXPECT_EQ(failure.code, Error::VersionOutOfRange);
    EXPECT_NE(failure.text.find("CPathSb_001_000::SetIsiVersion()"), std::string::npos) << failure.text;
}

TEST(Backupsrv, TheRegisteredTypesReplyReadsItsBlocks)
{
    CGetRegisteredTypesResp response;
    response.SetData(kRegisteredTypes);
    EXPECT_EQ(response.GetField1(), 0u);
    ASSERT_EQ(response.GetRegisterInfoSb_001_000Count(), 1u);
    EXPECT_EQ(response.GetRegisterInfoSb_001_000(0).GetField1(), 1u);
    EXPECT_EQ(response.GetRegisterInfoSb_001_000(0).GetField2(), 0x2Au);
    EXPECT_EQ(response.GetRegisterInfoSb_001_000(0).GetField3(), 3u);
    EXPECT_EQ(CodeOf([&] { response.GetRegisterInfoSb_001_000(1); }), Error::IndexPastEnd);

    // A second SetData replaces the decoded list: the block from the first frame is gone, and the
    // error changes from IndexPastEnd to ListEmpty.
    response.SetData(Frame(kResource, "01 03 01 00"));
    EXPECT_EQ(response.GetField1(), 1u);
    EXPECT_EQ(CodeOf([&] { response.GetRegisterInfoSb_001_000(0); }), Error::ListEmpty);
}

// The phone writes the file before it answers: an answer with meta-information must not
// fail the backup, so the block is taken by its length, Field1 read and the rest skipped.
TEST(Backupsrv, TheBackupReplyTakesMetaInformationByItsLength)
{
    CBackupResp response;
    response.SetData(kBackupAnswer);
    ASSERT_EQ(response.GetBackupMetaInfoSb_001_000Count(), 1u);
    EXPECT_EQ(response.GetBackupMetaInfoSb_001_000(0).GetField1(), 7u);
    ASSERT_EQ(response.GetPathSb_001_000Count(), 1u);
    EXPECT_EQ(response.GetPathSb_001_000(0).GetField1(), u"A");

    CBackupMetaInfoSb_001_000 meta;
    // Decode returns the bytes it used. The block's length is 16, so the extra 08, where a next
    // block would start, is left alone.
    EXPECT_EQ(meta.Decode(Hex(std::string(kMetaInfo) + " 08")), 16u);
    EXPECT_EQ(meta.GetField1(), 7u);
}

TEST(Backupsrv, MetaInformationCannotBeWritten)
{
    auto restore = TypeFive<CRestoreReq>();
    CBackupMetaInfoSb_001_000 meta;
    // Field1 is set so that the failure comes from the part of the block with no known form, not
    // from an unset field.
    meta.SetField1(7);
    restore.AddBackupMetaInfoSb_001_000(meta);
    const Failure inRequest = FailureOf([&] { restore.GetData(); });
    EXPECT_EQ(inRequest.code, Error::EncodeUnsupported);
    EXPECT_NE(inRequest.text.find("Unknown item type"), std::string::npos) << inRequest.text;
    EXPECT_EQ(CodeOf([&] { meta.GetData(); }), Error::EncodeUnsupported);
}

TEST(Backupsrv, StringBlocksReadTheirUnitsAndStopAtTheFirstZero)
{
    CPathSb_001_000 path;
    // The count 4 takes in A, 0, B, 0, yet the text ends at the first zero. All units still count
    // towards the length: 4 + 2 + 8 bytes and 2 of padding make 0x10.
    path.Decode(Hex("08 00 00 10 00 04 00 41 00 00 00 42 00 00 00 00"));
    EXPECT_EQ(path.GetField1(), u"A");
    CPhonemodelSb_001_000 model;
    model.Decode(Hex("0B 00 00 0C 00 05 52 4D 00 31 00 00"));
    EXPECT_EQ(model.GetField1(), u"RM");
    EXPECT_EQ(CodeOf([&] { CPathSb_001_000().GetField1(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { CPathSb_001_000().GetData(); }), Error::FieldNotSet);
}

TEST(Backupsrv, TheRestoreReplyDecodesItsFourteenBytes)
{
    CRestoreResp response;
    response.SetData(kRestoreAnswer);
    // The six bytes given to Frame follow a header of eight.
    EXPECT_EQ(kRestoreAnswer.size(), 14u);
    EXPECT_EQ(response.GetField1(), 0u);
    EXPECT_EQ(response.GetField2(), 0x1234u);
}

TEST(Backupsrv, BadRepliesAreRefused)
{
    const auto backup = Into<CBackupResp>();
    const auto registered = Into<CGetRegisteredTypesResp>();
    // Needs its own function because the version must be set before SetData: the version decides
    // which blocks the reply accepts.
    const auto atVersion256 = [](const Bytes& bytes) {
        CBackupResp response;
        response.SetIsiVersion({256, 0});
        response.SetData(bytes);
    };
    // Each row breaks one rule. A meta-information length of 4 covers just the header, so Field1
    // does not fit; a length of 0x40 = 64 goes beyond the frame; a path count of 9 asks for 18
    // bytes where 6 follow.
    ExpectRefusals({
        {"a type block in a backup answer", backup, Frame(kResource, "01 05 00 01, 03 00 00 0C 00 01 00 02 00 00 00 03"), Error::UnexpectedSubBlock},
        {"a path block in the registered types", registered, Frame(kResource, "01 03 00 01, " + std::string(kPathA)), Error::UnexpectedSubBlock},
        {"a path block at version 256.0", atVersion256, Frame(kResource, "01 05 00 01, " + std::string(kPathA)), Error::UnexpectedSubBlock},
        {"meta-information shorter than its Field1", backup, Frame(kResource, "01 05 00 01, 02 00 00 04 00 00 00 07"), Error::SubBlockEnd},
        {"meta-information beyond the frame", backup, Frame(kResource, "01 05 00 01, 02 00 00 40 00 00 00 07"), Error::SubBlockTooLong},
        {"a path count beyond its block", backup, Frame(kResource, "01 05 00 01, 08 00 00 0C 00 09 00 41 00 00 00 00"), Error::ReadPastEnd},
        {"non-zero path padding", backup, Frame(kResource, "01 05 00 01, 08 00 00 0C 00 02 00 41 00 00 00 01"), Error::SubBlockEnd},
        {"service not identified", backup, Frame(kResource, "01 F0 01 04 00 00 00 00"), Error::ServiceNotIdentified},
        {"another server's frame", Into<CRestoreResp>(), Frame(0x66, "01 09 00 00 12 34"), Error::WrongResource},
        {"a restore answer to a backup", backup, kRestoreAnswer, Error::WrongMessageId},
    });
}

TEST(Backupsrv, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    // Cut to 13 bytes, for example, the restore answer has lost the low byte of Field2 and must be
    // refused, not read as a shorter number.
    ExpectEveryPrefixRefused({{Into<CGetRegisteredTypesResp>(), kRegisteredTypes},
                              {Into<CBackupResp>(), kBackupAnswer},
                              {Into<CRestoreResp>(), kRestoreAnswer}},
                             true);
    ExpectEveryPrefixRefused({{IntoBlock<CBackupMetaInfoSb_001_000>(), Hex(kMetaInfo)},
                              {IntoBlock<CPathSb_001_000>(), Hex(kPathA)},
                              {IntoBlock<CPhonemodelSb_001_000>(), Hex("0B 00 00 0C 00 05 52 4D 2D 31 00 00")}},
                             false);
}

}  // namespace
