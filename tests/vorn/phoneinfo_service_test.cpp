// The phone-information service against the simulated phone: the product-profile text of
// both forms, the reader's cases, the writes, and the refusals that leave the phone as it was.
#include <gtest/gtest.h>

#include <map>

#include "document/stream.h"
#include "support/info_requests.h"
#include "kxapi/link.h"
#include "kxapi/olk.h"
#include "phone/servers/info.h"
#include "support/item_test.h"
#include "trav/travstatus.h"
#include "vorn/vorn_productprofile/vornphoneinfo.h"

namespace {

using test_support::ItemTest;
using Pairs = std::map<BYTE, std::vector<DWORD>>;

constexpr char kLabel[] = "[Product Profile #A1D7BCB0-A2C9-11d5-AE38-00B0D06A3E29]\n";
const std::string kDemoText = std::string(kLabel) + "SETS 1\nELEMENTS 5\n\nSET 1\n1 1\n2 1\n5 3\n16 1\n32 7\n";

// The demo phone whose Info server is older than 2.64.0: the customer form, with `pairs`.
phone::Profile CustomerFormPhone(Pairs pairs)
{
    phone::Profile profile = phone::Profile::Demo();
    phone::InfoState& info = profile.Section<phone::InfoSection>().state;
    info.serverInformation.version = {2, 63, 255};
    info.profile = std::move(pairs);
    return profile;
}

// Customers 1 to 10 with the pairs (3, 0) and (4, 0), and what `changed` says.
Pairs TenCustomers(const Pairs& changed)
{
    Pairs pairs;
    for (BYTE customer = 1; customer <= 10; ++customer)
        pairs[customer] = {0x00030000, 0x00040000};
    for (const auto& [customer, elements] : changed)
        pairs[customer] = elements;
    return pairs;
}

class PhoneInfoService : public ItemTest {
protected:
    PhoneInfoService() { Attach(); }

    void Connect(const phone::Profile& profile)
    {
        ConnectPhone(profile);
        Attach();
    }
    // A service of its own for each phone: the server's version is read once in its life.
    void Attach()
    {
        CComPtr<IKvtConnection> kvt;
        ASSERT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        service = std::make_unique<CVornPhoneInfo>(nullptr);
        ASSERT_EQ(service->SetIKvtConnection(kvt), 0);
    }

    // The text the service writes for the phone, and its result.
    std::pair<LONG, std::string> Backup()
    {
        const CComPtr<IStorage> storage = test_support::MemoryStorage();
        CStreamEx stream(false);
        EXPECT_EQ(stream.Create(CStringW(u"Text"), storage), S_OK);
        const LONG result = service->VornGetProductProfile(&stream, 12000, 0);
        stream.Close();
        return {result, test_support::StreamText(storage, "Text").value_or("")};
    }
    // Loads `text` (raw, as it stands) and writes it to the phone.
    LONG Load(const std::string& text)
    {
        const CComPtr<IStorage> storage = test_support::MemoryStorage();
        test_support::WriteStream(storage, "Text", text);
        CStreamEx stream(false);
        EXPECT_EQ(stream.Open(CStringW(u"Text"), storage), S_OK);
        return service->VornLoadProductProfile(&stream);
    }
    LONG Restore(const std::string& text)
    {
        const LONG loaded = Load(text);
        return loaded != 0 ? loaded : service->VornInfoProdProfileWrite();
    }

    // The message ids (with the customer or sub-id byte) of the requests to the Info server.
    std::vector<std::string> InfoRequests() const { return productprofile_test::InfoRequests(Frames(), true); }
    const Pairs& PhoneProfile() { return dynamic_cast<phone::InfoServer&>(*router->FindServer(0x1B)).State().profile; }

