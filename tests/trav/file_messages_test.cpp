// The file server's message classes: golden frames of the requests, decoding of the replies,
// the two search-criteria layouts and the versions that choose between them.
#include <functional>

#include "serverapi/errors.h"
#include "serverapi/file.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::File;

TEST(FileMessages, RequestsEncodeToTheirGoldenFrames)
{
    CQueryFolderPathStringReq folderPath(0x102);
    EXPECT_EQ(ToHex(Encoded(folderPath)), "00 00 10 6D 00 0A 00 00 00 4C 00 00 00 00 01 02");

    CNameGetReq name(0x00010003);
    EXPECT_EQ(ToHex(Encoded(name)), "00 00 10 6D 00 0A 00 00 00 4E 00 00 00 01 00 03");

    // Five units with the zero, then two bytes of alignment; the length field is 0x0012.
    C2FimFixedIdCreateReq fixedId(u"C:\\a");
    EXPECT_EQ(ToHex(Encoded(fixedId)), "00 00 10 6D 00 12 00 00 00 82 00 05 00 43 00 3A 00 5C 00 61 00 00 00 00");

    C2FimFileNamePathGetReq pathGet(0x10000003);
    EXPECT_EQ(ToHex(Encoded(pathGet)), "00 00 10 6D 00 0A 00 00 00 84 00 00 10 00 00 03");

    CReadHeaderReq header;
    EXPECT_EQ(ToHex(Encoded(header)), "00 00 10 6D 00 0A 00 00 00 14 00 00 00 00 00 01");
    header.SetField2(0x00010003);
    EXPECT_EQ(ToHex(Encoded(header)), "00 00 10 6D 00 0A 00 00 00 14 00 00 00 01 00 03");

    CQueryFolderPathReq chain;
    EXPECT_EQ(ToHex(Encoded(chain)), "00 00 10 6D 00 0A 00 00 00 38 00 00 00 00 00 01");

    CCommIsiVersionGetReq version;
    EXPECT_EQ(ToHex(Encoded(version)), "00 00 10 6D 00 06 00 00 00 F0 12 00");
}

TEST(FileMessages, RequestsWithoutTheirMandatoryFieldDoNotEncode)
{
    C2FimFixedIdCreateReq fixedId;
    EXPECT_EQ(CodeOf([&] { fixedId.GetData(); }), Error::FieldNotSet);
    C2FimFileNamePathGetReq pathGet;
    EXPECT_EQ(CodeOf([&] { pathGet.GetData(); }), Error::FieldNotSet);
    CSearchForMatchingFilesReq search;
    search.SetField2(1);
    search.SetSearchCriteria_014_000(CSearchCriteria_014_000(0, 0, 0, 0));
    EXPECT_EQ(CodeOf([&] { search.GetData(); }), Error::FieldNotSet);  // Field4 is not set
}

// The search as a name search by the UserProfiles item fills it: 0x00010001, 1, 0, 1, and
// criteria 0, 0, 0 with the name "ab" in UCS-2 with its zero unit.
CSearchCriteria_014_000 NameCriteria()
{
    CSearchCriteria_014_000 criteria(0, 0, 0, 6);
    for (BYTE b : {0x00, 0x61, 0x00, 0x62, 0x00, 0x00})
        criteria.AddField5(b);
    return criteria;
}

CSearchForMatchingFilesReq NameSearch()
{
    CSearchForMatchingFilesReq search;
    search.SetField1(0x00010001);
    search.SetField2(1);
    search.SetField3(0);
    search.SetField4(1);
    return search;
}

