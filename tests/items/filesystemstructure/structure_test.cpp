#include <gtest/gtest.h>

#include "support/file_items.h"
#include "kxapi/moduleclasses.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "phone/servers/file.h"
#include "support/error_info.h"

namespace {

using namespace file_items;
using namespace test_support;
using V = std::vector<std::string>;

std::string Structure(const std::string& items) { return "<FileSystemStructureVerifier><Configuration>" + items + "</Configuration></FileSystemStructureVerifier>"; }

std::string ListItem(const std::string& path, const std::string& keys = "")
{
    return "<Item><Path>" + path + "</Path>" + keys + "</Item>";
}

// The names of the listing's entries in document order: "D:name" for a folder, "F:name" for a file.
V Entries(const std::string& document)
{
    V names;
    const std::regex entry("<(Directory|File) name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), entry); it != std::sregex_iterator(); ++it)
        names.push_back(std::string((*it)[1]).substr(0, 1) + ":" + std::string((*it)[2]));
    return names;
}

class FileSystemStructure : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version = "1.0")
    {
        return CreateItem(CLSID_FileSystemStructure, "FileSystemStructureVerifier", version);
    }
    std::string Listed(const std::string& items, const std::string& version = "1.0")
    {
        UseConfiguration(ConfigurationOf(Structure(items)));
        return BackupDocument(Item(version)).value_or("");
    }
};

TEST_F(FileSystemStructure, TheDemoConfigurationListsBothPathsLessTheirExclusions)
{
    for (const char* version : {"1.0", "Rv30"}) {
        const std::string document = BackupDocument(Item(version)).value_or("");
        EXPECT_TRUE(document.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << document;
        EXPECT_NE(document.find(std::string("<FileSystemStructureVerifier Version=\"") + (version == std::string("1.0") ? "1" : "Rv30") +
                                "\"><Drive directory=\"C:\\Data\\\" filesystem=\"1\"><Contains><Directory name=\"Empty\""),
                  std::string::npos)
            << document;
        EXPECT_NE(document.find("</Drive><Drive directory=\"E:\\\" filesystem=\"2\">"), std::string::npos) << document;
        EXPECT_EQ(document.find("name=\"System\""), std::string::npos);  // an excluded folder
        EXPECT_EQ(document.find("clip.3gp"), std::string::npos);         // an excluded file
        EXPECT_NE(document.find("name=\"Videos\""), std::string::npos);
        EXPECT_NE(document.find("<File name=\"song.mp3\" size=\"16384\" date=\"2022-11-11T11:11:11\"/>"), std::string::npos)
            << document;  // CRC suppressed
    }
}

TEST_F(FileSystemStructure, TheItemsOptionsReachTheListing)
{
    struct Case {
        const char* name;
        std::string item;
        V entries;
    };
    const Case cases[] = {
        {"directories first, by name", ListItem("C:\\Data\\Sounds\\*"),
         {"D:Alerts", "F:ptt_alert.aac", "D:Tones", "F:alarm.amr", "F:beep.mid", "F:Ring.mp3", "F:secret_tone.aac"}},
        {"largest first, folders among the files",
         ListItem("C:\\Data\\Sounds\\*", "<DirectoriesFirst>false</DirectoriesFirst><AscendingOrder>false</AscendingOrder><Recursive>false</Recursive>"
                                         "<SortingOrder>Size</SortingOrder>"),
         {"F:Ring.mp3", "F:secret_tone.aac", "D:Tones", "D:Alerts"}},
        {"hidden entries only", ListItem("C:\\Data\\Sounds\\*.*", "<AttributeFilter><Hidden>true</Hidden></AttributeFilter>"), {"F:secret_tone.aac"}},
        {"not recursive", ListItem("C:\\Data\\Images\\*", "<Recursive>false</Recursive>"), {"D:Camera", "F:Holiday.jpg", "F:stars.jpg"}},
        {"a file and a folder excluded, one of another case is not",
         ListItem("C:\\Data\\*.*", "<Exclude><Path>C:\\Data\\Images\\Camera\\</Path></Exclude><Exclude><Path>C:\\Data\\Images\\Holiday.jpg</Path></Exclude>"
                                   "<Exclude><Path>C:\\Data\\NOTES.TXT</Path></Exclude><Exclude><Path>C:\\Data\\Nowhere\\x.txt</Path></Exclude>"
                                   "<Recursive>false</Recursive>"),
         {"D:Empty", "D:Images", "D:Private", "D:Sounds", "D:System", "D:Videos", "F:notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = Listed(c.item);
        EXPECT_EQ(Entries(document), c.entries) << document;
    }
}

TEST_F(FileSystemStructure, SuppressedFieldsAndAttributesAreLeftOut)
{
    const std::string all = Listed(ListItem("C:\\Data\\Sounds\\Tones\\*"));
    EXPECT_NE(all.find("<File name=\"beep.mid\" size=\"900\" date=\"2024-01-05T12:01:00\" crc=\"43206\" attributes=\"ReadOnly\"/>"), std::string::npos)
        << all;
    const std::string bare = Listed(ListItem("C:\\Data\\Sounds\\Tones\\*",
                                             "<SuppressFields><Size>true</Size><Date>true</Date><CRC>true</CRC></SuppressFields>"
                                             "<SuppressAttributes><AllItems>true</AllItems><Hidden>true</Hidden></SuppressAttributes>"));
    EXPECT_NE(bare.find("<File name=\"beep.mid\"/>"), std::string::npos) << bare;
    const std::string noReadOnly = Listed(ListItem("C:\\Data\\Sounds\\Tones\\*", "<SuppressAttributes><ReadOnly>true</ReadOnly></SuppressAttributes>"));
    EXPECT_EQ(noReadOnly.find("ReadOnly"), std::string::npos) << noReadOnly;
}

TEST_F(FileSystemStructure, AnExclusionOfAnyLengthIsApplied)
{
    phone::Profile profile = phone::Profile::Demo();
    const std::string deep = "C:\\Data\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" + std::string(60, 'c') + ".txt";
    profile.Section<phone::FileSection>().entries.push_back({platform::utf8_to_wide(deep), false, {}, {}, {}, {}, {'x'}});
    ConnectPhone(profile);
    const std::string kept = Listed(ListItem("C:\\Data\\*.*"));
    EXPECT_NE(kept.find(std::string(60, 'c') + ".txt"), std::string::npos);
    const std::string excluded = Listed(ListItem("C:\\Data\\*.*", "<Exclude><Path>" + deep + "</Path></Exclude>"));
    EXPECT_GT(deep.size(), 300u);
    EXPECT_EQ(excluded.find(std::string(60, 'c') + ".txt"), std::string::npos);
    EXPECT_NE(excluded.find(std::string(120, 'b')), std::string::npos);  // only the file went
}

TEST_F(FileSystemStructure, EmptyConfigurationsBadPathsAndTheRestore)
{
    EXPECT_EQ(Listed("", "Rv30"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<FileSystemStructureVerifier Version=\"Rv30\"/>\r\n");
    auto storage = MemoryStorage();
    UseConfiguration(ConfigurationOf(Structure(ListItem(""))));
    EXPECT_EQ(Backup(Item(), storage), E_FAIL);
    EXPECT_EQ(Backup(Item("2.0"), storage), DataItemError::NameVersionNotServed);
    EXPECT_EQ(Restore(Item(), MemoryStorage()), S_OK);  // nothing is read, not even a missing stream
    EXPECT_TRUE(Traced("CFileSystemStructure::RestoreDataItem"));
}

}  // namespace