    std::unique_ptr<CVornPhoneInfo> service;
};

TEST_F(PhoneInfoService, TheDemoPhonesTextIsTheDataFormsOneSet)
{
    const Pairs before = PhoneProfile();
    EXPECT_EQ(Backup(), std::make_pair(LONG{0}, kDemoText)) << service->GetErrorText();
    // The server information, the ISI version, the read of every pair: nothing written.
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"F0 02", "F0 12", "29 01"}));
    EXPECT_EQ(PhoneProfile(), before);

    // Restored into a blank phone, the profile is the demo's again, and so is its text.
    Connect(phone::MakeBlankProfile());
    ASSERT_EQ(Restore(kDemoText), 0) << service->GetErrorText();
    EXPECT_EQ(PhoneProfile(), phone::DemoInfoState().profile);
    EXPECT_EQ(Backup().second, kDemoText);
}

TEST_F(PhoneInfoService, TheCustomerFormHoldsCustomersOneToTenAndAShortSetRepeatsItsOwnPairs)
{
    Pairs pairs = TenCustomers({{1, {0x00030001, 0x00040000}}, {2, {0x00030000, 0x00040001}}, {3, {0x00050002}}});
    pairs[0] = {0x00090009};  // customer 0 is not written
    Connect(CustomerFormPhone(pairs));
    std::string expected = std::string(kLabel) + "SETS 10\nELEMENTS 2\n\nSET 1\n3 1\n4 0\n\nSET 2\n3 0\n4 1\n\nSET 3\n5 2\n5 2\n";
    for (int set = 4; set <= 10; ++set)
        expected += "\nSET " + std::to_string(set) + "\n3 0\n4 0\n";
    const auto [result, text] = Backup();
    ASSERT_EQ(result, 0) << service->GetErrorText();
    EXPECT_EQ(text, expected);
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"F0 02", "F0 12", "02 01"}));

    // Restored into a phone of other values, each customer gets its own pairs and no other's.
    Connect(CustomerFormPhone(TenCustomers({{3, {0x00050000}}})));
    ASSERT_EQ(Restore(text), 0) << service->GetErrorText();
    pairs.erase(0);
    EXPECT_EQ(PhoneProfile(), pairs);
    // The sets go from the last to the first, one write each.
    const std::vector<std::string> requests = InfoRequests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 2, requests.end()), std::vector<std::string>(10, "04 00"));
    std::vector<std::string> customers;
    for (const std::string& frame : Frames())
        if (frame.starts_with("> 00 00 10 1B") && frame.substr(29, 2) == "04")
            customers.push_back(frame.substr(44, 2));
    EXPECT_EQ(customers, (std::vector<std::string>{"0A", "09", "08", "07", "06", "05", "04", "03", "02", "01"}));
}

TEST_F(PhoneInfoService, ACustomerFormThatCannotBeStoredIsRefusedAndStoresNothing)
{
    const std::pair<Pairs, std::string> phones[] = {
        {{}, "the reply holds no product profile"},
        {{{0, {0x00010001}}}, "the reply holds no product profile"},
        {TenCustomers({{7, {}}}), "the reply holds no product profile of customer 7"},
    };
    for (const auto& [pairs, why] : phones) {
        Connect(CustomerFormPhone(pairs));
        const auto [result, text] = Backup();
        EXPECT_EQ(result, VornStatus::NotFound) << why;
        EXPECT_NE(std::string(service->GetErrorText()).find(why), std::string::npos) << service->GetErrorText();
        EXPECT_EQ(text, "");
    }
}

TEST_F(PhoneInfoService, APhoneThatTellsNeitherItsInformationNorItsIsiVersionIsNotTouched)
{
    // The older road wrote the profile back to the phone (customer id plus one) and stored
    // nothing, with success: now it is refused, and the phone is not written to.
    phone::Profile older = CustomerFormPhone(TenCustomers({}));
    older.Section<phone::InfoSection>().version = {0, 9};
    Connect(older);
    const Pairs before = PhoneProfile();
    auto [result, text] = Backup();
    EXPECT_EQ(result, VornStatus::General);
    EXPECT_NE(std::string(service->GetErrorText()).find("the Info server tells no ISI version"), std::string::npos);
    EXPECT_EQ(text, "");
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"F0 02", "F0 12"}));
    EXPECT_EQ(PhoneProfile(), before);

    Connect(phone::Profile::Demo());
    router->InjectFault(phone::Fault::Silence());
    std::tie(result, text) = Backup();
    EXPECT_EQ(result, VornStatus::TravFailed);
    EXPECT_NE(std::string(service->GetErrorText()).find("VornUpdateServerInfo couldn't read info;VORN = 0x80041009"), std::string::npos);
    EXPECT_EQ(text, "");
}