TEST(FileMessages, TheSearchSendsTheCriteriaOfItsVersion)
{
    CSearchForMatchingFilesReq counted = NameSearch();
    counted.SetSearchCriteria_014_000(NameCriteria());
    EXPECT_EQ(ToHex(Encoded(counted)),
              "00 00 10 6D 00 18 00 00 00 30 00 00 00 01 00 01 01 00 01 00 00 00 00 06 00 61 00 62 00 00");

    CSearchForMatchingFilesReq fixed = NameSearch();
    fixed.SetIsiVersion({13, 2});
    CSearchCriteria_000_000 old;
    old.SetField1(0);
    old.SetField2(0);
    old.SetField3(0);
    for (BYTE b : {0x00, 0x61, 0x00, 0x62})
        old.AddField4(b);
    fixed.SetSearchCriteria_000_000(old);
    fixed.SetSearchCriteria_014_000(NameCriteria());  // not sent below 14.0
    EXPECT_EQ(ToHex(Encoded(fixed)), "00 00 10 6D 00 16 00 00 00 30 00 00 00 01 00 01 01 00 01 00 00 00 00 00 00 61 00 62");

    // Below 14.0 the old criteria are needed even when the new ones are set, and the other way.
    CSearchForMatchingFilesReq without = NameSearch();
    without.SetIsiVersion({13, 2});
    without.SetSearchCriteria_014_000(NameCriteria());
    EXPECT_EQ(CodeOf([&] { without.GetData(); }), Error::FieldNotSet);
    without.SetIsiVersion({14, 0});
    EXPECT_EQ(ToHex(Encoded(without)).substr(0, 17), "00 00 10 6D 00 18");
}

TEST(FileMessages, TheCriteriaTakeOnlyTheVersionsOfTheirLayout)
{
    EXPECT_EQ(CSearchCriteria_000_000().GetIsiVersion(), (CIsiVersion{13, 2}));
    EXPECT_EQ(CSearchCriteria_014_000().GetIsiVersion(), (CIsiVersion{28, 1}));
    struct Case {
        CIsiVersion version;
        bool oldTakes;
    };
    for (const Case& c : {Case{{0, 0}, true}, Case{{13, 255}, true}, Case{{14, 0}, false}, Case{{28, 1}, false}}) {
        SCOPED_TRACE(c.version.GetMajor() * 1000 + c.version.GetMinor());
        CSearchCriteria_000_000 old;
        CSearchCriteria_014_000 counted;
        const Failure oldFailure = FailureOf([&] { old.SetIsiVersion(c.version); });
        const Failure countedFailure = FailureOf([&] { counted.SetIsiVersion(c.version); });
        EXPECT_EQ(oldFailure.code, c.oldTakes ? S_OK : Error::VersionOutOfRange);
        EXPECT_EQ(countedFailure.code, c.oldTakes ? Error::VersionOutOfRange : S_OK);
    }
}

TEST(FileMessages, CriteriaListsMustHoldWhatTheirCountSays)
{
    CSearchCriteria_014_000 counted = NameCriteria();
    EXPECT_EQ(Encoded(counted).size(), 10u);
    CSearchCriteria_014_000 short_(0, 0, 0, 6);
    for (int i = 0; i < 5; ++i)
        short_.AddField5(0);
    EXPECT_EQ(CodeOf([&] { short_.GetData(); }), Error::CountMismatch);

    CSearchCriteria_000_000 old;
    old.SetField1(1);
    old.SetField2(2);
    old.SetField3(3);
    for (BYTE b : {4, 5, 6, 7})
        old.AddField4(b);
    EXPECT_EQ(ToHex(Encoded(old)), "01 02 03 00 04 05 06 07");
    old.AddField4(8);
    EXPECT_EQ(CodeOf([&] { old.GetData(); }), Error::CountMismatch);

    CSearchCriteria_014_000 decoded;
    EXPECT_EQ(decoded.Decode(Hex("00 00 00 04 00 61 00 62 FF")), 8u);
    EXPECT_EQ(decoded.GetField4(), 4u);
    EXPECT_EQ(decoded.GetField5Count(), 4u);
}

