/*
 * Tests the message modules as built and the Python generators behind them. The module tests load
 * a library by name, format its texts with sample inserts and compare the result with the expected
 * wording, sharing LoadedModule for the handle and format() for the lookup. The generator tests
 * write small catalogs to a temporary folder, run the script as a child process and judge it by
 * its exit status or its output. They skip when KX_TEST_DATA is unset. No test leaves state that
 * another needs, so their order is free.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <vector>

#include "platform/codepage.h"
#include "platform/lasterror.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/resource_abi.h"
#include "platform/resources.h"

namespace {

using platform::MessageInsert;

// The message-table modules the system loads, with the families whose texts each holds.
struct Catalog {
    const char16_t* module;
    // 0x841F0001 belongs to family 0x841F. An empty list says that the module carries no messages
    // at all, which the first test checks against the module's own count.
    std::vector<DWORD> families;  // the codes' high 16 bits
};
const Catalog kCatalogs[] = {
    {u"kx_productdata_dataitems_lib.dll", {0x841F, 0x8410, 0x840B}},
    {u"kx_framework_libps.dll", {0x840E}},
    {u"kx_productdata_lib.dll", {0x841E}},
    {u"qelcommunicationstreamapi_msg.dll", {0x8400}},
    {u"kx_server_msg.dll", {0x8403}},
    {u"kx_utility_lib.dll", {}},
};

// Owns one module handle for the length of a scope. Copying is deleted because two owners would
// free the same handle twice. A failed load leaves the handle null, so callers test get() where
// the module must exist.
class LoadedModule {
public:
    // The data-file default is enough for reading messages and strings. Passing 0 loads the module
    // as code, which GetProcAddress needs.
    explicit LoadedModule(const char16_t* name, DWORD flags = LOAD_LIBRARY_AS_DATAFILE) : module_(LoadLibraryExW(name, nullptr, flags)) {}
    ~LoadedModule()
    {
        if (module_)
            FreeLibrary(module_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// The highest insert number a text references, and whether it references all below it.
std::pair<std::size_t, bool> inserts_of(const std::u16string& text)
{
    // std::regex works on narrow characters here. The pattern is plain ASCII, so multi-byte UTF-8
    // sequences in the text cannot match it by accident.
    std::string narrow = platform::wide_to_utf8(text);
    std::set<std::size_t> used;
    // The first alternative swallows an escaped percent sign, so "%%1" is not counted as insert 1.
    // Such a match leaves group 1 unset, which the loop tests. Insert numbers run from 1 to 99.
    static const std::regex insert("%%|%([1-9][0-9]?)");
    for (auto it = std::sregex_iterator(narrow.begin(), narrow.end(), insert); it != std::sregex_iterator(); ++it)
        if ((*it)[1].matched)
            used.insert(std::stoul((*it)[1].str()));
    // The set holds distinct numbers from 1 up, so its size equals the highest only when none is
    // missing. Inserts 1 and 3 give highest 3 but size 2, hence false; a text without inserts
    // gives 0 and true.
    std::size_t highest = used.empty() ? 0 : *used.rbegin();
    return {highest, used.size() == highest};
}

std::optional<std::u16string> format(HMODULE module, DWORD code, std::span<const MessageInsert> inserts)
{
    // Both sources are named, so a code the module lacks can still find a system text, as
    // E_POINTER does in the cases below. The result is empty when no text can be built.
    return platform::format_message(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, code,
                                    inserts);
}

TEST(Catalogs, EveryTextEndsItsLineTakesItsInsertsAndHasAHeading)
{
    for (const auto& catalog : kCatalogs) {
        SCOPED_TRACE(platform::wide_to_utf8(catalog.module));
        LoadedModule module(catalog.module, 0);  // loaded as code, to read its table
        ASSERT_NE(module.get(), nullptr);
        auto* resources = reinterpret_cast<const KxModuleResources*>(GetProcAddress(module.get(), KX_MODULE_RESOURCES_SYMBOL));
        ASSERT_NE(resources, nullptr);
        EXPECT_EQ(resources->messageCount == 0, catalog.families.empty());

        std::vector<std::string> texts;
        std::vector<MessageInsert> inserts;
        // Builds the markers "<1>" to "<9>". The brackets tell an inserted marker from a digit
        // that the message itself contains.
        for (int i = 0; i < 9; ++i)
            texts.push_back("<" + std::to_string(i + 1) + ">");
        for (const auto& text : texts)
            inserts.emplace_back(text);

        for (std::uint32_t i = 0; i < resources->messageCount; ++i) {
            const DWORD code = resources->messages[i].id;
            const std::u16string text = resources->messages[i].text;
            SCOPED_TRACE(::testing::Message() << std::hex << code);
            // error_text cuts exactly two characters off the end, so a text without this line end
            // would lose part of its wording.
            EXPECT_TRUE(text.ends_with(u"\r\n"));
            EXPECT_NE(std::find(catalog.families.begin(), catalog.families.end(), code >> 16), catalog.families.end());
            // Clearing the low 16 bits gives the heading's code: 0x841F000E leads to 0x841F0000.
            // It is formatted with no inserts, so a heading must not need any.
            EXPECT_TRUE(format(module.get(), code & 0xFFFF0000, {}));  // the heading

            auto [highest, contiguous] = inserts_of(text);
            EXPECT_TRUE(contiguous) << "an insert number is skipped";
            // Must stop the test here, because first(highest) on a span shorter than that is
            // undefined. It also limits a text to nine inserts.
            ASSERT_LE(highest, inserts.size());
            auto formatted = format(module.get(), code, std::span(inserts).first(highest));
            ASSERT_TRUE(formatted);
            for (std::size_t n = 0; n < highest; ++n)
                EXPECT_NE(platform::wide_to_utf8(*formatted).find(texts[n]), std::string::npos) << "insert " << n + 1;
            if (highest > 0) {
                // One insert too few must make formatting fail as a whole, not yield a text with a
                // gap.
                EXPECT_FALSE(format(module.get(), code, std::span(inserts).first(highest - 1)));
            }
        }
    }
}

// The texts as the system's error report builds them: heading and detail without their line
// ends, joined by ": ".
std::string error_text(const char16_t* moduleName, DWORD code, std::span<const MessageInsert> inserts)
{
    LoadedModule module(moduleName);
    // Drops the closing "\r\n" by length, without looking at it.
    auto strip = [](std::u16string text) { return platform::wide_to_utf8(text.substr(0, text.size() - 2)); };
    // E_POINTER is 0x80004003, so its heading would be 0x80000000. No text is found for that, and
    // the result is the detail alone: "Invalid pointer".
    auto heading = format(module.get(), code & 0xFFFF0000, inserts);
    auto detail = format(module.get(), code, inserts);
    if (!detail)
        return "(no text)";
    return heading ? strip(*heading) + ": " + strip(*detail) : strip(*detail);
}

TEST(Catalogs, HeadingAndDetailForm)
{
    struct Case {
        const char16_t* module;
        DWORD code;
        std::vector<MessageInsert> inserts;
        std::string text;
    };
    // The inserts mix wide and narrow strings, signed and unsigned numbers and hr() values, to
    // show how each kind is printed. For 0x8403002C the numbers 0x1B, 0x07 and 0 come out as two
    // hex digits, the last as "0x00"; for 0x8403002A the numbers 3 and 5 come out as "3.5".
    const std::vector<Case> cases = {
        {u"kx_productdata_dataitems_lib.dll", 0x841F0001, {u"T9Dictionary", u"1.0", "CDataItemBase<Derived>::Backup: pIStorage == NULL"},
         "Data item error: T9Dictionary 1.0: invalid argument: CDataItemBase<Derived>::Backup: pIStorage == NULL"},
        {u"kx_productdata_dataitems_lib.dll", 0x841F000E, {u"Gda", u"1.0", "CHandlerBase::WriteDataToXml", hr(0x841F183B)},
         "Data item error: Gda 1.0: CHandlerBase::WriteDataToXml: the XML document cannot be written (0x841F183B)"},
        {u"kx_productdata_dataitems_lib.dll", 0x841F0087, {"CPdEncoder::WriteSignedField", -129, 8u},
         "Data item error: CPdEncoder::WriteSignedField: the value -129 does not fit a signed 8-bit field"},
        {u"kx_productdata_dataitems_lib.dll", 0x841F1846, {"0x00000001", "0x05", "NVD server", "00,00,", "01,02,"},
         "Data item error: NVD server refused to read the setting 0x00000001 with status 0x05. Request: 00,00, Response: 01,02,"},
        {u"kx_productdata_dataitems_lib.dll", static_cast<DWORD>(E_POINTER), {}, "Invalid pointer"},
        {u"kx_productdata_lib.dll", 0x841E8005, {u"T9Dictionary", u"Unexpected end of input", u"<a>", 3, 7, hr(0xC00CE55F)},
         "Item stream error: Stream T9Dictionary is not well-formed XML: Unexpected end of input (line 3, position 7, error 0xC00CE55F): <a>"},
        {u"kx_framework_libps.dll", 0x840E0504, {"vector::_M_range_check"}, "Framework error: Logic error: vector::_M_range_check"},
        {u"qelcommunicationstreamapi_msg.dll", 0x8400A00E, {DWORD{2}, "SOFTWARE\\Velmora\\Brimo"},
         "Communication stream error: The core communication library cannot be located: error 2 reading SOFTWARE\\Velmora\\Brimo"},
        {u"kx_server_msg.dll", 0x8403002C, {DWORD{0x1B}, DWORD{0x07}, DWORD{0}},
         "Message API error: The phone server 0x1B does not know the message 0x07 (sub-message 0x00)"},
        {u"kx_server_msg.dll", 0x8403002A, {"Qel::ServerApi::Cldr::CEntryReadResp::SetIsiVersion()", DWORD{3}, DWORD{5}},
         "Message API error: Qel::ServerApi::Cldr::CEntryReadResp::SetIsiVersion(): ISI version 3.5 is outside the range of the class"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_text(c.module, c.code, c.inserts), c.text) << std::hex << c.code;
}

TEST(Catalogs, NamesOfThePhoneServers)
{
    LoadedModule utility(u"kx_utility_lib.dll");
    ASSERT_NE(utility.get(), nullptr);
    char name[64];
    // Has to succeed before name is compared, since the buffer starts uninitialised. LoadStringA
    // returns the length copied, and 0 for an absent string.
    ASSERT_GT(LoadStringA(utility.get(), 0x1B, name, sizeof name), 0);
    EXPECT_STREQ(name, "Product information server");
    // Every server the generated message classes address has a name.
    for (UINT resource : {0x43, 0x7A, 0x6D, 0x23, 0x39, 0xBA, 0x1B, 0x13, 0x3E, 0xCF, 0x0E, 0x38, 0x66, 0x05, 0x02})
        EXPECT_GT(LoadStringA(utility.get(), resource, name, sizeof name), 0) << std::hex << resource;
    // Cleared first, so that the error read below can only come from the failed lookup and not
    // from an earlier call.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(utility.get(), 0xFE, name, sizeof name), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// The generator refuses a catalog with a mistake, so that the build stops on it.
TEST(Catalogs, GeneratorRefusesMistakes)
{
    const char* data = std::getenv("KX_TEST_DATA");  // set by CTest: <source>/tests/data
    if (!data)
        GTEST_SKIP() << "KX_TEST_DATA is not set";
    // Two steps up from <source>/tests/data is <source>, where the messages folder lies.
    auto generator = std::filesystem::path(data).parent_path().parent_path() / "messages" / "make_resources.py";
    ASSERT_TRUE(std::filesystem::exists(generator));
    // The process id keeps test processes that run at the same time out of each other's folders.
    auto folder = std::filesystem::temp_directory_path() / ("kx_catalog_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    // Pairs a catalog with the exit status it must give. The accepted ones stand beside the
    // refused ones to show that the refusal comes from the mistake: 70000, for instance, exceeds
    // the 65535 that a 16-bit string id can hold.
    const std::pair<const char*, int> cases[] = {
        {"0x84030001  %1: the list is empty (index %2!u!)\n[strings]\n27  Info\n[version]\nfile 1.0.0.0\n", 0},
        {"0x84030001  one\n0x84030001  twice\n", 1},
        {"0x84030001  %1!u the closing mark is missing\n", 1},
        {"0x84030001\n", 1},
        {"0x1234567890  too large\n", 1},
        {"[strings]\n70000  too large for a string id\n", 1},
        {"[version]\nfile 1.0\n", 1},
        {"[nowhere]\n", 1},
        {"@namespace Qel::Error\n0x84030001  @ListEmpty  %1: empty\n", 0},
        {"0x84030001  @ListEmpty  named before any namespace\n", 1},
        {"@namespace Error\n0x84030001  @ListEmpty  one\n0x84030002  @ListEmpty  twice\n", 1},
        {"@namespace Error\n0x84030001  @List-Empty  not an identifier\n", 1},
        {"@namespace Error\n0x84030001  @ListEmpty\n", 1},
        {"@namespace 9Error\n", 1},
    };
    for (const auto& [text, status] : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the generator starts. Opening it again truncates the previous case.
        std::ofstream(folder / "catalog.txt") << text;
        std::string command = "python3 '" + generator.string() + "' '" + (folder / "catalog.txt").string() + "' '" +
                              (folder / "out.cpp").string() + "' 2>/dev/null";
        int result = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A child that did not exit normally
        // becomes -1, which matches neither expected value.
        EXPECT_EQ(WIFEXITED(result) ? WEXITSTATUS(result) : -1, status) << text;
    }
    // With an error code given, a failed clean-up neither throws nor fails the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

namespace {

// The generated constants and the build's check of the codes the sources spell as numbers:
// a code without a text stops the build, and the header holds every named code.
TEST(Catalogs, CodesGeneratorWritesConstantsAndChecksSources)
{
    const char* data = std::getenv("KX_TEST_DATA");
    if (!data)
        GTEST_SKIP() << "KX_TEST_DATA is not set";
    auto generator = std::filesystem::path(data).parent_path().parent_path() / "messages" / "make_codes.py";
    ASSERT_TRUE(std::filesystem::exists(generator));
    auto folder = std::filesystem::temp_directory_path() / ("kx_codes_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "src");
    // One code has a name and one has only a text, which separates the two modes: a constant needs
    // the name, the source check just the text.
    std::ofstream(folder / "kx_one.txt") << "0x84030000  Heading\n@namespace Qel::Error\n0x84030001  @ListEmpty  empty\n"
                                            "0x84030002  not named\n";
    const auto run = [&](const std::string& arguments) {
        const std::string command = "python3 '" + generator.string() + "' " + arguments + " 2>/dev/null";
        const int result = std::system(command.c_str());
        return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    };
    const std::string catalog = "'" + (folder / "kx_one.txt").string() + "'";

    // The header takes its name from the catalog: kx_one.txt yields kx_one.h.
    ASSERT_EQ(run("header '" + folder.string() + "' " + catalog), 0);
    std::ifstream header(folder / "kx_one.h");
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("namespace Qel::Error {\ninline constexpr HRESULT ListEmpty = hr(0x84030001);\n}"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("0x84030002"), std::string::npos) << text;

    const std::string check = "check '" + (folder / "stamp").string() + "' " + catalog + " -- '" + (folder / "src").string() + "'";
    // 0x84030002 passes because it has a text, though no name. 0x80004005 lies outside the
    // catalog's family 0x8403 and is let through. 0x84030003 is in that family without a text, so
    // the check fails.
    const std::pair<const char*, int> sources[] = {
        {"constexpr HRESULT kKnown = hr(0x84030002);\n", 0},
        {"constexpr HRESULT kOtherFamily = hr(0x80004005);\n", 0},
        {"constexpr HRESULT kNoText = hr(0x84030003);\n", 1},
    };
    for (const auto& [source, status] : sources) {
        // Overwrites the same header, so a run sees one source only.
        std::ofstream(folder / "src" / "code.h") << source;
        EXPECT_EQ(run(check), status) << source;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
