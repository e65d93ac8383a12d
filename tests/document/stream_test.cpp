// The item streams over a real storage and the platform's DOM: the stored envelope byte for
// byte, reading it back, the raw form, the error codes with their texts, and the text aids.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "document/stream.h"
#include "platform/msxml.h"
#include "stream_support.h"

using namespace streams_test;

namespace {

// Stored envelopes are compared byte for byte, so the declaration, the CR LF after it and the one
// after the root are part of the expected format.
constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData>";
constexpr char kTail[] = "</SettingsData>\r\n";

// The stored document of a T9Dictionary 1.0 stream whose CDATA section holds `cdata` (UTF-8).
std::string T9Document(std::string_view cdata)
{
    return std::string(kHead) + "<T9Dictionary Version=\"1.0\"><![CDATA[" + std::string(cdata) + "]]></T9Dictionary>" + kTail;
}

class ItemStream : public ::testing::Test {
protected:
    // Error information belongs to the thread, so a report left by an earlier test would otherwise
    // show up in this one's TakeErrorText.
    void SetUp() override { ClearErrorInfo(); }

    // Creates the stream "T9" of item T9Dictionary 1.0 with `payload`, and closes it.
    void Backup(std::string_view payload, bool envelope = true)
    {
        CStreamEx stream(envelope);
        stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
        ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
        // An empty payload makes no Write call at all, which covers a stream that is created and
        // closed untouched.
        if (!payload.empty()) {
            ULONG written = 0;
            ASSERT_EQ(stream.Write(payload.data(), static_cast<ULONG>(payload.size()), &written), S_OK);
            ASSERT_EQ(written, payload.size());
        }
        // Closed here and not left to the destructor, because Close returns whether saving worked
        // and a destructor cannot.
        ASSERT_TRUE(stream.Close());
    }

    // The payload that Open of "T9" yields for that name and version.
    std::string Restore(const char16_t* name = u"T9Dictionary", const char16_t* version = u"1.0", bool envelope = true)
    {
        CStreamEx stream(envelope);
        stream.SetNameAndVersion(name, version);
        const HRESULT hr = stream.Open(u"T9", storage);
        EXPECT_EQ(hr, S_OK) << TakeErrorText();
        return RestOfPayload(stream);
    }

    // A stream holding `payload` as raw bytes, opened for the text aids.
    void OpenRaw(CStreamEx& stream, std::string_view payload)
    {
        // Callers pass a stream built with the envelope off; otherwise Open would try to parse
        // these bytes as XML. No name or version is needed in that form.
        StoreBytes(storage, u"Raw", payload);
        ASSERT_EQ(stream.Open(u"Raw", storage), S_OK);
    }

    CComPtr<IStorage> storage = NewStorage();
};

TEST_F(ItemStream, BackupStoresTheEnvelopeAndRestoreAddsALineFeed)
{
    Backup("abc");
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("abc"));
    EXPECT_EQ(Restore(), "abc\n");
}

TEST_F(ItemStream, PayloadsTravelAsAnsiTextInOneCdataSection)
{
    const std::string longText(1500, 'x');  // three pieces of 511 bytes
    // "ab", a zero and "cd" are 5 bytes, and the 506 y's fill the first piece of 511 exactly, so
    // TAIL begins the second piece. The zero cuts off everything up to that border, leaving
    // "abTAIL".
    const std::string zeroInFirstPiece = "ab" + std::string(1, '\0') + "cd" + std::string(511 - 5, 'y') + "TAIL";
    struct Case {
        std::string payload;
        std::string cdata;     // as stored, UTF-8
        // Reading adds a line feed to a payload without a final one: "a\nb\n" comes back as it
        // was, "abc" as "abc\n".
        std::string restored;  // what the item reads back
    } cases[] = {
        {"", "", "\n"},  // nothing written: an empty CDATA section
        {"a\nb\n", "a\nb\n", "a\nb\n"},
        {"line\r\n", "line\r\n", "line\n"},  // XML reads every line end as a line feed
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80\n"},  // Windows-1252
        {longText, longText, longText + "\n"},
        // A zero byte ends its 511-byte piece: the rest of that piece is not stored.
        {zeroInFirstPiece, "abTAIL", "abTAIL\n"},
        {std::string("\0abc", 4), "", "\n"},
    };
    for (const Case& c : cases) {
        Backup(c.payload);
        // The payload is single-byte text and the document is UTF-8, so one byte can become
        // several: 0xE9 is stored as C3 A9 and 0x80, the euro sign, as E2 82 AC.
        EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document(c.cdata)) << c.cdata;
        EXPECT_EQ(Restore(), c.restored) << c.cdata;
    }
}

