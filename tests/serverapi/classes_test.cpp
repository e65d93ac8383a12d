// The generated classes over the runtime, on the test namespace: flags, lists, versions and
// their bounds, sub-blocks taking their message's version, data blocks, bit fields, texts.
#include <functional>

#include "support/serverapi_golden.h"
#include "serverapi/nvd.h"
#include "serverapi/probe.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Probe;

// Each test builds a class of the Probe or Nvd namespace, encodes it or decodes a hand-written
// frame, and compares bytes, values or the failure's code and text. The message's version runs
// through many of them: it is set before coding, selects the layout and is handed down to the
// sub-blocks, which test it against their own bounds. Required values carry a flag that a setter
// or a decode raises, and reading or encoding them earlier fails. The last tests hold two ways of
// coding a sub-block, directly in a list and item by item, to the same bytes and errors.
TEST(Classes, AFlaggedGetterFailsNamingItselfUntilDecoded)
{
    Nvd::CCommIsaEntityNotReachableResp response;
    const Failure unset = FailureOf([&] { response.GetNotDeliveredMessageid(); });
    EXPECT_EQ(unset.code, Error::FieldNotSet);
    EXPECT_NE(unset.text.find("Qel::ServerApi::Nvd::CCommIsaEntityNotReachableResp::GetNotDeliveredMessageid:"), std::string::npos)
        << unset.text;
    // Field2 carries no flag, so it reads as 0 before any decode instead of failing.
    EXPECT_EQ(response.GetField2(), 0u);

    response.SetData(Frame(0x43, "01 F0 14 07 00 00 00 00"));
    EXPECT_EQ(response.GetNotDeliveredMessageid(), 7u);
}

TEST(Classes, ListGettersRefuseAnEmptyListAndAnIndexPastTheEnd)
{
    Nvd::CGetResp response;
    const Failure empty = FailureOf([&] { response.GetData(0); });
    EXPECT_EQ(empty.code, Error::ListEmpty);
    EXPECT_NE(empty.text.find("Qel::ServerApi::Nvd::CGetResp::GetData()"), std::string::npos) << empty.text;

    // The count 00 00 00 03 is followed by the elements 0A 0B 0C, so the last valid index is 2.
    response.SetData(Frame(0x43, "01 06 00 00 00 00 00 01 00 00 00 03 00 00 00 00 0A 0B 0C"));
    const Failure past = FailureOf([&] { response.GetData(3); });
    EXPECT_EQ(past.code, Error::IndexPastEnd);
    EXPECT_NE(past.text.find("index 3 is past the last index 2"), std::string::npos) << past.text;
}

TEST(Classes, SetIsiVersionAppliesTheStatedBoundsAndKeepsTheOldVersionOnFailure)
{
    CSbFontSettings_003_005 block;
    EXPECT_EQ(block.GetIsiVersion(), CIsiVersion(3, 7));
    // The two values lie just outside the range: 3.5 is the lowest version accepted, and 4.0 is
    // the first one above it.
    for (const CIsiVersion refused : {CIsiVersion(3, 4), CIsiVersion(4, 0)}) {
        const Failure failure = FailureOf([&] { block.SetIsiVersion(refused); });
        EXPECT_EQ(failure.code, Error::VersionOutOfRange);
        EXPECT_NE(failure.text.find("CSbFontSettings_003_005::SetIsiVersion(): ISI version"), std::string::npos) << failure.text;
        EXPECT_EQ(block.GetIsiVersion(), CIsiVersion(3, 7));
    }
    block.SetIsiVersion({3, 5});
    block.SetIsiVersion({3, 255});
    EXPECT_EQ(block.GetIsiVersion(), CIsiVersion(3, 255));
    // The cast selects the base class's SetIsiVersion in place of the block's own, which tests the
    // bounds.
    static_cast<CBaseImpl&>(block).SetIsiVersion({9, 0});  // the plain store tests nothing
    EXPECT_EQ(block.GetIsiVersion(), CIsiVersion(9, 0));
}

