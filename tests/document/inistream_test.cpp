/*
 * Exercises CINIStream, which holds sections and entries as lines of text inside an item envelope,
 * on storages kept in memory. Tests either build a stream through the fixture's Backup, which
 * creates, edits and closes it, or store a hand-made document and open that. Edits live in the
 * object and reach the storage when it is closed or destroyed, so stored text is compared after
 * that point. The text is read back through a plain CStreamEx, which sees lines rather than parsed
 * entries. Expected texts are written out whole, so line order, spacing and empty lines count as
 * results too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "document/inistream.h"
#include "stream_support.h"

using namespace streams_test;

namespace {

// The stored document of item Presence 1.0 whose payload node is `content` (markup).
std::string PresenceDocument(std::string_view content)
{
    // The content goes in unescaped, so each test picks the node kind itself: a CDATA section, a
    // plain text node with character references, or extra nodes beside the payload.
    return "<SettingsData><Presence Version=\"1.0\">" + std::string(content) + "</Presence></SettingsData>";
}

class IniStream : public ::testing::Test {
protected:
    // A new INI stream "Ini", edited and closed; the payload text it stored.
    std::string Backup(const std::function<void(CINIStream&)>& edit)
    {
        {
            // The block ends this object before StoredPayload opens the same storage stream. Name
            // and version become the element and its Version attribute when Close writes the
            // envelope.
            CINIStream ini;
            ini.SetNameAndVersion(u"Presence", u"1.0");
            EXPECT_EQ(ini.Create(u"Ini", storage), S_OK);
            edit(ini);
            EXPECT_TRUE(ini.Close());
        }
        return StoredPayload();
    }

    // The payload now in the envelope of "Ini".
    std::string StoredPayload()
    {
        // Opening adds a line feed to a payload that does not end in one, which is why an empty
        // payload is expected as "\n" and not as "".
        CStreamEx stream;
        stream.SetNameAndVersion(u"Presence", u"1.0");
        EXPECT_EQ(stream.Open(u"Ini", storage), S_OK) << TakeErrorText();
        return RestOfPayload(stream);
    }

    // Opens the stream `name` holding the payload node `content`.
    void Open(CINIStream& ini, std::string_view content, const char16_t* name = u"Ini")
    {
        StoreBytes(storage, name, PresenceDocument(content));
        ini.SetNameAndVersion(u"Presence", u"1.0");
        // A failed assertion leaves this helper but not the calling test, whose later expectations
        // then run on an unattached stream.
        ASSERT_EQ(ini.Open(name, storage), S_OK) << TakeErrorText();
    }

    std::string Value(CINIStream& ini, const char* section, const char* key)
    {
        // GetValue leaves the string alone when the key is not found, so the preset text tells a
        // missing entry from one whose value is empty.
        CStringA value("<missing>");
        ini.GetValue(section, key, &value);
        return value.str();
    }

    // The fixture object is new for each test, so nothing stored leaks between tests. Inside one
    // test, repeated Backup calls replace the same stream "Ini".
    CComPtr<IStorage> storage = NewStorage();
};

TEST_F(IniStream, NewStreamStoresSectionAndEntryLines)
{
    EXPECT_EQ(Backup([](CINIStream& ini) { ini.SetIntValue("Data", "Count", 3); }), "[Data]\nCount = 3\n");
    // Count is set after [Other] exists, yet its line lands in [Data]: an entry goes to the end of
    // its own section, not of the text. An empty value is written as the bare key, without " = ".
    EXPECT_EQ(Backup([](CINIStream& ini) {
                  ini.SetValue("Data", "Name", "abc");
                  ini.SetValue("[Other]", "Empty", "");  // brackets given: the same section line
                  ini.SetIntValue("Data", "Count", -12);
                  ini.SetValue("Data", "Name", "x y");  // replaced in place
              }),
              "[Data]\nName = x y\nCount = -12\n[Other]\nEmpty\n");
    EXPECT_EQ(Backup([](CINIStream&) {}), "\n");  // nothing set: an empty payload
}

TEST_F(IniStream, KeysMatchWholeNamesInEitherOrder)
{
    struct Case {
        const char* first;
        const char* firstValue;
        const char* second;
        const char* secondValue;
        std::string text;
    } cases[] = {
        {"Index1", "7", "Index10", "5", "[S]\nIndex1 = 7\nIndex10 = 5\n"},
        // Index1 is not found at the start of Index10: each key keeps its own entry.
        {"Index10", "5", "Index1", "7", "[S]\nIndex10 = 5\nIndex1 = 7\n"},
    };
    for (const Case& c : cases) {
        // The lookups run twice: here on the lines still being edited, and below on the same text
        // parsed again after Open.
        const std::string text = Backup([&](CINIStream& ini) {
            ini.SetValue("S", c.first, c.firstValue);
            ini.SetValue("S", c.second, c.secondValue);
            EXPECT_EQ(Value(ini, "S", "Index1"), "7");
            EXPECT_EQ(Value(ini, "S", "Index10"), "5");
        });
        EXPECT_EQ(text, c.text);

        CINIStream ini;
        Open(ini, "<![CDATA[" + c.text + "]]>");
        EXPECT_EQ(Value(ini, "S", "Index1"), "7") << c.text;
        EXPECT_EQ(Value(ini, "S", "Index10"), "5") << c.text;
        // "Index" begins both keys but equals neither, so it has to stay unfound.
        EXPECT_EQ(Value(ini, "S", "Index"), "<missing>") << c.text;
    }
}

TEST_F(IniStream, ValuesAreTheRestOfTheLineAfterBlanksAndEqualSigns)
{
    CINIStream ini;
    // The second bracket after CDATA opens the section line "[V]". After a key, blanks and equal
    // signs are skipped in any mix, so "C = = 3" gives "3", while blanks at the end stay: "two
    // words " has length 10.
    Open(ini, "<![CDATA[[V]\nA=1\nB   =   two words \nC = = 3\nD\nE =\nF==\tx\nG:5\n]]>");
    struct Case {
        const char* key;
        std::string value;
        int length;
    } cases[] = {
        {"A", "1", 1},      {"B", "two words ", 10}, {"C", "3", 1},  {"D", "", 0}, {"E", "", 0},
        {"F", "\tx", 2},  // only blanks and "=" are skipped
        {"G", "<missing>", 0},  // "G:5" is not the key G
    };
    for (const Case& c : cases) {
        CStringA value("<missing>");
        // The return value is the length, 0 for an empty entry as well as a missing one; the text
        // check on the next line separates the two.
        EXPECT_EQ(ini.GetValue("V", c.key, &value), c.length) << c.key;
        EXPECT_EQ(value.str(), c.value) << c.key;
    }
    EXPECT_EQ(ini.GetValue("V", "A", nullptr), 0);
}

TEST_F(IniStream, IntValuesReadAsDecimalOrTheDefault)
{
    CINIStream ini;
    Open(ini, "<![CDATA[[N]\nPlain = 42\nSigned = -7\nTail = 12abc\nText = abc\nEmpty\nHuge = 99999999999\nSpace = +  5\n]]>");
    struct Case {
        const char* key;
        // The default 99 stands for a missing key or an empty value. Text that is present but has
        // no leading number reads as 0, as does "+  5", where blanks part the sign from its digit;
        // a number too large stops at INT_MAX.
        int value;
    } cases[] = {
        {"Plain", 42}, {"Signed", -7}, {"Tail", 12}, {"Text", 0}, {"Empty", 99}, {"Missing", 99}, {"Huge", INT_MAX},
        {"Space", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetIntValue("N", c.key, 99), c.value) << c.key;
    EXPECT_EQ(ini.GetIntValue("Absent", "Plain", -1), -1);
}

TEST_F(IniStream, CarriageReturnLineFeedReadsAsLineFeed)
{
    // Character references keep the carriage returns through the XML parser.
    CINIStream withCr;
    // The payload is a plain text node because a reference inside CDATA would stay literal text.
    Open(withCr, "[Data]&#13;&#10;Count = 3&#13;&#10;Name = x&#13;&#10;");
    CINIStream withLf;
    // The first stream is still attached to "Ini" here, so the second one gets a name of its own.
    Open(withLf, "[Data]&#10;Count = 3&#10;Name = x&#10;", u"IniLf");
    for (CINIStream* ini : {&withCr, &withLf}) {
        EXPECT_EQ(ini->GetIntValue("Data", "Count", 0), 3);
        EXPECT_EQ(Value(*ini, "Data", "Name"), "x");
    }
}

TEST_F(IniStream, KeysOfAnotherSectionAreNotFound)
{
    CINIStream ini;
    Open(ini, "<![CDATA[[A]\nKey = 1\n[B]\nOther = 2\n]]>");
    EXPECT_EQ(Value(ini, "A", "Key"), "1");
    EXPECT_EQ(Value(ini, "B", "Key"), "<missing>");
    EXPECT_EQ(Value(ini, "A", "Other"), "<missing>");
    EXPECT_EQ(Value(ini, "C", "Key"), "<missing>");
    ini.SetValue("A", "New", "x");  // at the end of its section, before the next one
    ini.SetValue("B", "Key", "3");
    ASSERT_TRUE(ini.Close());
    // The opened text ends in a line feed, which leaves an empty last line inside [B]. Key is
    // added behind that line, hence the gap after "Other = 2"; New goes directly before "[B]".
    EXPECT_EQ(StoredPayload(), "[A]\nKey = 1\nNew = x\n[B]\nOther = 2\n\nKey = 3\n");
}

TEST_F(IniStream, SectionNamesAreCaseSensitive)
{
    const std::string text = Backup([this](CINIStream& ini) {
        ini.SetValue("Data", "K", "1");
        ini.SetValue("DATA", "K", "2");
        EXPECT_EQ(Value(ini, "Data", "K"), "1");
        EXPECT_EQ(Value(ini, "DATA", "K"), "2");
        EXPECT_EQ(Value(ini, "data", "K"), "<missing>");
    });
    EXPECT_EQ(text, "[Data]\nK = 1\n[DATA]\nK = 2\n");
}

TEST_F(IniStream, NewSectionAfterOpenFollowsTheEmptyLastLine)
{
    CINIStream ini;
    Open(ini, "<![CDATA[[Data]\nA = 1\n]]>");
    ini.SetValue("New", "B", "2");
    ASSERT_TRUE(ini.Close());
    // "[Data]\nA = 1\n" is held as three lines, the last one empty. That line is kept and the new
    // section starts after it.
    EXPECT_EQ(StoredPayload(), "[Data]\nA = 1\n\n[New]\nB = 2\n");
}

TEST_F(IniStream, RewriteCutsTheOldLongerText)
{
    CINIStream ini;
    Open(ini, "<![CDATA[[Data]\nLongKey = a value much longer than its replacement\nNext = 1\n]]>");
    ini.SetValue("Data", "LongKey", "x");
    // Commit first turns the lines into payload text, and the Close below has to store that text
    // once, not twice. E_NOTIMPL therefore does not mean that the edit was lost.
    EXPECT_EQ(ini.Commit(), E_NOTIMPL);  // the flush, then the memory stream's own answer
    ASSERT_TRUE(ini.Close());
    // Old bytes left behind the shorter document would stop it from being well-formed, and the
    // Open inside StoredPayload would fail.
    EXPECT_EQ(StoredPayload(), "[Data]\nLongKey = x\nNext = 1\n\n");
}

TEST_F(IniStream, UnchangedStreamIsNotWrittenBack)
{
    // The carriage return and the comment would not survive a rewrite of the envelope, so equal
    // bytes at the end prove that nothing was written.
    const std::string stored = PresenceDocument("<![CDATA[[Data]\r\nA = 1]]><!-- kept -->");
    StoreBytes(storage, u"Ini", stored);
    {
        CINIStream ini;
        ini.SetNameAndVersion(u"Presence", u"1.0");
        ASSERT_EQ(ini.Open(u"Ini", storage), S_OK);
        EXPECT_EQ(Value(ini, "Data", "A"), "1");
    }  // the destructor closes it
    EXPECT_EQ(StoredBytes(storage, u"Ini"), stored);
}

TEST_F(IniStream, DestructorWritesTheEnvelopeOfACreatedStream)
{
    {
        CINIStream ini;
        ini.SetNameAndVersion(u"Presence", u"1.0");
        ASSERT_EQ(ini.Create(u"Ini", storage), S_OK);
        // No Close follows: the destructor has to turn the lines into payload first and then save
        // the envelope.
        ini.SetIntValue("PresenceData", "PresenceCount", 0);
    }
    EXPECT_EQ(StoredPayload(), "[PresenceData]\nPresenceCount = 0\n");
}

TEST_F(IniStream, OpenFailuresComeBackAsTheirCodes)
{
    CINIStream missing;
    missing.SetNameAndVersion(u"Presence", u"1.0");
    EXPECT_EQ(missing.Open(u"Ini", storage), STG_E_FILENOTFOUND);
    StoreBytes(storage, u"Ini", PresenceDocument("x"));
    CINIStream wrongVersion;
    wrongVersion.SetNameAndVersion(u"Presence", u"2.0");
    // The stream exists and is well-formed, but holds version 1.0, so the failure is the missing
    // element and not a storage code.
    EXPECT_EQ(wrongVersion.Open(u"Ini", storage), StreamError::NoElement);
    EXPECT_EQ(wrongVersion.GetValue("Data", "A", nullptr), 0);
}

}  // namespace

namespace {

// An item that reports its failure after closing the stream keeps that report: the second
// Close (the destructor's) reports nothing over it.
TEST_F(IniStream, ASecondCloseReportsNothingOverTheErrorBefore)
{
    {
        CINIStream ini;
        Open(ini, "<![CDATA[[A]\nKey = 1\n]]>");
        ASSERT_TRUE(ini.Close());
        // Set after the first Close, this report is the thread's current one. A later Close that
        // reported its own failure would replace it.
        ReportStreamError(nullptr, StreamError::AlreadyAttached, u"the item's own");
        EXPECT_FALSE(ini.Close());
    }  // and the destructor's
    EXPECT_EQ(TakeErrorText(), "Item stream error: Stream the item's own: a storage is already attached");
}

}  // namespace