TEST_F(ItemStream, CdataTerminatorInsideThePayloadSurvives)
{
    // "]]>" would end a CDATA section early, so it cannot be stored there unchanged. The test
    // fixes the round trip and leaves the stored form open.
    Backup("a]]>b\n");
    EXPECT_EQ(Restore(), "a]]>b\n");
}

TEST_F(ItemStream, WrongNameOrVersionNamesTheXPath)
{
    Backup("abc");
    struct Case {
        const char16_t* name;
        const char16_t* version;
        // Name and version both go into the path as text. An empty version looks for an attribute
        // with an empty value; it does not mean any version.
        std::string xpath;
    } cases[] = {
        {u"T9Dictionary", u"2.0", "/SettingsData/T9Dictionary [@Version=\"2.0\"]"},
        {u"Certificates", u"1.0", "/SettingsData/Certificates [@Version=\"1.0\"]"},
        {u"T9Dictionary", u"", "/SettingsData/T9Dictionary [@Version=\"\"]"},
    };
    for (const Case& c : cases) {
        CStreamEx stream;
        stream.SetNameAndVersion(c.name, c.version);
        EXPECT_EQ(stream.Open(u"T9", storage), StreamError::NoElement);
        EXPECT_EQ(TakeErrorText(), "Item stream error: No element of that name and version: " + c.xpath);
    }
}

TEST_F(ItemStream, StreamThatIsNotXmlGivesTheParsersFields)
{
    // Three ways to be no document: text without markup, a CDATA section that breaks off, and an
    // empty stream.
    for (const char* bytes : {"not xml at all", "<SettingsData><T9Dictionary Version=\"1.0\"><![CDATA[abc", ""}) {
        StoreBytes(storage, u"T9", bytes);
        // What the parser says about these bytes.
        CComPtr<IXMLDOMDocument2> document;
        // The expected text is built from a parser of the test's own, loaded with the same bytes,
        // because wording and position of the message belong to the parser.
        ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
        CComPtr<IStream> raw;
        ASSERT_EQ(storage->OpenStream(u"T9", nullptr, kRawOpen, 0, &raw), S_OK);
        VARIANT_BOOL loaded = VARIANT_TRUE;
        document->load(CComVariant(static_cast<IUnknown*>(raw.p)), &loaded);
        ASSERT_EQ(loaded, VARIANT_FALSE);
        // The raw handle is exclusive, so it has to be released before the item stream can open
        // the same name.
        raw.Release();
        CComPtr<IXMLDOMParseError> error;
        ASSERT_EQ(document->get_parseError(&error), S_OK);
        CComBSTR reason, source;
        LONG line = 0, position = 0, code = 0;
        error->get_reason(&reason);
        error->get_srcText(&source);
        error->get_line(&line);
        error->get_linepos(&position);
        error->get_errorCode(&code);
        const std::string expected = platform::format("Item stream error: Stream T9 is not well-formed XML: %s (line %d, position %d, error 0x%08X): %s",
                                                      platform::wide_to_utf8(reason.view()), line, position, static_cast<DWORD>(code),
                                                      platform::wide_to_utf8(source.view()));

        CStreamEx stream;
        stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
        EXPECT_EQ(stream.Open(u"T9", storage), StreamError::NotWellFormed) << bytes;
        EXPECT_EQ(TakeErrorText(), expected);
        // A code of zero would mean that the parser saw no error, and the comparison above would
        // then match two empty reports.
        EXPECT_NE(code, 0);
    }
}

TEST_F(ItemStream, FailureOfTheXmlLayerGivesItsHresultAndDescription)
{
    Backup("abc");
    CStreamEx stream;
    stream.SetNameAndVersion(u"T9Dictionary", u"1\"0");  // the quote ends the XPath's literal early
    // An XPath that cannot be evaluated is kept apart from one that finds nothing: this code is
    // XmlLayer, not NoElement.
    EXPECT_EQ(stream.Open(u"T9", storage), StreamError::XmlLayer);
    EXPECT_EQ(TakeErrorText(), "Item stream error: The XML layer failed with 0x80004005: Unspecified error");
}