TEST_F(PhoneInfoService, ALoadCustomerIdLoadsItsDefaultsBeforeAnySetIsWritten)
{
    ASSERT_EQ(Restore("LOAD_CUSTOMER_ID 1\nSETS 1\nELEMENTS 1\nSET 1\n2 5\n"), 0) << service->GetErrorText();
    EXPECT_EQ(service->LoadedCustomerId(), 1);
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"F0 02", "F0 12", "0F 01", "2B 00"}));
    EXPECT_EQ(PhoneProfile().at(1), (std::vector<DWORD>{0x00010001, 0x00020005, 0x00050003, 0x00100001}));
    // A read from the phone forgets the customer: the text it writes has no LOAD_CUSTOMER_ID.
    EXPECT_EQ(Backup().second, kDemoText.substr(0, std::string(kLabel).size()) +
                                   "SETS 1\nELEMENTS 4\n\nSET 1\n1 1\n2 5\n5 3\n16 1\n");
    EXPECT_EQ(service->LoadedCustomerId(), 0);

    // Defaults the phone has not are the phone's status; nothing is written.
    const Pairs before = PhoneProfile();
    EXPECT_EQ(Restore("LOAD_CUSTOMER_ID 4\nSETS 1\nELEMENTS 1\nSET 1\n2 5\n"), VornStatus::General);
    EXPECT_STREQ(service->GetErrorText(), "CVornPhoneInfo::VornInfoProdProfileWrite unable to load default table 4;SRV = 0x2|");
    EXPECT_EQ(PhoneProfile(), before);
}

TEST_F(PhoneInfoService, TheCustomerFormTakesTenSetsOfAtMost255Pairs)
{
    Connect(CustomerFormPhone(TenCustomers({})));
    const Pairs before = PhoneProfile();
    std::string eleven = "SETS 11\nELEMENTS 1\n";
    for (int set = 1; set <= 11; ++set)
        eleven += "SET " + std::to_string(set) + "\n1 1\n";
    EXPECT_EQ(Restore(eleven), VornStatus::NotFound);
    std::string wide = "SETS 1\nELEMENTS 256\nSET 1\n";
    for (int pair = 0; pair < 256; ++pair)
        wide += std::to_string(pair) + " 1\n";
    EXPECT_EQ(Restore(wide), VornStatus::NotFound);
    EXPECT_STREQ(service->GetErrorText(),
                 "CVornPhoneInfo::VornInfoProdProfileWrite: 1 sets of 256 pairs do not fit the customer form (10 sets of 255 at "
                 "most)|");
    EXPECT_EQ(PhoneProfile(), before);

    // Nothing loaded, nothing written.
    EXPECT_EQ(Load("SETS 1\n"), VornStatus::FileError);
    EXPECT_EQ(service->VornInfoProdProfileWrite(), VornStatus::NotFound);
    EXPECT_STREQ(service->GetErrorText(), "CVornPhoneInfo::VornInfoProdProfileWrite: pointer is NULL |");
}

// One text and what the reader makes of it: the table, or the code and error text.
struct ReaderCase {
    const char* what;
    std::string text;
    ProductProfileTable table;
    LONG code = 0;
    std::string error = {};
};

ProductProfileTable Table(BYTE customer, WORD elements, std::vector<ProductProfileSet> sets) { return {customer, elements, std::move(sets)}; }
std::string Walk(const std::string& why) { return "VornInfoProdProfileFileRead - " + why + ";VORN = 0x80041008|"; }