TEST(Classes, RequestsDoNotDecodeAndResponsesGiveBackWhatTheyDecoded)
{
    Nvd::CGetReq request(1, 2, 3, 4);
    EXPECT_EQ(CodeOf([&] { request.SetData(Frame(0x43, "01 06")); }), Error::NotSupported);

    Nvd::CSetResp response;
    const Bytes frame = Frame(0x43, "01 08 02 FF");
    response.SetData(frame);
    // On a response GetData gives back the bytes that were decoded; it does not encode the fields
    // again.
    EXPECT_EQ(*response.GetData(), frame);
}

TEST(Classes, ACopyHoldsEveryFieldListFlagAndTheRawBytes)
{
    CCatalogResp original;
    // The frame fills each kind of member: Field1 = 05, Field2 = 00 00 01 02, two values 12 34 and
    // 56 78, then one pair block with 9 and 7.
    original.SetData(Frame(0x7E, "01 31 05 00 00 01 02 00 00 02 12 34 56 78 00 00 00 01 01 04 09 07"));
    CCatalogResp copy(original);
    CCatalogResp assigned;
    // Assigned to an existing object, so that the assignment operator is tested and not the copy
    // constructor again.
    assigned = original;
    for (const CCatalogResp* other : {&copy, &assigned}) {
        EXPECT_EQ(other->GetRawData(), original.GetRawData());
        EXPECT_EQ(other->GetField1(), 5u);
        EXPECT_EQ(other->GetField2(), 0x102u);
        ASSERT_EQ(other->GetValuesCount(), 2u);
        EXPECT_EQ(other->GetValues(1), 0x5678u);
        ASSERT_EQ(other->GetSbPairCount(), 1u);
        EXPECT_EQ(other->GetSbPair(0).GetFirst(), 9u);
        EXPECT_EQ(other->GetSbPair(0).GetSecond(), 7u);
    }
}

TEST(Classes, ASubBlockTakesItsMessagesVersionWithinItsOwnBounds)
{
    CStampReq request;  // 5.0
    // Adding the block succeeds; its bounds are tested when GetData hands it the message's
    // version.
    request.AddSbStamp_000_000(CSbStamp_000_000());
    const Failure failure = FailureOf([&] { request.GetData(); });
    EXPECT_EQ(failure.code, Error::VersionOutOfRange);
    EXPECT_NE(failure.text.find("CSbStamp_000_000::SetIsiVersion()"), std::string::npos) << failure.text;

    CStampReq old;
    old.SetIsiVersion({3, 9});
    CSbStamp_000_000 stamp;
    stamp.SetYear(2009);
    stamp.SetMonth(12);
    old.AddSbStamp_000_000(stamp);
    const Bytes frame = Encoded(old);
    // The block starts with 03 01 and has length 8: 07 D9 is 2009, 0C is 12, and one byte of
    // padding follows.
    EXPECT_EQ(ToHex(frame), "00 00 10 7E 00 0E 00 00 00 60 00 01 03 01 00 08 07 D9 0C 00");

    CStampResp response;
    response.SetIsiVersion({3, 9});
    response.SetData(Frame(0x7E, "01 61 00 01 03 01 00 08 07 D9 0C 00"));
    ASSERT_EQ(response.GetSbStamp_000_000Count(), 1u);
    EXPECT_EQ(response.GetSbStamp_000_000(0).GetIsiVersion(), CIsiVersion(3, 9));
    EXPECT_EQ(response.GetSbStamp_004_000Count(), 0u);

    // The same block id is now read into the other class, because the message's version picks the
    // layout. The last byte, padding before, now holds bit fields.
    response.SetIsiVersion({5, 0});
    response.SetData(Frame(0x7E, "01 61 00 01 03 01 00 08 07 D9 0C 45"));
    ASSERT_EQ(response.GetSbStamp_004_000Count(), 1u);
    const CSbStamp_004_000& zoned = response.GetSbStamp_004_000(0);
    // 0x45 is 0 1 000101 in bits: sign 0, the presence bit 1 and an offset of 5 in the low six.
    EXPECT_EQ(zoned.GetSign(), 0u);
    EXPECT_EQ(zoned.GetInfoPresent(), 1u);
    EXPECT_EQ(zoned.GetOffset(), 5u);
}