TEST(FileMessages, RepliesDecodeTheirFields)
{
    CNameGetResp name;  // count 3: 12 + 6 bytes and two of alignment
    name.SetData(Hex("00 10 00 6D 00 0E 16 00 05 4F 01 03 00 61 00 62 00 63 00 00"));
    EXPECT_EQ(name.GetField1(), 1u);
    ASSERT_EQ(name.GetNameCount(), 3u);
    EXPECT_EQ(name.GetName(2), u'c');

    CQueryFolderPathStringResp folder;  // count 3: 14 + 6 bytes, aligned as it stands
    folder.SetData(Hex("00 10 00 6D 00 0E 16 00 05 4D 01 00 00 03 00 61 00 2F 00 62"));
    ASSERT_EQ(folder.GetPathStringCount(), 3u);
    EXPECT_EQ(folder.GetPathString(1), u'/');

    C2FimFileNamePathGetResp path;  // count 4, the second unit zero: one character, all four consumed
    path.SetData(Hex("00 10 00 6D 00 12 16 00 05 85 00 00 00 04 00 43 00 00 00 44 00 45 00 00"));
    EXPECT_EQ(path.GetFilename(), u"C");

    C2FimFixedIdCreateResp fixedId;
    fixedId.SetData(Hex("00 10 00 6D 00 0A 16 00 05 83 00 00 10 00 00 03"));
    EXPECT_EQ(fixedId.GetFimId(), 0x10000003u);

    CCommIsiVersionGetResp version;
    version.SetData(Hex("00 10 00 6D 00 0A 16 00 05 F0 13 0E 00 00 00 00"));
    EXPECT_EQ(version.GetIsiVersionZzz(), 14u);
    EXPECT_EQ(version.GetIsiVersionYyy(), 0u);

    CSearchForMatchingFilesResp search;  // the count is of identifiers; only as many bytes are listed
    search.SetData(Hex("00 10 00 6D 00 12 16 00 05 31 01 00 00 00 00 02 00 01 00 03 00 01 00 05"));
    EXPECT_EQ(search.GetField1(), 1u);
    EXPECT_EQ(search.GetDataCount(), 2u);
    EXPECT_EQ(ToHex(*search.GetData()).substr(48), "00 01 00 03 00 01 00 05");
}

TEST(FileMessages, MalformedRepliesFailTheirDecoding)
{
    struct Case {
        const char* name;
        std::function<void()> decode;
        HRESULT code;
    };
    const Case cases[] = {
        {"a list count above 65535",
         [] { CReadHeaderResp().SetData(Hex("00 10 00 6D 00 0A 16 00 05 15 01 00 00 01 00 00")); }, Error::CountTooLarge},
        {"a list longer than the frame",
         [] { CQueryFolderPathResp().SetData(Hex("00 10 00 6D 00 0B 16 00 05 39 01 00 00 00 00 02 AA")); }, Error::ReadPastEnd},
        {"a name cut short", [] { CNameGetResp().SetData(Hex("00 10 00 6D 00 08 16 00 05 4F 01 03 00 61")); }, Error::ReadPastEnd},
        {"an identifier cut short", [] { C2FimFixedIdCreateResp().SetData(Hex("00 10 00 6D 00 08 16 00 05 83 00 00 10 00")); },
         Error::ReadPastEnd},
        {"another resource", [] { CNameGetResp().SetData(Hex("00 10 00 43 00 06 16 00 05 4F 01 00")); }, Error::WrongResource},
        {"another message", [] { CNameGetResp().SetData(Hex("00 10 00 6D 00 06 16 00 05 4D 01 00")); }, Error::WrongMessageId},
        {"a lying length field", [] { CNameGetResp().SetData(Hex("00 10 00 6D 00 07 16 00 05 4F 01 00")); }, Error::WrongLength},
        {"the server does not know the request",
         [] { CNameGetResp().SetData(Hex("00 10 00 6D 00 0A 16 00 05 F0 01 4E 00 00 00 00")); }, Error::ServiceNotIdentified},
        {"the entity is not reachable",
         [] { C2FimFileNamePathGetResp().SetData(Hex("00 10 00 6D 00 0A 16 00 05 F0 14 84 00 00 00 00")); }, Error::EntityNotReachable},
        {"the request needs authentication",
         [] { CCommIsiVersionGetResp().SetData(Hex("00 10 00 6D 00 06 16 00 05 F0 17 12")); }, Error::ServiceNotAuthenticated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOf(c.decode), c.code);
    }
}

TEST(FileMessages, AFlaggedReplyFieldIsUnsetUntilDecoded)
{
    C2FimFileNamePathGetResp path;
    const Failure failure = FailureOf([&] { path.GetFilename(); });
    EXPECT_EQ(failure.code, Error::FieldNotSet);
    CNameGetResp name;
    EXPECT_EQ(CodeOf([&] { name.GetName(0); }), Error::ListEmpty);
    EXPECT_EQ(CodeOf([] { CNameGetReq(1).SetData(Hex("00 10 00 6D 00 06 16 00 05 4F 01 00")); }), Error::NotSupported);
}

}  // namespace