TEST_F(ItemStream, ElementWithoutPayloadNodeReadsAsAnEmptyPayload)
{
    // The element matches but has no child to take text from. That is not an error: the payload is
    // empty and gets the usual line feed.
    StoreBytes(storage, u"T9", "<SettingsData><T9Dictionary Version=\"1.0\"/></SettingsData>");
    EXPECT_EQ(Restore(), "\n");
}

TEST_F(ItemStream, EnvelopeOffCopiesRawBytesBothWays)
{
    // The cast keeps the low eight bits, so a zero comes at every multiple of 256, the first at
    // offset 0. With the envelope on, such a zero would cut its piece short; here every byte has
    // to arrive.
    std::string binary;
    for (int i = 0; i < 1300; ++i)
        binary += static_cast<char>(i * 7);  // zeros and bytes beyond ASCII, across 512-byte pieces
    for (const std::string& payload : {std::string(), std::string("abc"), binary}) {
        Backup(payload, false);
        EXPECT_EQ(StoredBytes(storage, u"T9"), payload);
        EXPECT_EQ(Restore(u"T9Dictionary", u"1.0", false), payload);  // no line feed appended
    }
}

TEST_F(ItemStream, CloseOfAStreamReadButNotWrittenLeavesTheStorageStream)
{
    // The comment, the indentation and the short declaration differ from what Close would write,
    // so a needless rewrite would show in the final comparison.
    const std::string stored = "<?xml version=\"1.0\"?>\n<!-- kept as it is -->\n<SettingsData>\n  <T9Dictionary Version=\"1.0\"><![CDATA[abc]]></T9Dictionary>\n</SettingsData>\n";
    StoreBytes(storage, u"T9", stored);
    CStreamEx stream;
    stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
    ASSERT_EQ(stream.Open(u"T9", storage), S_OK);
    EXPECT_EQ(RestOfPayload(stream), "abc\n");
    EXPECT_TRUE(stream.Close());
    // False is the answer when nothing is attached, so closing twice is visible to the caller but
    // harmless to the stored stream.
    EXPECT_FALSE(stream.Close());  // nothing attached any more
    EXPECT_EQ(StoredBytes(storage, u"T9"), stored);
}

TEST_F(ItemStream, RewriteOfAnOpenedStreamLeavesNoOldBytesBehind)
{
    // A longer stored form than the one Close writes: nothing of it may remain after the new one.
    StoreBytes(storage, u"T9", "<SettingsData>\n  <!-- a comment that makes the old text long -->\n  <T9Dictionary Version=\"1.0\"><![CDATA[abc]]></T9Dictionary>\n</SettingsData>\n");
    {
        CStreamEx stream;
        stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
        ASSERT_EQ(stream.Open(u"T9", storage), S_OK);
        ULONG written = 0;
        // After Open the payload is "abc\n", the line feed having been added on reading, and the
        // position is at the start. Three bytes replace "abc" and the feed stays, so "xyz\n" is
        // what gets stored.
        ASSERT_EQ(stream.Write("xyz", 3, &written), S_OK);
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("xyz\n"));
    EXPECT_EQ(Restore(), "xyz\n");
}

TEST_F(ItemStream, DestructorSavesWhatWasWritten)
{
    {
        CStreamEx stream;
        stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
        ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
        ASSERT_EQ(stream.WriteLine("abc"), S_OK);
    }
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("abc\n"));
}

TEST_F(ItemStream, SecondCreateOrOpenIsRefusedAndChangesNothing)
{
    CStreamEx stream;
    stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
    ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
    ASSERT_EQ(stream.WriteString("abc"), S_OK);
    // The refusal comes before the storage is touched: no stream "Other" appears, and the text
    // already written to "T9" is still saved by Close.
    EXPECT_EQ(stream.Create(u"Other", storage), StreamError::AlreadyAttached);
    EXPECT_EQ(TakeErrorText(), "Item stream error: Stream Other: a storage is already attached");
    EXPECT_EQ(stream.Open(u"T9", storage), StreamError::AlreadyAttached);
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("abc"));
    EXPECT_EQ(StoredBytes(storage, u"Other"), "<no stream>");

    // A refused Create does not make a stream that was only read count as written.
    const std::string stored = T9Document("kept");
    StoreBytes(storage, u"T9", stored);
    // After Close the same object can be attached again.
    ASSERT_EQ(stream.Open(u"T9", storage), S_OK);
    EXPECT_EQ(stream.Create(u"T9", storage), StreamError::AlreadyAttached);
    ASSERT_TRUE(stream.Close());
    // A rewrite would store "kept\n", with the line feed added on reading, so equal bytes show
    // that the refused Create left the stream unmarked.
    EXPECT_EQ(StoredBytes(storage, u"T9"), stored);
}