TEST(Classes, BitFieldsPackTheFirstIntoTheTopBitsAndCutWiderValues)
{
    CSbStamp_004_000 stamp;
    stamp.SetYear(2009);
    stamp.SetMonth(12);
    stamp.SetSign(1);
    // Setting the first bit field is not enough, since the others that share its byte have flags
    // of their own.
    EXPECT_EQ(CodeOf([&] { stamp.GetData(); }), Error::FieldNotSet);
    stamp.SetInfoPresent(1);
    stamp.SetOffset(8);
    // 1 << 7 is 0x80, 1 << 6 is 0x40, and with the offset 8 the byte is 0xC8.
    EXPECT_EQ(ToHex(Encoded(stamp)), "03 01 00 08 07 D9 0C C8");
    // 64 needs a seventh bit. The low six bits of it are 0, so the offset is written as 0 and the
    // neighbouring bits stay intact: 0xC0.
    stamp.SetOffset(64);
    EXPECT_EQ(ToHex(Encoded(stamp)), "03 01 00 08 07 D9 0C C0");
    // A whole-byte field is not cut as bit fields are: 256 is one more than it can hold and raises
    // an error.
    stamp.SetMonth(256);
    EXPECT_EQ(CodeOf([&] { stamp.GetData(); }), Error::ValueTooLarge);
}

TEST(Classes, AnUnknownOrOutOfVersionSubBlockEndsTheDecoding)
{
    CStampResp response;  // 5.0: only the layout from 4.0 is read
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(0x7E, "01 61 00 01 03 02 00 08 07 D9 0C 00")); }), Error::UnexpectedSubBlock);
    CCatalogResp catalog;
    // The count announces one block and its id is 0x55. The decode stops there and does not skip
    // the block by its length.
    const Failure failure = FailureOf([&] { catalog.SetData(Frame(0x7E, "01 31 00 00 00 00 00 00 00 00 00 00 00 01 55 04 00 00")); });
    EXPECT_EQ(failure.code, Error::UnexpectedSubBlock);
    EXPECT_NE(failure.text.find("CCatalogResp::SetData(): sub-block id 0x55"), std::string::npos) << failure.text;
    catalog.SetIsiVersion({3, 4});
    EXPECT_EQ(CodeOf([&] { catalog.SetData(Frame(0x7E, "01 31 00 00 00 00 00 00 00 00 00 00 00 01 02 04 01 00")); }),
              Error::UnexpectedSubBlock);
}

