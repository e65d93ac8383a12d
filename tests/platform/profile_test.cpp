// The private-profile functions over INI files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/hresult.h"
#include "platform/lasterror.h"
#include "platform/profile.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempFolder;

// Binary, so that line ends are compared exactly as written. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each test has a temporary folder, which also serves as the Windows folder in which bare file
// names are looked up.
class PrivateProfile : public ::testing::Test {
protected:
    std::string Get(const char* section, const char* key, const char* fallback = "none", DWORD size = 256,
                    const std::string& file = "")
    {
        // Filled with x and cut by the returned count, not at the first zero. This keeps the zeros
        // inside a list of names, and a wrong count shows up as stray or missing characters.
        std::string buffer(size, 'x');
        const DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size,
                                                 (file.empty() ? Path() : file).c_str());
        lastCount = n;
        return buffer.substr(0, n);
    }
    std::string Path() const { return (folder.path() / "test.ini").string(); }

    TempFolder folder;
    // Must come after folder, whose path it reads while the members are built in order.
    ScopedEnv windows{"KX_WINDOWS_DIR", folder.path().string()};
    DWORD lastCount = 0;
};

TEST_F(PrivateProfile, ReadsValuesByCaseBlindSectionAndKey)
{
    // The second [emergency] matches the first but for its case. The first one wins, so Index4 in
    // the second is never found.
    WriteAll(Path(), "; a comment\r\n[Emergency]\r\nIndex1=112\r\n  index2 =  \"911\" \r\nIndex3=\r\nFlag\r\n"
                     "[Other]\r\nIndex1=999\r\n[emergency]\r\nIndex4=second section is not looked at\r\n");
    EXPECT_EQ(Get("Emergency", "Index1"), "112");
    EXPECT_EQ(Get("EMERGENCY", "INDEX2"), "911");  // blanks and the quotes around the value dropped
    EXPECT_EQ(Get("Emergency", "Index3"), "");     // an empty value is no missing key
    EXPECT_EQ(Get("Emergency", "Flag"), "");
    EXPECT_EQ(Get("Other", "Index1"), "999");
    EXPECT_EQ(Get("Emergency", "Index4"), "none");
    EXPECT_EQ(Get("Missing", "Index1", "dflt  "), "dflt");  // the default without its trailing blanks
    EXPECT_EQ(Get("Missing", "Index1", nullptr), "");
    // Three characters hold "11" and the zero, so the count is 2.
    EXPECT_EQ(Get("Emergency", "Index1", "none", 3), "11");  // cut to the buffer, with its zero

    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Without a buffer, or with size 0, the count is 0 and nothing is written.
    EXPECT_EQ(GetPrivateProfileStringA("Emergency", "Index1", "", nullptr, 4, Path().c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("Emergency", "Index1", "", buffer, 0, Path().c_str()), 0u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(PrivateProfile, ListsSectionAndKeyNames)
{
    WriteAll(Path(), "[A]\nk1=1\nk2=2\n[B]\n");
    // Each name ends in a zero that belongs to the count, so the length of the expected text is
    // given explicitly.
    EXPECT_EQ(Get(nullptr, nullptr), std::string("A\0B\0", 4));
    EXPECT_EQ(Get("a", nullptr), std::string("k1\0k2\0", 6));
    // The whole list and its closing zero need 7 characters. With 5, three are counted, "k1" and
    // its zero, and two are left for the zeros that end the list.
    EXPECT_EQ(Get("a", nullptr, "", 5), std::string("k1\0k", 4).substr(0, 3));
    EXPECT_EQ(lastCount, 3u);  // size - 2 when the list is cut
    EXPECT_EQ(Get("None", nullptr), "");
}

TEST_F(PrivateProfile, AMissingFileGivesTheDefault)
{
    SetLastError(0);
    // The default is still delivered, so the last error alone tells a missing file from a missing
    // key.
    EXPECT_EQ(Get("Emergency", "Index1", "ThisCantBeRealNumber"), "ThisCantBeRealNumber");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder in place of the file is read as if there were no values, so the default comes back.
    fs::create_directory(folder.path() / "dir.ini");
    EXPECT_EQ(Get("Emergency", "Index1", "d", 256, (folder.path() / "dir.ini").string()), "d");
}

TEST_F(PrivateProfile, WritesAddReplaceAndDelete)
{
    // The first write creates both the file and the section, with CR LF line ends.
    ASSERT_TRUE(WritePrivateProfileStringA("Emergency", "Index1", "112", Path().c_str()));
    EXPECT_EQ(ReadAll(Path()), "[Emergency]\r\nIndex1=112\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Emergency", "Index2", "911", Path().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "Key", "v", Path().c_str()));
    // Matches the key whatever its case. The value changes in place, and the spelling already in
    // the file stays.
    ASSERT_TRUE(WritePrivateProfileStringA("EMERGENCY", "INDEX1", "999", Path().c_str()));
    EXPECT_EQ(ReadAll(Path()), "[Emergency]\r\nIndex1=999\r\nIndex2=911\r\n[Other]\r\nKey=v\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Emergency", "Index1", nullptr, Path().c_str()));  // deletes the key
    // Deleting a key that is not there succeeds and leaves the file's text as it was.
    ASSERT_TRUE(WritePrivateProfileStringA("Emergency", "Index9", nullptr, Path().c_str()));  // nothing to delete
    EXPECT_EQ(ReadAll(Path()), "[Emergency]\r\nIndex2=911\r\n[Other]\r\nKey=v\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Emergency", nullptr, nullptr, Path().c_str()));  // deletes the section
    EXPECT_EQ(ReadAll(Path()), "[Other]\r\nKey=v\r\n");

    // A text with line feeds keeps them; a key joins its section before the blank lines.
    WriteAll(Path(), "; kept\n[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "3", Path().c_str()));
    EXPECT_EQ(ReadAll(Path()), "; kept\n[A]\nx=1\nz=3\n\n[B]\ny=2\n");

    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", Path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", nullptr));
}