TEST_F(ItemStream, NothingAttachedGivesNoStream)
{
    CStreamEx stream;
    char buffer[4] = {};
    ULONG count = 0;
    EXPECT_EQ(stream.Create(u"T9", nullptr), StreamError::NoStream);
    EXPECT_EQ(TakeErrorText(), "Item stream error: No storage, stream or buffer was given");
    EXPECT_EQ(stream.Open(u"T9", nullptr), StreamError::NoStream);
    EXPECT_EQ(stream.Read(buffer, 4, &count), StreamError::NoStream);
    EXPECT_EQ(stream.Write(buffer, 4, &count), StreamError::NoStream);
    EXPECT_EQ(stream.Seek(0, STREAM_SEEK_SET), StreamError::NoStream);
    EXPECT_EQ(stream.Commit(), StreamError::NoStream);
    CStringA line;
    EXPECT_EQ(stream.ReadLine(line), StreamError::NoStream);
    // The preset 7 shows that a failed GetSize leaves the caller's variable alone.
    ULONGLONG size = 7;
    EXPECT_FALSE(stream.GetSize(size));
    EXPECT_EQ(size, 7u);
    EXPECT_FALSE(stream.Close());

    // From here on a stream is attached, so the same code now comes from the null pointers: a
    // missing buffer or count is reported like a missing stream.
    ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
    EXPECT_EQ(stream.Read(nullptr, 4, &count), StreamError::NoStream);
    EXPECT_EQ(stream.Read(buffer, 4, nullptr), StreamError::NoStream);
    EXPECT_EQ(stream.Write(nullptr, 4, &count), StreamError::NoStream);
    EXPECT_EQ(stream.WriteHexLine(nullptr, 2), StreamError::NoStream);
    EXPECT_EQ(stream.ReadHexLine(nullptr, 2, &count), StreamError::NoStream);
    EXPECT_EQ(stream.ReadHexLine(reinterpret_cast<BYTE*>(buffer), 2, nullptr), StreamError::NoStream);
}

TEST_F(ItemStream, StorageFailuresKeepTheirOwnCodes)
{
    CStreamEx missing;
    // Open hands a storage failure back as its result, while Create throws it as CHrException.
    // Callers of Create have to be ready for both ways, since a missing storage is returned.
    EXPECT_EQ(missing.Open(u"Missing", storage), STG_E_FILENOTFOUND);  // returned
    CStreamEx badName;
    try {
        // Names in a compound file are limited to 31 characters, and this one is longer.
        badName.Create(u"a name far too long for a compound file", storage);  // thrown
        ADD_FAILURE() << "no exception";
    } catch (const Qel::CHrException& e) {
        EXPECT_EQ(e.GetHResult(), STG_E_INVALIDNAME);
    }
    EXPECT_FALSE(badName.Close());
    // The failed Create must leave the object unattached, or this one would answer
    // AlreadyAttached.
    EXPECT_EQ(badName.Create(u"T9", storage), S_OK);  // nothing was attached by the failed one
}

TEST_F(ItemStream, FailedSaveKeepsEverythingAttached)
{
    CStreamEx stream;
    // Blanks are not allowed in an XML element name, but Create does not look at the name. The
    // failure comes when Close builds the envelope.
    stream.SetNameAndVersion(u"not an element name", u"1.0");
    ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
    ASSERT_EQ(stream.WriteString("abc"), S_OK);
    EXPECT_FALSE(stream.Close());
    ULONGLONG size = 0;
    EXPECT_TRUE(stream.GetSize(size));
    // The three payload bytes are still there after the failed save, so the caller can mend the
    // cause and close again.
    EXPECT_EQ(size, 3u);
    stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("abc"));
}