// A sub-block of a message's list is read straight from its bytes where its layout allows;
// it takes and refuses what the same block read stand-alone, item by item, does.
TEST(Classes, ABlockOfAListIsReadAsTheBlockAloneIs)
{
    struct Case {
        const char* what;
        const char* block;  // the last of the catalog's blocks, ending with the frame
        Decode alone;
        HRESULT code;
    };
    // The nine block needs 2 bytes of header and 1 + 2 + 4 of fields, 9 in all, padded to 0x0C. A
    // length of 8 is thus short of the fields, and 0x10 is more than the 12 bytes present. In the
    // last row a text block of length 5 needs no padding, because the frame ends with it.
    const Case cases[] = {
        {"fields", "09 0C 01 00 02 00 00 00 03 00 00 00", IntoBlock<CSbNine>(), S_OK},
        {"padding not zero", "09 0C 01 00 02 00 00 00 03 00 00 01", IntoBlock<CSbNine>(), Error::SubBlockEnd},
        {"length short of the fields", "09 08 01 00 02 00 00 00 03 00 00 00", IntoBlock<CSbNine>(), Error::SubBlockEnd},
        {"length past the frame", "09 10 01 00 02 00 00 00 03 00 00 00", IntoBlock<CSbNine>(), Error::SubBlockTooLong},
        {"fields past the frame", "09 06 01 00 02 00", IntoBlock<CSbNine>(), Error::ReadPastEnd},
        {"text", "10 08 02 41 00 00 00 00", IntoBlock<CSbText>(), S_OK},
        {"text past the frame", "10 08 09 41 00 00 00 00", IntoBlock<CSbText>(), Error::ReadPastEnd},
        {"alignment cut by the frame's end", "10 05 02 41 00", IntoBlock<CSbText>(), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Failure alone = FailureOf([&] { c.alone(Hex(c.block)); });
        EXPECT_EQ(alone.code, c.code) << alone.text;
        CCatalogResp catalog;
        const Failure listed = FailureOf([&] { catalog.SetData(Frame(0x7E, std::string("01 31 00 00 00 00 00 00 00 00 00 00 00 01 ") + c.block)); });
        EXPECT_EQ(listed.code, alone.code) << listed.text;
        // The texts must agree too, so a change to one way of reading must keep the message of the
        // other.
        EXPECT_EQ(listed.text, alone.text);
    }
    CCatalogResp catalog;
    catalog.SetData(Frame(0x7E, "01 31 00 00 00 00 00 00 00 00 00 00 00 02 09 0C 01 00 02 00 00 00 03 00 00 00 10 08 02 41 00 00 00 00"));
    ASSERT_EQ(catalog.GetSbNineCount(), 1u);
    EXPECT_EQ(catalog.GetSbNine(0).GetSecond(), 2u);
    EXPECT_EQ(catalog.GetSbNine(0).GetThird(), 3u);
    ASSERT_EQ(catalog.GetSbTextCount(), 1u);
    EXPECT_EQ(catalog.GetSbText(0).GetName(), u"A");
}

TEST(Classes, AContainerCountsItsListsTogetherAndSortsBlocksByIdWhenRead)
{
    CSbGroup group;
    CSbText text;
    text.SetName(u"A");
    group.AddSbText(text);
    CSbPair pair;
    pair.SetFirst(2);
    group.AddSbPair(pair);
    const Bytes bytes = Encoded(group);
    // The pair comes first although the text was added first: lists are written in a fixed order,
    // not in the order of the calls. The count 2 covers both lists, and 4 + 4 + 8 bytes make the
    // length 0x10. Second was not set and is written as 7.
    EXPECT_EQ(ToHex(bytes), "20 10 00 02 01 04 02 07 10 08 02 41 00 00 00 00");

    CSbGroup read;
    // Here the text stands before the pair, and each still reaches its own list. EE lies beyond
    // the length 0x10 and is not consumed.
    EXPECT_EQ(read.Decode(Hex("20 10 00 02 10 08 02 41 00 00 00 00 01 04 02 07 EE")), 16u);
    ASSERT_EQ(read.GetSbTextCount(), 1u);
    EXPECT_EQ(read.GetSbText(0).GetName(), u"A");
    EXPECT_EQ(read.GetSbPair(0).GetFirst(), 2u);
}

TEST(Classes, ADataBlockIsWrittenWhereItStandsAtTheVersionsOfItsPlace)
{
    CSearchReq request;  // 28.1
    request.SetField1(1);
    // The second argument is the number of Field5 elements that must follow. With one added the
    // request fails; with two it encodes.
    CCriteria_014_000 criteria(0, 2);
    criteria.AddField5(0x41);
    request.SetCriteria_014_000(criteria);
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::CountMismatch);
    criteria.AddField5(0x00);
    request.SetCriteria_014_000(criteria);
    EXPECT_EQ(ToHex(Encoded(request)), "00 00 10 7E 00 0A 00 00 00 40 01 00 00 02 41 00");

    // The version alone switches the layout, so the block set for the newer one no longer counts.
    request.SetIsiVersion({13, 2});  // the other layout, whose block is not set
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::FieldNotSet);
    CCriteria_000_000 old;
    old.SetField1(3);
    old.AddField2(1);
    request.SetCriteria_000_000(old);
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::CountMismatch);

    CSearchResp response;
    response.SetData(Frame(0x7E, "01 41 00 00 05 03 0A 0B 0C FF"));
    EXPECT_EQ(response.GetCriteria_014_000().GetField4(), 3u);
    EXPECT_EQ(response.GetCriteria_014_000().GetField5(2), 0x0Cu);
    EXPECT_EQ(CodeOf([&] { response.GetCriteria_000_000(); }), Error::FieldNotSet);
}