TEST_F(PrivateProfile, ABareNameLivesInTheWindowsFolder)
{
    // The name has no folder, so the file goes to the one named by KX_WINDOWS_DIR, here the
    // temporary folder.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "bare.ini"));
    EXPECT_EQ(ReadAll(folder.path() / "bare.ini"), "[S]\r\nk=v\r\n");
    char value[8] = {};
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", value, sizeof value, "bare.ini"), 1u);
    EXPECT_STREQ(value, "v");

    ScopedEnv none("KX_WINDOWS_DIR", std::nullopt);
    SetLastError(0);
    // With no Windows folder set, a bare name leads nowhere: writing fails, while reading below
    // falls back to the default.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", "bare.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "d", value, sizeof value, "bare.ini"), 1u);
    EXPECT_STREQ(value, "d");
}

TEST_F(PrivateProfile, AWriteNeverGoesThroughALinkOrOverANonRegularFile)
{
    const fs::path real = folder.path() / "real.ini";
    WriteAll(real, "[S]\r\nk=old\r\n");
    const fs::path link = folder.path() / "link.ini";
    fs::create_symlink(real, link);
    const fs::path dir = folder.path() / "dir.ini";
    fs::create_directory(dir);
    // Both targets exist and neither is a regular file itself, so both are refused. The link is
    // judged as a link and not by the file it points to.
    for (const fs::path& target : {link, dir}) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "new", target.string().c_str())) << target;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(ReadAll(real), "[S]\r\nk=old\r\n");
    EXPECT_TRUE(fs::is_symlink(link));
    // A missing folder is not created for the file.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (folder.path() / "no" / "x.ini").string().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A rewrite keeps the file's mode and leaves nothing beside it.
    ::chmod(real.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "new", real.string().c_str()));
    EXPECT_EQ(ReadAll(real), "[S]\r\nk=new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask leaves the permission bits, as st_mode also carries the file type.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A helper file left behind by the rewrite would make this count 4.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 3u);  // real, link, dir
}

}  // namespace