TEST_F(ItemStream, PayloadOperationsPassThrough)
{
    CStreamEx stream;
    stream.SetNameAndVersion(u"T9Dictionary", u"1.0");
    ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
    ULONG count = 0;
    ASSERT_EQ(stream.Write("abcdef", 6, &count), S_OK);
    ULONGLONG position = 0, size = 0;
    // Six bytes were written, so two back from the end is 4, and the read below starts there and
    // yields "ef".
    EXPECT_EQ(stream.Seek(-2, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 4u);
    EXPECT_TRUE(stream.GetSize(size));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RestOfPayload(stream), "ef");
    // The memory stream's own code comes through unchanged, not turned into a StreamError.
    EXPECT_EQ(stream.Seek(-1, STREAM_SEEK_SET), E_FAIL);
    EXPECT_EQ(stream.Commit(), E_NOTIMPL);  // the memory stream has nothing to commit
}

TEST_F(ItemStream, WritersFormatTheirText)
{
    const BYTE bytes[] = {0x01, 0xAB};
    struct Case {
        // Shown in failure messages, as a std::function has no readable form to print.
        const char* name;
        std::function<HRESULT(CStream&)> write;
        // Each number is two upper-case digits and a comma, and a word is written high byte first:
        // 0x1234 gives "12,34,". The comma also follows the last number of a line.
        std::string payload;
    } cases[] = {
        {"WriteString", [](CStream& s) { return s.WriteString("a b"); }, "a b"},
        {"WriteLine", [](CStream& s) { return s.WriteLine("ab"); }, "ab\n"},
        {"WriteLine empty", [](CStream& s) { return s.WriteLine(""); }, "\n"},
        {"WriteHexByte", [](CStream& s) { return s.WriteHexByte(0x0A); }, "0A,"},
        {"WriteHexWord", [](CStream& s) { return s.WriteHexWord(0x1234); }, "12,34,"},
        {"WriteHexWord small", [](CStream& s) { return s.WriteHexWord(0x00FE); }, "00,FE,"},
        {"WriteHexLine", [&](CStream& s) { return s.WriteHexLine(bytes, 2); }, "01,AB,\n"},
        {"WriteHexLine none", [&](CStream& s) { return s.WriteHexLine(bytes, 0); }, "\n"},
    };
    for (const Case& c : cases) {
        // With the envelope off, reading back adds no line feed, so the text is exactly what the
        // writer produced.
        CStreamEx stream(false);
        ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
        EXPECT_EQ(c.write(stream), S_OK) << c.name;
        // The writer leaves the position behind its text; without the rewind nothing would be
        // read.
        ASSERT_EQ(stream.Seek(0, STREAM_SEEK_SET), S_OK);
        EXPECT_EQ(RestOfPayload(stream), c.payload) << c.name;
    }
}

TEST_F(ItemStream, ReadLineDropsTheLineEndAndReportsTheEnd)
{
    CStreamEx stream(false);
    OpenRaw(stream, "ab\r\ncd");
    struct Step {
        std::string text;
        bool end;
    } steps[] = {{"ab", false}, {"cd", true}, {"", true}};
    // "cd" has no line feed, so it comes back together with the end mark. Reading once more is
    // still S_OK, with an empty line and the mark set.
    for (const Step& step : steps) {
        // Stale text and an end flag preset to the opposite of the expected value show that the
        // call sets both.
        CStringA line("stale");
        bool end = !step.end;
        EXPECT_EQ(stream.ReadLine(line, &end), S_OK);
        EXPECT_EQ(line.str(), step.text);
        EXPECT_EQ(end, step.end);
    }
}

TEST_F(ItemStream, ReadLineKeepsWhatIsNotTheLastCarriageReturn)
{
    CStreamEx stream(false);
    // A single carriage return goes, the one directly before the feed: "x\r\r\n" gives "x\r", and
    // the one in front of y is kept.
    OpenRaw(stream, "x\r\r\n\ry\n\n");
    for (const char* expected : {"x\r", "\ry", ""}) {
        CStringA line;
        EXPECT_EQ(stream.ReadLine(line), S_OK);
        EXPECT_EQ(line.str(), expected);
    }
}

