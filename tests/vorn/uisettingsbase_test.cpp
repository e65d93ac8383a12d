#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "trav/travstatus.h"
#include "vorn/uisettingsbase.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    ~SettingsFile() override { std::filesystem::remove(path); }

    void Write(const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_EQ(settings.Open(path.c_str(), std::ios::in | std::ios::binary), 0);
    }
    std::string Line()
    {
        char out[CVornUiSettingsBase::kLineSize] = {};
        DWORD length = 0;
        EXPECT_EQ(settings.ReadLine(out, sizeof out, &length), 0);
        EXPECT_EQ(length, std::strlen(out));
        return out;
    }

    std::string path = (std::filesystem::temp_directory_path() / ("kx_vorn_settings_" + std::to_string(getpid()))).string();
    CVornUiSettingsBase settings;
};

TEST(SettingLabel, TheLabelLine)
{
    char out[32] = {};
    CVornUiSettingsBase::FormatSettingLabel(out, "ABC", "Name");
    EXPECT_STREQ(out, "[Name #ABC]");
    CVornUiSettingsBase::FormatSettingLabel(out, nullptr, "Other");
    EXPECT_STREQ(out, "[Name #ABC]");

    CSettingLabel label("Name", "ABC");
    char exact[12] = {};
    EXPECT_EQ(label.Format(exact, 11), 0);
    EXPECT_STREQ(exact, "");
    EXPECT_EQ(label.Format(exact, 12), 1);
    EXPECT_STREQ(exact, "[Name #ABC]");
    label.Free();
    EXPECT_EQ(label.Name(), nullptr);
    EXPECT_EQ(label.Format(out, sizeof out), 0);
}

TEST_F(SettingsFile, TheSearchFindsTheLabelOfTheIdForwardOnly)
{
    Write("[First #0A1B]\nx=1\n[Other #ABCD]\n[lower #abc]\r\ny=2\n[Last #FFF]\n");
    EXPECT_EQ(settings.FindUniqueID("ABC"), 0);
    EXPECT_EQ(settings.LineNumber(), 5u);  // after the label on line 4
    EXPECT_EQ(Line(), "y=2");
    EXPECT_EQ(settings.FindUniqueID("0A1B"), VornStatus::LabelNotFound);
    EXPECT_STREQ(settings.GetErrorText(), "FindUniqueID, given setting ID not found from file;VORN=0x80041029|");
    EXPECT_EQ(settings.LineNumber(), 6u);  // back where the search began
    EXPECT_EQ(Line(), "[Last #FFF]");
    EXPECT_EQ(settings.FindUniqueID(nullptr), E_POINTER);
}

TEST_F(SettingsFile, LinesLongerThanTheRoomArriveInPieces)
{
    Write(std::string(2000, 'a') + "\nnext\n");
    EXPECT_EQ(Line(), std::string(764, 'a'));
    EXPECT_EQ(settings.LineNumber(), 1u);
    EXPECT_EQ(Line(), std::string(764, 'a'));  // from the 766th character on
    EXPECT_EQ(Line(), std::string(470, 'a'));
    EXPECT_EQ(Line(), "next");
    char out[8];
    DWORD length = 0;
    EXPECT_EQ(settings.ReadLine(out, sizeof out, &length), VornStatus::FileError);
    EXPECT_STREQ(settings.GetErrorText(), "ReadLine,getline failed;VORN=0x80041008|");
}

TEST_F(SettingsFile, TheFileStates)
{
    char out[8];
    DWORD length = 0;
    EXPECT_EQ(settings.ReadLine(out, sizeof out, &length), VornStatus::WrongFileState);
    EXPECT_STREQ(settings.GetErrorText(), "ReadLine,file not open;VORN=0x80041007|");
    EXPECT_EQ(settings.Open(nullptr, std::ios::in), E_POINTER);
    EXPECT_STREQ(settings.GetErrorText(), "Open,NULL passed;VORN=0x80004003|");
    EXPECT_EQ(settings.Open("/nonexistent/folder/file", std::ios::in), VornStatus::FileError);
    EXPECT_STREQ(settings.GetErrorText(), "Open, file opening error;VORN=0x80041008|");
    Write("a\n");
    EXPECT_EQ(settings.Open(path.c_str(), std::ios::in), VornStatus::WrongFileState);
    EXPECT_EQ(settings.Close(), 0);
    EXPECT_EQ(settings.Close(), 0);
    EXPECT_EQ(settings.LineNumber(), 1u);
}

}  // namespace