TEST_F(PhoneInfoService, TheReaderIsWiderThanTheWriter)
{
    const ProductProfileTable one = Table(0, 1, {{{3}, {4}}});
    const std::string none = "VornInfoProdProfileFileRead; Expected SETS and ELEMENTS keywords first in stream.|";
    const ReaderCase cases[] = {
        {"the writer's form", std::string(kLabel) + "SETS 2\nELEMENTS 2\n\nSET 1\n3 1\n4 0\n\nSET 2\n3 0\n4 1\n",
         Table(0, 2, {{{3, 4}, {1, 0}}, {{3, 4}, {0, 1}}})},
        {"keywords in any case", "sets 1\nElements 1\nsEt 1\n3 4\n", one},
        {"ELEMENTS before SETS", "ELEMENTS 1\nSETS 1\nSET 1\n3 4\n", one},
        {"any white space", "SETS\t1\r\nELEMENTS  1\r\n\v\fSET 1\t3\r4\r\n", one},
        {"hexadecimal numbers", "SETS 0x1\nELEMENTS 0X2\nSET 0x1\n0x10 0xFFFF\n0x 1\n", Table(0, 2, {{{16, 0}, {65535, 1}}})},
        {"no label: read from the start", "SETS 1\nELEMENTS 1\nSET 1\n3 4\n", one},
        {"what stands before the label is not read", "SETS 9\n" + std::string(kLabel) + "SETS 1\nELEMENTS 1\nSET 1\n3 4\n", one},
        {"a line beginning with [ ends the text", "SETS 1\nELEMENTS 1\nSET 1\n3 4\n[Other #1]\nSET 2\n5 5\n", one},
        {"a last line without its line feed is read", "SETS 1\nELEMENTS 2\nSET 1\n1 2\n3 4", Table(0, 2, {{{1, 3}, {2, 4}}})},
        {"SET 0 is a set skipped", "SETS 2\nELEMENTS 1\nSET 0\n9 9\nSET 1\n3 4\n", one},
        {"SET 0 after the sets", "SETS 2\nELEMENTS 1\nSET 1\n3 4\nSET 0\nx y\n", one},
        {"LOAD_CUSTOMER_ID", "LOAD_CUSTOMER_ID 0xA\nSETS 1\nELEMENTS 1\nSET 1\n3 4\n", Table(10, 1, {{{3}, {4}}})},
        {"a last SET line without its line feed", "SETS 2\nELEMENTS 1\nSET 1\n1 1\nSET 2", {}, VornStatus::FileError,
         Walk("element(s) missing in SET 2 only 0 element(s) defiend (1 expected)")},
        {"a set broken off", "SETS 1\nELEMENTS 2\nSET 1\n1 1\n", {}, VornStatus::FileError,
         Walk("element(s) missing in SET 1 only 1 element(s) defiend (2 expected)")},
        {"a pair without its value", "SETS 1\nELEMENTS 2\nSET 1\n1 1\n2", {}, VornStatus::FileError,
         Walk("not a number trying to read featurevalue")},
        {"SET 2 before SET 0 leaves set 1 missing", "SETS 2\nELEMENTS 1\nSET 2\n3 4\nSET 0\n5 6\n", {}, VornStatus::FileError,
         Walk("set(s) missing only 1 set(s) defiend (1 expected)")},
        {"a set given twice", "SETS 2\nELEMENTS 1\nSET 1\n3 4\nSET 1\n5 6\n", {}, VornStatus::FileError, Walk("SET 1 given twice")},
        {"a set missing", "SETS 2\nELEMENTS 1\nSET 1\n3 4\n", {}, VornStatus::FileError,
         Walk("set(s) missing only 1 set(s) defiend (2 expected)")},
        {"SET 3 of two sets", "SETS 2\nELEMENTS 1\nSET 3\n3 4\n", {}, VornStatus::FileError, Walk("setnumber bigger than defined")},
        {"more pairs than ELEMENTS", "SETS 1\nELEMENTS 1\nSET 1\n3 4\n5 6\n", {}, VornStatus::FileError, Walk("more elements than defined")},
        {"a pair before the first SET", "SETS 1\nELEMENTS 1\n3 4\nSET 1\n3 4\n", {}, VornStatus::FileError, Walk("more elements than defined")},
        {"1x2 is no number", "SETS 1\nELEMENTS 1\nSET 1\n1x2 4\n", {}, VornStatus::FileError, Walk("not a number trying to read featurenumber")},
        {"0x1G is no number", "SETS 1\nELEMENTS 1\nSET 1\n3 0x1G\n", {}, VornStatus::FileError, Walk("not a number trying to read featurevalue")},
        {"70000 is no number", "SETS 1\nELEMENTS 1\nSET 1\n70000 4\n", {}, VornStatus::FileError, Walk("not a number trying to read featurenumber")},
        {"SET 256", "SETS 1\nELEMENTS 1\nSET 256\n3 4\n", {}, VornStatus::FileError, Walk("not a number after keyword SET")},
        {"a word of 21 characters", "SETS 1\nELEMENTS 1\nSET 1\n3 123456789012345678901\n", {}, VornStatus::WordTooLong,
         "VornInfoProdProfileFileRead - a word longer than 20 characters;VORN = 0x80041002|"},
        {"no SETS", "ELEMENTS 1\nSET 1\n3 4\n", {}, VornStatus::FileError,
         "VornInfoProdProfileFileRead unknown keyword encountered in file. File should start with either SETS or ELEMENTS;VORN = "
         "0x80041008|"},
        {"no ELEMENTS", "SETS 1\n", {}, VornStatus::FileError, none},
        {"an empty text", "", {}, VornStatus::FileError, none},
        {"SETS 0", "SETS 0\nELEMENTS 1\n", {}, VornStatus::FileError, none},
        {"SETS 256", "SETS 256\nELEMENTS 1\n", {}, VornStatus::FileError,
         "VornInfoProdProfileFileRead more than 255 sets after keyword SETS;VORN = 0x80041008|"},
        {"ELEMENTS x", "SETS 1\nELEMENTS x\n", {}, VornStatus::FileError,
         "VornInfoProdProfileFileRead not a number after keyword ELEMENTS;VORN = 0x80041008|"},
        {"LOAD_CUSTOMER_ID x", "LOAD_CUSTOMER_ID x\nSETS 1\nELEMENTS 1\n", {}, VornStatus::FileError,
         "VornInfoProdProfileFileRead not a number after keyword LOAD_CUSTOMER_ID;VORN = 0x80041008|"},
        {"LOAD_CUSTOMER_ID 11", "LOAD_CUSTOMER_ID 11\nSETS 1\nELEMENTS 1\n", {}, VornStatus::FileError,
         "VornInfoProdProfileFileRead LOAD_CUSTOMER_ID names no customer 0 to 10;VORN = 0x80041008|"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.text), c.code) << service->GetErrorText();
        if (c.code == 0) {
            EXPECT_EQ(service->LoadedProfile(), c.table);
            EXPECT_EQ(service->LoadedCustomerId(), c.table.customerId);
        } else {
            EXPECT_EQ(service->GetErrorText(), c.error);
            EXPECT_EQ(service->LoadedProfile(), ProductProfileTable{});  // a text that fails leaves none loaded
        }
    }
}