TEST_F(ItemStream, ReadHexLineReadsEveryThirdCharacter)
{
    struct Case {
        const char* line;
        // This limits how many bytes are stored: "0A,0B" with size 1 yields just 0x0A. It must not
        // exceed the eight bytes of the buffer below.
        ULONG size;
        // Numbers are taken at characters 0, 3, 6 and so on, two characters each. In "ff,7" the
        // piece at 3 is a lone "7" at the end of the line and counts as 0x07.
        std::vector<BYTE> bytes;
    } cases[] = {
        {"0A,0B", 2, {0x0A, 0x0B}},  // the last number needs no comma
        {"0A,0B", 1, {0x0A}},
        {"01,AB,", 8, {0x01, 0xAB}},
        {"ff,7", 4, {0xFF, 0x07}},
        {" A, B", 4, {0x0A, 0x0B}},             // leading blanks are skipped
        {"0A,   ", 4, {0x0A}},                  // nothing but blanks left: the end
        {"", 4, {}},
    };
    for (const Case& c : cases) {
        CStreamEx stream(false);
        OpenRaw(stream, std::string(c.line) + "\n");
        BYTE buffer[8] = {};
        // The preset 99 shows that the count is set even for the empty line, where it has to
        // become 0.
        ULONG count = 99;
        EXPECT_EQ(stream.ReadHexLine(buffer, c.size, &count), S_OK) << c.line;
        EXPECT_EQ(std::vector<BYTE>(buffer, buffer + count), c.bytes) << c.line;
    }
}

TEST_F(ItemStream, ReadHexLineRefusesAPieceThatIsNoNumber)
{
    // Damage is never a byte: each of these once read as the number before it (or 0).
    struct Case {
        const char* line;
        const char* piece;
        // Counted from 0 in steps of three. In "0A,,0B" the second piece starts at 3 and is ",0";
        // in "0A,ABC,0C" it is "AB", refused because a C stands where the comma belongs.
        int at;
    } cases[] = {
        {"0A,ZZ,0C", "ZZ", 3},
        {"ZZ,0C", "ZZ", 0},
        {"0A,-1,0C", "-1", 3},
        {"0A,+B", "+B", 3},
        {"0A,0B;,0C", "0B", 3},  // a number not ended by its comma
        {"0A,,0B", ",0", 3},
        {"0A,0G,0C", "0G", 3},   // a digit and then none
        {"0A,4 2,0C", "4 ", 3},
        {"0A,ABC,0C", "AB", 3},  // three digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CStreamEx stream(false);
        // The envelope is off, so the name serves just the error text checked below.
        stream.SetNameAndVersion(u"UserProfiles", u"1.0");
        OpenRaw(stream, std::string(c.line) + "\nFF,\n");
        BYTE buffer[8] = {};
        ULONG count = 99;
        EXPECT_EQ(stream.ReadHexLine(buffer, 8, &count), StreamError::NotHex);
        // Even where 0A was read before the damage, no count is given, so a caller cannot take
        // half a line for a whole one.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(TakeErrorText(), "Item stream error: Stream UserProfiles: \"" + std::string(c.piece) + "\" at character " +
                                       std::to_string(c.at) + " of a line of hexadecimal numbers is no hexadecimal number");
        // The damaged line has been used up in full, which lets a caller carry on with the next
        // one.
        EXPECT_EQ(stream.ReadHexLine(buffer, 8, &count), S_OK);  // the next line is read as ever
        EXPECT_EQ(std::vector<BYTE>(buffer, buffer + count), std::vector<BYTE>{0xFF});
    }
}

