#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vorn/inifile.h"

namespace {

class IniFile : public ::testing::Test {
protected:
    ~IniFile() override { std::filesystem::remove(path); }

    void Open(const std::string& text, bool allowBlankLines = false, bool trim = false)
    {
        std::ofstream(path, std::ios::binary) << text;
        ini = std::make_unique<CIniFile>();
        ASSERT_TRUE(ini->Open(path.c_str()));
        ini->SetAllowBlankLines(allowBlankLines);
        ini->SetTrim(trim);
    }

    std::string path = (std::filesystem::temp_directory_path() / ("kx_vorn_ini_" + std::to_string(getpid()))).string();
    std::unique_ptr<CIniFile> ini;
};

using Pairs = IniKeyValueList;

TEST_F(IniFile, SectionsAreReadForwardInFileOrder)
{
    Open("[A]\nx=1\n[B]\ny=2\n[C]\nz=3\n");
    EXPECT_EQ(ini->ReadSection("A"), (Pairs{{"x", "1"}}));
    EXPECT_EQ(ini->ReadSection("C"), (Pairs{{"z", "3"}}));
    EXPECT_EQ(ini->ReadSection("B"), Pairs{});  // behind
    EXPECT_EQ(ini->ReadSection("Missing"), Pairs{});
}

TEST_F(IniFile, TheLinesOfASection)
{
    struct Case {
        std::string text;
        bool allowBlankLines;
        bool trim;
        Pairs pairs;
    };
    const Case cases[] = {
        {"[S]\n k = v \n", false, false, {{" k ", " v "}}},
        {"[S]\n k = v \t\r\n", false, true, {{"k", "v"}}},
        {"[S]\nk=1\nj=2\nk=3\n", false, false, {{"k", "3"}, {"j", "2"}}},
        {"[S]\na=1\n\nb=2\n", false, false, {{"a", "1"}}},
        {"[S]\na=1\n\nb=2\n", true, false, {{"a", "1"}, {"b", "2"}}},
        {"[S]\na=1\nno pair\nb=2\n", true, false, {{"a", "1"}}},
        {"[S]\n;c=1\n#d=2\nk=a=b\n", false, false, {{"#d", "2"}, {"k", "a=b"}}},
        {"[S]\r\nk=v\r\n", false, false, {{"k", "v"}}},
        {" [S]\nk=v\n[S]\nj=w\n", false, false, {{"j", "w"}}},
        {"[s]\nk=v\n", false, false, {}},
        {"[S\nk=v\n", false, false, {}},
    };
    for (const Case& c : cases) {
        Open(c.text, c.allowBlankLines, c.trim);
        EXPECT_EQ(ini->ReadSection("S"), c.pairs) << c.text;
    }
    Open("[\nk=v\n");
    EXPECT_EQ(ini->ReadSection(""), (Pairs{{"k", "v"}}));  // a lone '[' names the empty section
}

TEST_F(IniFile, ALongLineArrivesInPiecesOf287Bytes)
{
    Open("[S]\n" + std::string(287, 'k') + "=" + std::string(12, 'v') + "\n", true);
    EXPECT_EQ(ini->ReadSection("S"), Pairs{});  // 287 bytes without '=' end the section
    Open("[S]\nk=" + std::string(298, 'v') + "\n");
    EXPECT_EQ(ini->ReadSection("S"), (Pairs{{"k", std::string(285, 'v')}}));
}

TEST_F(IniFile, FindKeyAndAFileThatDoesNotOpen)
{
    const Pairs pairs = {{"a", "1"}, {"B", "2"}};
    EXPECT_EQ(CIniFile::FindKey(pairs, "B")->second, "2");
    EXPECT_EQ(CIniFile::FindKey(pairs, "b"), pairs.end());
    CIniFile closed;
    EXPECT_FALSE(closed.Open("/nonexistent/file.ini"));
    EXPECT_EQ(closed.ReadSection("S"), Pairs{});
}

}  // namespace