TEST(Classes, TextsRoundTripInTheirFormsAndCharacterTypes)
{
    CTextReq request;
    request.SetCode(u"123");
    request.SetName(u"C:");
    request.SetLabel(u"\u20AC!");
    const Bytes frame = Encoded(request);
    // The code packs two digits into a byte and fills up with F: 12 3F FF. The name's count 3 is
    // two UTF-16 units and the zero. The label is UTF-8, E2 82 AC for the euro sign, and ends with
    // a zero.
    EXPECT_EQ(ToHex(frame), "00 00 10 7E 00 13 00 00 00 50 12 3F FF 03 00 43 00 3A 00 00 E2 82 AC 21 00");

    CTextResp response;
    Bytes reply = frame;
    // Byte 9 is the message id, after the eight bytes of header and one more. Changing 0x50 to
    // 0x51 turns the request into its reply.
    reply[9] = 0x51;
    response.SetData(reply);
    // The filling is not removed when read, so the code does not come back as it was set.
    EXPECT_EQ(response.GetCode(), u"123FFF");
    EXPECT_EQ(response.GetName(), u"C:");
    EXPECT_EQ(response.GetLabel(), u"\u20AC!");
}

TEST(Classes, AnItemTheRuntimeCannotCodeStopsBothWays)
{
    CSbOpaque block;
    const Failure encoding = FailureOf([&] { block.GetData(); });
    EXPECT_EQ(encoding.code, Error::EncodeUnsupported);
    EXPECT_NE(encoding.text.find("Unknown item type"), std::string::npos) << encoding.text;
    EXPECT_EQ(CodeOf([&] { block.Decode(Hex("7F 04 01 00")); }), Error::DecodeUnsupported);
}

TEST(Classes, ADecodedCountAbove65535IsRefused)
{
    CWideCountResp response;
    // The frame is far too short for so many elements, yet the error is CountTooLarge: the count
    // is refused before its elements are read.
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(0x7E, "01 71 00 00 01 00 00 01")); }), Error::CountTooLarge);
}

}  // namespace

namespace {

// Sub-blocks whose size their values tell are written at once; they must write what the
// item-by-item way writes and raise what it raises, naming the block.
TEST(Classes, SubBlocksWrittenAtOnceGiveTheBytesAndErrorsOfTheItemByItemWay)
{
    // The message's own fields are set here, so that a failure below comes from the block that add
    // puts in.
    auto catalogWith = [](const std::function<void(CCatalogReq&)>& add) {
        CCatalogReq catalog;
        catalog.SetField1(5);
        catalog.SetField2(0x01020304);
        add(catalog);
        return catalog;
    };
    CCatalogReq catalog = catalogWith([](CCatalogReq& c) {
        CSbPair pair;
        pair.SetFirst(0x11);
        c.AddSbPair(pair);
        CSbNine nine;
        nine.SetFirst(1);
        nine.SetSecond(0x0203);
        nine.SetThird(0x04050607);
        c.AddSbNine(nine);
        CSbText text;
        text.SetName(u"Ab");
        c.AddSbText(text);
    });
    ExpectGoldenFrames({{Encoded(catalog), "00 00 10 7E 00 28 00 00 00 31 05 01 02 03 04 00 00 00 00 00 00 03 "
                                           "01 04 11 07 09 0C 01 02 03 04 05 06 07 00 00 00 10 08 03 41 62 00 00 00"}});

    struct Case {
        const char* name;
        std::function<void(CCatalogReq&)> add;
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {"an unset flagged field", [](CCatalogReq& c) { c.AddSbPair(CSbPair()); }, Error::FieldNotSet, "Probe::CSbPair::Encode()"},
        {"a value too large for its field",
         [](CCatalogReq& c) {
             CSbNine nine;
             nine.SetFirst(1);
             // 0x10000 is one more than the 16 bits of Second can hold.
             nine.SetSecond(0x10000);
             c.AddSbNine(nine);
         },
         Error::ValueTooLarge, "Probe::CSbNine::Encode() Field: Second"},
        {"a character beyond 8 bits",
         [](CCatalogReq& c) {
             CSbText text;
             // U+0100 is the first character that does not fit one byte.
             text.SetName(u"A\u0100");
             c.AddSbText(text);
         },
         Error::CharacterTooLarge, ""},
        {"a text too long for its count",
         [](CCatalogReq& c) {
             CSbText text;
             // 300 characters and the zero make 301, but the count in front of the text is a
             // single byte and ends at 255.
             text.SetName(std::u16string(300, u'x'));
             c.AddSbText(text);
         },
         Error::DeferredTooLarge, "Probe::CSbText::Encode()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCatalogReq failing = catalogWith(c.add);
        const Failure failure = FailureOf([&] { failing.GetData(); });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
    }
}

}  // namespace