// ReadLine reads ahead in pieces of 4096 bytes; what it answers, and where the payload stream
// stands for the other calls, are those of reading one byte at a time.
TEST_F(ItemStream, ReadLineAnswersAsByteByByteAcrossItsPieces)
{
    // A plain model of the rule: split at each line feed and drop one carriage return before it. A
    // payload that ends in a feed yields one more, empty line.
    const auto lines = [](const std::string& payload) {
        std::vector<std::string> out;
        std::string line;
        for (char c : payload) {
            if (c == '\n') {
                if (line.ends_with('\r'))
                    line.pop_back();
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        out.push_back(line);  // the rest, at the end
        return out;
    };
    const std::string piece(4096, 'p');
    // Lengths lie around 4096 so that a feed, a carriage return or both fall on either side of a
    // piece border. The line of 5000 zeros has to come back whole, so a zero byte does not end a
    // line.
    const std::vector<std::string> payloads = {
        std::string(4095, 'a') + "\n" + "b\n",       // the feed last in the piece
        std::string(4096, 'a') + "\nb\n",            // the feed first in the next
        std::string(4095, 'a') + "\r\nb",            // the carriage return last, its feed next
        std::string(4094, 'a') + "\r\n\r\nc",      // a line across the boundary that is only "\r"
        piece + piece + piece + "x",                  // a last line of three pieces without a feed
        std::string(10000, 'z') + "\n",
        "one\r\ntwo\n\r\nthree\rfour\n" + std::string(5000, '\0') + "\n",
        "",
        "\n",
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload.size());
        CStreamEx stream(false);
        OpenRaw(stream, payload);
        for (const std::string& expected : lines(payload)) {
            CStringA line;
            bool end = true;
            ASSERT_EQ(stream.ReadLine(line, &end), S_OK);
            EXPECT_EQ(line.str(), expected);
        }
        // One more call after the last line has to clear the old text and keep reporting the end.
        CStringA line("stale");
        bool end = false;
        EXPECT_EQ(stream.ReadLine(line, &end), S_OK);
        EXPECT_TRUE(end);
        EXPECT_EQ(line.str(), "");
    }
}

TEST_F(ItemStream, TheOtherCallsSeeThePositionAfterTheLastLineRead)
{
    const std::string payload = "first\n" + std::string(5000, 'm') + "\nlast";
    {
        CStreamEx stream(false);
        OpenRaw(stream, payload);
        CStringA line;
        // The line takes 6 bytes, while the reading ahead may have gone on to 4096. The Read below
        // must still start at offset 6.
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        char next[3] = {};
        ULONG read = 0;
        ASSERT_EQ(stream.Read(next, 3, &read), S_OK);  // the bytes right after the line
        EXPECT_EQ(std::string(next, read), "mmm");
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        // Three of the 5000 m's went to the Read above, so 4997 are left of this line.
        EXPECT_EQ(line.GetLength(), 4997);
        ULONGLONG position = 0;
        ASSERT_EQ(stream.Seek(0, STREAM_SEEK_CUR, &position), S_OK);
        // "first" and its feed take 6 bytes, the m's and theirs 5001, so "last" starts at 5007.
        EXPECT_EQ(position, 6u + 5001u);
        ASSERT_EQ(stream.Seek(-2, STREAM_SEEK_CUR, &position), S_OK);
        // Two back from 5007 is 5005, the last m, with its feed at 5006. Lines kept from the
        // earlier read-ahead would answer "last" here.
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        EXPECT_EQ(line.str(), "m");
    }
    {
        CStreamEx stream(false);
        OpenRaw(stream, payload);
        CStringA line;
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        // The W replaces the m at offset 6, so the line keeps its length of 5000. Written where
        // the read-ahead stopped, it would land in the middle of the line.
        ASSERT_EQ(stream.WriteString("W"), S_OK);  // written where the next line starts
        ASSERT_EQ(stream.Seek(0, STREAM_SEEK_SET), S_OK);
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        ASSERT_EQ(stream.ReadLine(line), S_OK);
        EXPECT_EQ(line.str(), "W" + std::string(4999, 'm'));
    }
}

TEST_F(ItemStream, ReadHexLineReadsWhatWriteHexLineWrote)
{
    CStreamEx stream(false);
    ASSERT_EQ(stream.Create(u"T9", storage), S_OK);
    const BYTE first[] = {0x00, 0x10, 0xFF};
    ASSERT_EQ(stream.WriteHexLine(first, 3), S_OK);
    // A word and an empty line together make one line of numbers, "BE,EF,\n", so writers can be
    // combined before the line end.
    ASSERT_EQ(stream.WriteHexWord(0xBEEF), S_OK);
    ASSERT_EQ(stream.WriteLine(""), S_OK);
    ASSERT_EQ(stream.Seek(0, STREAM_SEEK_SET), S_OK);
    BYTE buffer[4] = {};
    ULONG count = 0;
    ASSERT_EQ(stream.ReadHexLine(buffer, 4, &count), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + count), (std::vector<BYTE>{0x00, 0x10, 0xFF}));
    ASSERT_EQ(stream.ReadHexLine(buffer, 4, &count), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + count), (std::vector<BYTE>{0xBE, 0xEF}));
    count = 99;
    // The end of the payload shows as a count of 0 with S_OK, the same answer as for an empty
    // line.
    EXPECT_EQ(stream.ReadHexLine(buffer, 4, &count), S_OK);  // past the end
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------------------------
// CFeature

class Feature : public ItemStream {
protected:
    CComPtr<CComObject<TestAccess>> access = TestAccess::Create();

