// The application sub-blocks: built from a set as a mapping file says, their values read back
// into a set, and the refusals of malformed mappings and blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "trav/travrecord.h"
#include "trav/travstatus.h"
#include "wap/applicationblocks.h"
#include "wap/wapset.h"

namespace {

using Bytes = std::vector<BYTE>;

// A mapping file of the test's, removed afterwards.
class MappingFile {
public:
    explicit MappingFile(const std::string& text)
        : m_path(std::filesystem::temp_directory_path() /
                 ("wap_app_mappings_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count) + ".ini"))
    {
        std::ofstream(m_path) << text;
    }
    ~MappingFile() { std::filesystem::remove(m_path); }
    std::string Path() const { return m_path.string(); }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

struct Built {
    LONG result;
    Bytes block;
    BYTE count;
};

class ApplicationBlocks : public ::testing::Test {
protected:
    Built Build(const std::string& mapping, BYTE setType, const CWapset& set)
    {
        const MappingFile file(mapping);
        Built built{0, {}, 0};
        built.result = CWapApplicationBlocks(errors, file.Path(), setType).Construct(set, &built.block, &built.count);
        return built;
    }
    LONG Read(const std::string& mapping, BYTE setType, CWapset& set, const Bytes& block)
    {
        const MappingFile file(mapping);
        return CWapApplicationBlocks(errors, file.Path(), setType).Deconstruct(set, block);
    }
    static std::u16string Value(const CWapset& set, const char* identifier) { return set.GetValueText(identifier).value_or(u"?"); }

    CErrBase errors;
};

const std::string kSmtp = "[EMAIL_SMTP]\n"
                          "NroOfAppProtocolSub = 1\n"
                          "NroOfAppAddrSub = 1\n"
                          "\n"
                          "NroOfAppParamSub = 1\n"
                          "SubBlockOrder = 0,1,4\n"
                          "[EMAIL_SMTP_MAPPING]\n"
                          "EMAILSMTPMAILBOXNAME = 0,0,s\n"
                          "EMAILSMTPMAILSERVER = 1,1,s\n"
                          "EMAILSMTPOUTGOINGPORT = 1,2,n\n"
                          "EMAILSMTPMYEMAILNAME = 4,0,s,FROM\n"
                          "EMAILSMTPMYEMAILADDR = 4,1,s,FROM\n"
                          "EMAILSMTPINCLUDESIGNATURE = 4,2,c,SIG\n";

TEST_F(ApplicationBlocks, AProtocolBlockCoversTheSubBlocksAfterIt)
{
    CWapset set;
    set.SetValue("EMAILSMTPMAILBOXNAME", u"Box");
    set.SetValue("EMAILSMTPMAILSERVER", u"mx");
    set.SetValue("EMAILSMTPOUTGOINGPORT", u"25");
    set.SetValue("EMAILSMTPMYEMAILNAME", u"Al");
    set.SetValue("EMAILSMTPMYEMAILADDR", u"a@b");
    set.SetEnumValue("EMAILSMTPINCLUDESIGNATURE", 1);
    const Built built = Build(kSmtp, 9, set);
    ASSERT_EQ(built.result, 0) << errors.GetErrorText();
    EXPECT_EQ(built.count, 1);
    const std::u16string parameters = u"FROM=\"Al\" <a@b>;SIG=ON;";
    Bytes expected = {0x0E, 0x00, 0x00, 0x00, 12, 3, 0, 0, 0, 0, 1, 0, 0, 2, 0, 'B', 0, 'o', 0, 'x'};
    expected.insert(expected.end(), {0x0F, 0x00, 0x00, 0x10, 0, 2, 1, 0, 0, 'm', 0, 'x', 0x00, 0x19, 0, 0});
    expected.insert(expected.end(), {0x14, 0x00, 0x00, static_cast<BYTE>(PaddedTo4(6 + 2 * parameters.size())), 0,
                                     static_cast<BYTE>(parameters.size())});
    for (char16_t c : parameters)
        expected.insert(expected.end(), {0, static_cast<BYTE>(c)});
    expected.resize(PaddedTo4(expected.size()), 0);
    expected[3] = static_cast<BYTE>(expected.size());
    EXPECT_EQ(built.block, expected);

    CWapset read;
    ASSERT_EQ(Read(kSmtp, 9, read, built.block), 0) << errors.GetErrorText();
    for (const char* identifier : {"EMAILSMTPMAILBOXNAME", "EMAILSMTPMAILSERVER", "EMAILSMTPOUTGOINGPORT", "EMAILSMTPMYEMAILNAME",
                                   "EMAILSMTPMYEMAILADDR", "EMAILSMTPINCLUDESIGNATURE"})
        EXPECT_EQ(Value(read, identifier), Value(set, identifier)) << identifier;
    EXPECT_TRUE(read.HasApplicationValue());
}

TEST_F(ApplicationBlocks, PushToTalkJoinsUserAndDomainAndSendsTheNicknameAlone)
{
    const std::string mapping = "[POC]\nNroOfAppProtocolSub = 1\nNroOfAppAuthSub = 1\nNroOfAppParamSub = 1\nSubBlockOrder = 0,2,4\n"
                                "[POC_MAPPING]\nPOCUSERNAME = 2,5,s\nPOCDOMAIN = 2,5,s\nPOCDEFAULTNICKNAME = 4,0,s,IGNORED\n";
    for (const std::u16string& domain : {std::u16string(u"poc.example"), std::u16string()}) {
        CWapset set;
        set.SetValue("POCUSERNAME", u"alice");
        set.SetValue("POCDOMAIN", domain.c_str());
        set.SetValue("POCDEFAULTNICKNAME", u"Al");
        const Built built = Build(mapping, 5, set);
        ASSERT_EQ(built.result, 0) << errors.GetErrorText();
        const std::u16string joined = domain.empty() ? u"alice" : u"alice@" + domain;
        const std::size_t auth = 16;  // after the protocol sub-block without texts
        ASSERT_EQ(built.block[auth], 0x10);
        EXPECT_EQ(built.block[auth + 9], joined.size());
        // The parameter holds the nickname only: no name, "=" or ";".
        const std::size_t parameter = auth + PaddedTo4(12 + 2 * joined.size());
        EXPECT_EQ(Bytes(built.block.begin() + static_cast<std::ptrdiff_t>(parameter), built.block.end()),
                  (Bytes{0x14, 0, 0, 0x0C, 0, 2, 0, 'A', 0, 'l', 0, 0}));
        CWapset read;
        ASSERT_EQ(Read(mapping, 5, read, built.block), 0) << errors.GetErrorText();
        EXPECT_EQ(Value(read, "POCUSERNAME"), u"alice");
        EXPECT_EQ(Value(read, "POCDOMAIN"), domain);
        EXPECT_EQ(Value(read, "POCDEFAULTNICKNAME"), u"Al");
    }
}

TEST_F(ApplicationBlocks, SyncMlDatabasesAndWhatTheySelect)
{
    const std::string mapping = "[SYNCML]\nNroOfAppProtocolSub = 1\nNroOfAppResourceSub = 2\nNroOfAppParamSub = 1\n"
                                "SubBlockOrder = 0,3,3,4\n[SYNCML_MAPPING]\n"
                                "SYNCMLDATABASEVCARD = 3,0,5,s\nSYNCMLDATABASENOTES = 3,1,5,s\n"
                                "SYNCMLDATABASEVCARDSELECTED = 4,0,c,DB\nSYNCMLDATABASEVCALENDARSELECTED = 4,1,c,X\n"
                                "SYNCMLDATABASENOTESSELECTED = 4,2,c,Y\n";
    CWapset set;
    set.SetValue("SYNCMLDATABASEVCARD", u"./c");
    set.SetValue("SYNCMLDATABASENOTES", u"./n");
    set.SetEnumValue("SYNCMLDATABASEVCARDSELECTED", 1);
    set.SetEnumValue("SYNCMLDATABASEVCALENDARSELECTED", 0);
    set.SetEnumValue("SYNCMLDATABASENOTESSELECTED", 1);
    const Built built = Build(mapping, 3, set);
    ASSERT_EQ(built.result, 0) << errors.GetErrorText();
    // The content type of each database stands two fields after it.
    const std::size_t resource = 16;
    EXPECT_EQ(built.block[resource], 0x11);
    EXPECT_EQ(built.block[resource + 8], 3);   // "./c"
    EXPECT_EQ(built.block[resource + 10], 12);  // "text/x-vcard"
    const std::u16string parameters = u"DB=10100000;";
    const Bytes tail(built.block.end() - static_cast<std::ptrdiff_t>(PaddedTo4(6 + 2 * parameters.size())), built.block.end());
    EXPECT_EQ(tail[5], parameters.size());
    CWapset read;
    ASSERT_EQ(Read(mapping, 3, read, built.block), 0) << errors.GetErrorText();
    EXPECT_EQ(Value(read, "SYNCMLDATABASEVCARD"), u"./c");
    EXPECT_EQ(Value(read, "SYNCMLDATABASENOTES"), u"./n");
    EXPECT_EQ(Value(read, "SYNCMLDATABASEVCARDSELECTED"), u"Yes");
    EXPECT_EQ(Value(read, "SYNCMLDATABASEVCALENDARSELECTED"), u"No");
    EXPECT_EQ(Value(read, "SYNCMLDATABASENOTESSELECTED"), u"Yes");
}

const std::string kVillage = "[WIRELESS_VILLAGE]\nNroOfAppProtocolSub = 1\nNroOfAppAuthSub = 1\nSubBlockOrder = 0,2\n"
                             "[WIRELESS_VILLAGE_MAPPING]\nWIRELESSVILLAGEBRANDINGELEMENTS = 2,7,s\n";

TEST_F(ApplicationBlocks, BrandingElementsArePackedAsAList)
{
    CWapset set;
    set.SetValue("WIRELESSVILLAGEBRANDINGELEMENTS", u"\"a\",\"bc\"");
    const Built built = Build(kVillage, 4, set);
    ASSERT_EQ(built.result, 0) << errors.GetErrorText();
    const Bytes auth(built.block.begin() + 16, built.block.end());
    EXPECT_EQ(auth, (Bytes{0x10, 0, 0, 0x18, 0, 7, 7, 7, 7, 0, 0, 5, 0, 1, 0, 'a', 0, 2, 0, 'b', 0, 'c', 0, 0}));
    CWapset read;
    ASSERT_EQ(Read(kVillage, 4, read, built.block), 0) << errors.GetErrorText();
    EXPECT_EQ(Value(read, "WIRELESSVILLAGEBRANDINGELEMENTS"), u"\"a\",\"bc\"");

    for (const char16_t* malformed : {u"\"a\",\"bc", u"a", u"\""}) {
        set.SetValue("WIRELESSVILLAGEBRANDINGELEMENTS", malformed);
        EXPECT_EQ(Build(kVillage, 4, set).result, VornStatus::NotFound);
    }
    // More units than the count byte holds.
    std::u16string many;
    for (int i = 0; i < 40; ++i)
        many += (i ? u",\"" : u"\"") + std::u16string(6, u'x') + u"\"";
    set.SetValue("WIRELESSVILLAGEBRANDINGELEMENTS", many.c_str());
    EXPECT_EQ(Build(kVillage, 4, set).result, VornStatus::NotFound);
}

TEST_F(ApplicationBlocks, AnAddressCarriesItsThirdFieldAfterTheNumber)
{
    const std::string mapping = "[EMAIL_POP3]\nNroOfAppProtocolSub = 1\nNroOfAppAddrSub = 1\nSubBlockOrder = 0,1\n"
                                "[EMAIL_POP3_MAPPING]\nEMAILPOP3INCOMINGPORT = 1,2,n\nEMAILPOP3SECURELOGIN = 1,3,c\n";
    CWapset set;
    set.SetValue("EMAILPOP3INCOMINGPORT", u"995");
    set.SetEnumValue("EMAILPOP3SECURELOGIN", 13);
    const Built built = Build(mapping, 7, set);
    ASSERT_EQ(built.result, 0) << errors.GetErrorText();
    EXPECT_EQ(Bytes(built.block.begin() + 16, built.block.end()), (Bytes{0x0F, 0, 0, 0x0C, 0, 0, 1, 1, 0x03, 0xE3, 13, 0}));
    CWapset read;
    ASSERT_EQ(Read(mapping, 7, read, built.block), 0) << errors.GetErrorText();
    EXPECT_EQ(Value(read, "EMAILPOP3INCOMINGPORT"), u"995");
    EXPECT_EQ(Value(read, "EMAILPOP3SECURELOGIN"), u"APOP");
}

TEST_F(ApplicationBlocks, AKindWithoutCountIsPassedOver)
{
    CWapset set;
    set.SetValue("EMAILSMTPMAILSERVER", u"mx");
    const Built built = Build(kSmtp, 9, set);
    ASSERT_EQ(built.result, 0);
    const std::string noAddresses = "[EMAIL_SMTP]\nNroOfAppProtocolSub = 1\nNroOfAppParamSub = 1\n"
                                    "[EMAIL_SMTP_MAPPING]\nEMAILSMTPMAILSERVER = 1,1,s\nEMAILSMTPMYEMAILNAME = 4,0,s,FROM\n";
    CWapset read;
    ASSERT_EQ(Read(noAddresses, 9, read, built.block), 0) << errors.GetErrorText();
    EXPECT_EQ(Value(read, "EMAILSMTPMAILSERVER"), u"");
}

// A FROM parameter without its partner travels as a plain parameter and comes back whole.
TEST_F(ApplicationBlocks, AFromParameterAlone)
{
    const std::string mapping = "[EMAIL_SMTP]\nNroOfAppProtocolSub = 1\nNroOfAppParamSub = 1\nSubBlockOrder = 0,4\n"
                                "[EMAIL_SMTP_MAPPING]\nEMAILSMTPMYEMAILADDR = 4,0,s,FROM\n";
    CWapset set;
    set.SetValue("EMAILSMTPMYEMAILADDR", u"a@b");
    const Built built = Build(mapping, 9, set);
    ASSERT_EQ(built.result, 0) << errors.GetErrorText();
    const Bytes tail(built.block.begin() + 16, built.block.end());
    EXPECT_EQ(tail, (Bytes{0x14, 0, 0, 0x18, 0, 9, 0, 'F', 0, 'R', 0, 'O', 0, 'M', 0, '=', 0, 'a', 0, '@', 0, 'b', 0, ';'}));
    CWapset read;
    ASSERT_EQ(Read(mapping, 9, read, built.block), 0) << errors.GetErrorText();
    EXPECT_EQ(Value(read, "EMAILSMTPMYEMAILADDR"), u"a@b");
}

struct BadMapping {
    const char* name;
    std::string mapping;
    BYTE setType;
    LONG result;
};
void PrintTo(const BadMapping& c, std::ostream* out) { *out << c.name; }

class BadMappings : public ApplicationBlocks, public ::testing::WithParamInterface<BadMapping> {};

TEST_P(BadMappings, RefuseTheConstruction)
{
    CWapset set;
    set.SetValue("EMAILSMTPMAILSERVER", u"mx");
    EXPECT_EQ(Build(GetParam().mapping, GetParam().setType, set).result, GetParam().result) << errors.GetErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    ApplicationBlocks, BadMappings,
    ::testing::Values(BadMapping{"NoOrder", "[EMAIL_SMTP]\nNroOfAppProtocolSub = 1\n", 9, VornStatus::NotFound},
                      BadMapping{"NotAnApplicationType", kSmtp, 0, E_INVALIDARG},
                      BadMapping{"AValueTooShort", kSmtp + "EMAILSMTPUSERNAME = 2,\n", 9, E_INVALIDARG},
                      BadMapping{"AFieldThatIsNone", kSmtp + "EMAILSMTPUSERNAME = 0,9,s\n", 9, E_INVALIDARG},
                      BadMapping{"AKindThatIsNone", kSmtp + "EMAILSMTPUSERNAME = 7,0,s\n", 9, E_INVALIDARG},
                      BadMapping{"AnOrderEntryThatIsNone", "[EMAIL_SMTP]\nNroOfAppProtocolSub = 2\nSubBlockOrder = 0,x\n", 9,
                                 E_INVALIDARG},
                      BadMapping{"AnOrderTooShort", "[EMAIL_SMTP]\nNroOfAppProtocolSub = 2\nSubBlockOrder = 0\n", 9,
                                 E_INVALIDARG}),
    [](const auto& info) { return info.param.name; });

TEST_F(ApplicationBlocks, WithoutTheMappingFileNothingIsBuilt)
{
    CWapset set;
    Built built{0, {}, 0};
    EXPECT_EQ(CWapApplicationBlocks(errors, "/nonexistent/wap_app_mappings.ini", 9).Construct(set, &built.block, &built.count),
              E_INVALIDARG);
    EXPECT_STREQ(errors.GetErrorText(), "CVornWapset::ConstructACSSubblocks: Could not open sub block data mapping inifile.|");
    EXPECT_EQ(CWapApplicationBlocks(errors, "", 9).Deconstruct(set, Bytes{0x0E, 0, 0, 4}), E_INVALIDARG);
    EXPECT_EQ(CWapApplicationBlocks(errors, "", 9).Construct(set, nullptr, &built.count), E_POINTER);
}

// Received blocks whose sub-blocks lie about their lengths are refused, never looped over.
TEST_F(ApplicationBlocks, MalformedReceivedBlocksAreRefused)
{
    for (const Bytes& block : {Bytes{0x0E, 0, 0, 0}, Bytes{0x0E, 0, 0, 0x40, 12, 0, 0, 0, 0, 0, 1, 0, 0, 1},
                               Bytes{0x0E, 0, 0, 0x18, 12, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0},
                               Bytes{0x0E, 0, 0, 0x14, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               Bytes{0x0F, 0, 0, 0x08, 0, 0x30, 0, 0}, Bytes{0x22, 0, 0, 4}}) {
        CWapset read;
        EXPECT_EQ(Read(kSmtp, 9, read, block), VornStatus::NotFound) << block.size();
    }
}

}  // namespace
