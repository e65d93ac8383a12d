// What `kxtool show` prints of a stored document: indented, long runs cut with their length,
// UCS-2 hex read; the stored bytes are left as they are.
#include <gtest/gtest.h>

#include "host/kxtool_backupfile.h"
#include "host/kxtool_show.h"
#include "support/run_kxtool.h"

namespace {

using host::tool::ShowContent;

TEST(KxtoolShow, DocumentsAreShownAsAPersonReadsThem)
{
    // Three such lines make the 228 characters that the shown text names.
    const std::string base64Line(76, 'Q');
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    // Some numbers behind the cases: 100 letters and the four signs +/== make 104 characters. In
    // the UCS-2 case, 0043 003A 005C read as C, a colon and a backslash, while 12345678 and
    // 00000000 get no text beside them. The 40 hex bytes are eight leading ones, fifteen
    // characters of two bytes and a two-byte terminator; ten are printed. The binary case passes
    // its length, as its first byte is zero and would otherwise end the string.
    const Case cases[] = {
        {"a document on one line is indented",
         "<?xml version=\"1.0\"?><SettingsData><A Version=\"1.0\"><Name>x</Name><Empty/><B></B></A></SettingsData>",
         "  <?xml version=\"1.0\"?>\n  <SettingsData>\n    <A Version=\"1.0\">\n      <Name>x</Name>\n      <Empty/>\n"
         "      <B></B>\n    </A>\n  </SettingsData>\n"},
        {"an indented document keeps its form",
         "<SettingsData>\n  <A>\n    <Name>x</Name>\n  </A>\n</SettingsData>\n",
         "  <SettingsData>\n    <A>\n      <Name>x</Name>\n    </A>\n  </SettingsData>\n"},
        {"a CDATA section's lines go one level in",
         "<SettingsData><M Version=\"1.0\"><![CDATA[[M]\r\nCount = 2\r\n]]></M></SettingsData>",
         "  <SettingsData>\n    <M Version=\"1.0\">\n      <![CDATA[\n        [M]\n        Count = 2\n      ]]>\n    </M>\n"
         "  </SettingsData>\n"},
        {"a long Base64 run is cut with its length",
         "<P>" + std::string(100, 'A') + "+/==</P>",
         "  <P>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA... (104 characters of Base64)</P>\n"},
        {"lines of Base64 alone are shown as one",
         "<P>\n" + base64Line + "\n" + base64Line + "\n" + base64Line + "\n</P>",
         "  <P>\n    QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ... (228 characters of Base64 on 3 lines)\n  </P>\n"},
        {"UCS-2 hex has its text beside it",
         "<G>0043003A005C0044006100740061</G>\nStatus = 00480069\nId = 12345678\nNone = 00000000\n",
         "  <G>0043003A005C0044006100740061 (\"C:\\Data\")</G>\n  Status = 00480069 (\"Hi\")\n  Id = 12345678\n"
         "  None = 00000000\n"},
        {"bytes in hex are cut, with the UCS-2 texts they hold",
         "V = 03,01,00,01,00,00,00,01,00,43,00,3A,00,5C,00,53,00,6F,00,75,00,6E,00,64,00,73,00,5C,00,61,00,2E,00,61,00,61,00,63,00,00,\n",
         "  V = 03,01,00,01,00,00,00,01,00,43,00... (40 bytes of hex) (\"C:\\Sounds\\a.aac\")\n"},
        {"short hex bytes stay", "V = 0a,0b,0c\n", "  V = 0a,0b,0c\n"},
        {"text that is no XML stays as it is", "[Section]\nKey = value\n", "  [Section]\n  Key = value\n"},
        {"XML that does not nest is shown as text", "<a><b></a>", "  <a><b></a>\n"},
        {"binary bytes in hex", std::string("\x00\x01\xFF", 3), "  (binary: 00 01 FF)\n"},
    };
    // The second argument is the indent put before the shown lines. One loop runs through the
    // table, so the name of the case is printed to tell which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(ShowContent(c.bytes, "  "), c.shown) << c.what;
}

TEST(KxtoolShow, ShowLeavesTheBackupAsItWas)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    // The items are given by name alone here, with no version after a colon.
    ASSERT_EQ(kxtooltest::RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", "MyPresence,Contacts"}).status, 0);
    // Read before the command runs, to be compared byte for byte afterwards: cutting and indenting
    // may affect the output but not the file.
    const std::string before = kxtooltest::ReadFile(backup);
    const auto run = kxtooltest::RunKxtool({"show", backup});
    EXPECT_EQ(run.status, 0) << run.err;
    // Four hex digits make one character: 0049 is I, 006E is n, 0020 is a blank. The stored hex
    // stays visible, with its text added behind it.
    EXPECT_NE(run.out.find("StatusMessage_1 = 0049006E002000610020006D0065006500740069006E0067 (\"In a meeting\")\n"),
              std::string::npos)
        << run.out;
    // Just the wording is checked, so the test does not depend on how long the Base64 in the demo
    // phone's data is.
    EXPECT_NE(run.out.find(" characters of Base64 on "), std::string::npos);
    EXPECT_EQ(kxtooltest::ReadFile(backup), before);
}

}  // namespace