    bool Logged(const std::string& text)
    {
        // Looks for a part of the text in any record, so other messages in the log and their order
        // do not matter.
        for (const host::LoggedRecord& record : access->Log().Records())
            if (record.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Feature, BacksUpAndRestoresUnderTheItemsNameAndVersion)
{
    {
        CFeature feature(access, u"T9Dictionary", u"1.0");
        EXPECT_TRUE(feature.GetName() == u"T9Dictionary");
        EXPECT_TRUE(feature.SetStorage(storage));
        CStreamEx stream;
        // The stream gets its name and version from the feature; SetNameAndVersion is not called
        // here, yet the stored envelope carries both.
        ASSERT_EQ(feature.CreateStream(u"T9", &stream), S_OK);
        ASSERT_EQ(stream.WriteLine("abc"), S_OK);
        ASSERT_TRUE(stream.Close());
        EXPECT_TRUE(feature.ReleaseStorage());
        // The first call gave the storage up, so there is nothing left to release.
        EXPECT_FALSE(feature.ReleaseStorage());
    }
    EXPECT_EQ(StoredBytes(storage, u"T9"), T9Document("abc\n"));

    CFeature feature(access, u"T9Dictionary", u"1.0");
    feature.SetStorage(storage);
    CStreamEx stream;
    // The stream name may also be given as narrow text.
    ASSERT_EQ(feature.OpenStream(CStringA("T9"), &stream), S_OK);
    EXPECT_EQ(RestOfPayload(stream), "abc\n");

    EXPECT_TRUE(Logged("Constructing object class CFeature"));
    EXPECT_TRUE(Logged("Constructing object class CStream"));
}

TEST_F(Feature, MissingStreamObjectOrStorageGivesNoStream)
{
    CFeature feature(access, u"T9Dictionary", u"1.0");
    EXPECT_EQ(feature.CreateStream(u"T9", nullptr), StreamError::NoStream);
    EXPECT_EQ(TakeErrorText(), "Item stream error: No storage, stream or buffer was given");
    // The error goes two ways: to the thread's error information and to the log reached through
    // the access object.
    EXPECT_TRUE(Logged("No storage, stream or buffer was given"));  // through the feature's log
    EXPECT_EQ(feature.OpenStream(u"T9", nullptr), StreamError::NoStream);

    CStreamEx stream;
    // A missing storage gives the same code as the missing stream object above.
    EXPECT_EQ(feature.CreateStream(u"T9", &stream), StreamError::NoStream);  // no storage set
    EXPECT_EQ(feature.OpenStream(u"T9", &stream), StreamError::NoStream);
    // A null storage is accepted but counts as none, so the release that follows has nothing to
    // do.
    EXPECT_TRUE(feature.SetStorage(nullptr));
    EXPECT_FALSE(feature.ReleaseStorage());

    CFeature unattached;  // no access: nothing is logged, nothing fails
    EXPECT_EQ(unattached.CreateStream(u"T9", nullptr), StreamError::NoStream);
}

TEST_F(Feature, ReleaseStorageCommitsACompoundFile)
{
    // The process id keeps test runs that happen side by side from sharing one file.
    const auto path = std::filesystem::temp_directory_path() / ("streams_feature_" + std::to_string(::getpid()) + ".kx");
    const std::u16string name = platform::utf8_to_wide(path.string());
    {
        CComPtr<IStorage> file;
        // In transacted mode changes reach the file through a commit, which makes the one in
        // ReleaseStorage visible to this test.
        ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0, &file), S_OK);
        CFeature feature(access, u"T9Dictionary", u"1.0");
        feature.SetStorage(file);
        CStreamEx stream;
        ASSERT_EQ(feature.CreateStream(u"T9", &stream), S_OK);
        ASSERT_EQ(stream.WriteString("abc"), S_OK);
        // The envelope is written on Close, so the stream has to be closed before the storage is
        // committed.
        ASSERT_TRUE(stream.Close());
        EXPECT_TRUE(feature.ReleaseStorage());
        // A transacted root drops what was not committed when it goes.
    }
    CComPtr<IStorage> reopened;
    // Opened after the block has ended, since the first storage held the file exclusively. The
    // stream can be here only if ReleaseStorage committed it.
    ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &reopened), S_OK);
    EXPECT_EQ(StoredBytes(reopened, u"T9"), T9Document("abc"));
    // Gives up the file before it is deleted.
    reopened.Release();
    std::filesystem::remove(path);
}

}  // namespace