TEST(ProductProfileNumbers, DecimalOrHexadecimalUpTo65535)
{
    const std::pair<const char*, std::optional<WORD>> words[] = {
        {"0", 0}, {"65535", 65535}, {"65536", std::nullopt}, {"0X2", 2}, {"0x", 0}, {"0XFFFF", 65535}, {"0X10000", std::nullopt},
        {"1X2", std::nullopt}, {"0X1G", std::nullopt}, {"00X1", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt}, {"A", std::nullopt},
    };
    for (const auto& [word, number] : words)
        EXPECT_EQ(VornParseNumber(word), number) << word;
    EXPECT_EQ(VornParseByte("255"), 255);
    EXPECT_EQ(VornParseByte("256"), std::nullopt);
}

TEST_F(PhoneInfoService, TheInfoServersOperations)
{
    char text[96] = {};
    DWORD length = sizeof text;
    ASSERT_EQ(service->VornInfoSerNumRead(1, text, &length), 0) << service->GetErrorText();
    EXPECT_EQ(std::string(text, length), "354869010123458");
    length = sizeof text;
    EXPECT_EQ(service->VornInfoSerNumRead(9, text, &length), VornStatus::NotSupported);
    EXPECT_STREQ(service->GetErrorText(), "CVornPhoneInfo::VornInfoSerNumRead;SRV = 0x2|");
    EXPECT_EQ(service->VornInfoSerNumRead(256, text, &length), E_INVALIDARG);

    length = sizeof text;
    ASSERT_EQ(service->VornInfoProdInfoRead(0x0003, text, &length), 0) << service->GetErrorText();
    EXPECT_EQ(std::string(text, length), std::string("A1B2C3D4E\0" "0521544\0", 18));
    EXPECT_EQ(service->VornInfoProdInfoRead(0x10000, text, &length), E_INVALIDARG);
    EXPECT_STREQ(service->GetErrorText(), "CVornPhoneInfo::VornInfoProdInfoRead, 'wrong target';VORN = 0x80070057|");

    ASSERT_EQ(service->VornInfoProdInfoBandCsTypeWrite(0x11223344), 0) << service->GetErrorText();
    DWORD a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(service->VornInfoProductSpecificDataRead(&a, &b, &c, &d), 0) << service->GetErrorText();
    EXPECT_EQ((std::vector<DWORD>{a, b, c, d}), (std::vector<DWORD>{3, 0x11223344, 0, 1}));
    EXPECT_EQ(service->VornInfoProductSpecificDataRead(nullptr, &b, &c, &d), E_POINTER);

    ASSERT_EQ(service->VornInfoVerWrite(6, "0900\0" "0601", 9), 0) << service->GetErrorText();
    ASSERT_EQ(service->VornInfoProdInfoWrite(0x10, "F0451", 6), 0) << service->GetErrorText();
    EXPECT_EQ(service->VornInfoProdInfoWrite(0x10, "F045", 5), VornStatus::TravFailed);
    EXPECT_STREQ(service->GetErrorText(),
                 "MsgInfoProdInfoWrite - wrong flash code len|MSG=0x8004200a|CVornPhoneInfo::VornInfoProdInfoWrite;VORN = 0x80041009|");
    const phone::InfoState& info = dynamic_cast<phone::InfoServer&>(*router->FindServer(0x1B)).State();
    EXPECT_EQ(info.productCodes.texts.at('Q'), "F0451");
    const auto pci = std::ranges::find_if(info.versions, [](const phone::InfoState::Version& v) { return v.kind == 0x4A; });
    EXPECT_EQ(pci->text, "0601");

    EXPECT_EQ(service->VornInfoProdProfileDefaults(1), 0);
    EXPECT_EQ(service->VornInfoProdProfileDefaults(7), VornStatus::General);
    EXPECT_STREQ(service->GetErrorText(), "VornInfoProdProfileDefaults, phone returned error;SRV_27 = 0x2|VORN = 0x80041001|");
    EXPECT_EQ(service->VornInfoProdProfileDefaults(256), E_INVALIDARG);

    router->InjectFault(phone::Fault::Silence());
    length = sizeof text;
    EXPECT_EQ(service->VornInfoVerRead(1, text, &length), VornStatus::TravFailed);
    EXPECT_TRUE(std::string(service->GetErrorText()).ends_with("CVornPhoneInfo::VornInfoVerRead, 'TRAV error';VORN = 0x80041009|"));
}

}  // namespace
