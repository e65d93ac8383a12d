/*
 * Checks FormatMessageW and FormatMessageA of the platform layer: finding a text in a module's
 * table, among the system texts or in the caller's own string, and then filling in its inserts.
 * The fixture loads a module as a data file, and its format helper reduces a call to one value,
 * either the text or the last error, so that tables can hold both outcomes. The tests of buffers
 * and of the narrow form call the functions directly, since sizes, ownership and raw bytes are
 * their subject. Checks at compile time fix which types an insert accepts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

#include "platform/lasterror.h"
#include "platform/message.h"
#include "platform/module.h"

namespace {

using platform::MessageInsert;

// Checked by the compiler, so a change that lets in or shuts out one of these types stops the
// build.
static_assert(std::is_constructible_v<MessageInsert, DWORD> && std::is_constructible_v<MessageInsert, HRESULT> &&
              std::is_constructible_v<MessageInsert, BYTE>);
static_assert(!std::is_constructible_v<MessageInsert, std::uint64_t> && !std::is_constructible_v<MessageInsert, bool> &&
                  !std::is_constructible_v<MessageInsert, char>,
              "inserts are texts or numbers of at most 32 bits");
// An lvalue string is accepted and an rvalue refused, so a test has to name a string that it
// passes as an insert, as wideName below.
static_assert(!std::is_constructible_v<MessageInsert, std::string&&> && !std::is_constructible_v<MessageInsert, CStringW&&> &&
                  std::is_constructible_v<MessageInsert, const std::string&> && std::is_constructible_v<MessageInsert, const CStringW&>,
              "an insert never refers to a temporary string");

// The array flag belongs to the Win32 form of the call. Cases below that pass
// FORMAT_MESSAGE_FROM_STRING alone get their inserts without it.
constexpr DWORD kFromModule = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;

// The test server's message table, loaded as the system loads message modules.
class Messages : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test formats with a null
    // module.
    void SetUp() override { ASSERT_NE(module_, nullptr); }
    void TearDown() override { FreeLibrary(module_); }

    // The text, or the last error when there is none.
    std::variant<std::u16string, DWORD> format(DWORD flags, DWORD id, std::vector<MessageInsert> inserts = {}, LPCVOID source = nullptr)
    {
        // Cleared so that an error code returned below was set by this call.
        SetLastError(0);
        char16_t buffer[256];
        // Without a source of its own a case gets the fixture's module. The flags decide whether
        // the pointer is used: the "no source" case passes the module too, and still fails.
        DWORD length = FormatMessageW(flags, source ? source : module_, id, 0, buffer, 256, inserts);
        // Length 0 is how the call reports failure, so an empty text could not be told from an
        // error here.
        if (length == 0)
            return GetLastError();
        // The length leaves out the terminating zero, which must still be in the buffer.
        EXPECT_EQ(buffer[length], u'\0');
        return std::u16string(buffer, length);
    }

    // Runs when the fixture object is built, which is once for each test and before SetUp.
    HMODULE module_ = LoadLibraryExW(u"kx_test_server.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
};

using Result = std::variant<std::u16string, DWORD>;

TEST_F(Messages, InsertsAndEscapesOfTheMessageTable)
{
    // Declared before the table and kept in a variable, because an insert does not accept a
    // temporary string.
    const std::u16string wideName = u"Wide\u00e9";
    // expected holds either the text or the error code. A text left null makes format fall back to
    // the module.
    struct Case {
        const char* what;
        DWORD flags;
        DWORD id;
        std::vector<MessageInsert> inserts;
        Result expected;
        const char16_t* text = nullptr;  // the source of FORMAT_MESSAGE_FROM_STRING
    };
    // The rows pin down these rules. 0x841F0001 is 2216624129 unsigned, and less 2^32 it is
    // -2078343167 under !d!. A width also applies to a text: !5d! puts one blank before the four
    // letters of "text". With the width mask the break inside "Two\r\nlines" stays, while the line
    // end of "Line one" becomes a blank. Spare inserts are ignored, but a missing one fails with
    // ERROR_INVALID_PARAMETER, as does a line width such as 80.
    const std::vector<Case> cases = {
        {"plain", kFromModule, 0x20000001, {}, u"Plain text\r\n"},
        {"text and number", kFromModule, 0x20000002, {"Contacts", DWORD{12}}, u"Contacts has 12 items\r\n"},
        {"more inserts than used", kFromModule, 0x20000002, {"Contacts", 3, "unused"}, u"Contacts has 3 items\r\n"},
        {"printf forms", kFromModule, 0x20000003, {hr(0x841F0001)}, u"Code 0x841F0001, hex 841f0001, signed -2078343167\r\n"},
        {"line break and end", kFromModule, 0x20000004, {}, u"Two\r\nlines"},
        {"escapes", kFromModule, 0x20000005, {}, u"Tab\there, 100% sure, \r and  blank\r\n"},
        {"wide and narrow texts", kFromModule, 0x20000006, {"narrow", wideName}, u"Wide insert Wide\u00e9 after narrow\r\n"},
        {"text beyond Latin-1", kFromModule, 0x20000007, {}, u"Snowman \u2603 and caf\u00e9 \U0001F600\r\n"},
        {"a number under %s", FORMAT_MESSAGE_FROM_STRING, 0, {DWORD{42}}, u"[42]", u"[%1]"},
        {"a text under !d!", FORMAT_MESSAGE_FROM_STRING, 0, {"text"}, u"[ text]", u"[%1!5d!]"},
        {"a line end of the caller's text", FORMAT_MESSAGE_FROM_STRING, 0, {}, u"a\r\nb\n", u"a\r\nb\n"},
        {"ignored inserts stay", kFromModule | FORMAT_MESSAGE_IGNORE_INSERTS, 0x20000003, {}, u"Code 0x%1!08lX!, hex %1!x!, signed %1!d!\r\n"},
        {"one line", kFromModule | FORMAT_MESSAGE_MAX_WIDTH_MASK, 0x20000004, {}, u"Two\r\nlines"},
        {"one line, line end", kFromModule | FORMAT_MESSAGE_MAX_WIDTH_MASK, 0x20000008, {}, u"Line one "},
        {"missing insert", kFromModule, 0x20000002, {"Contacts"}, DWORD{ERROR_INVALID_PARAMETER}},
        {"missing code", kFromModule, 0x20000099, {}, DWORD{ERROR_MR_MID_NOT_FOUND}},
        {"missing everywhere", kFromModule | FORMAT_MESSAGE_FROM_SYSTEM, 0x20000099, {}, DWORD{ERROR_MR_MID_NOT_FOUND}},
        {"no source", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0x20000001, {}, DWORD{ERROR_INVALID_PARAMETER}},
        {"line width", kFromModule | 80, 0x20000001, {}, DWORD{ERROR_INVALID_PARAMETER}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure, including one from the check inside format.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format(c.flags, c.id, c.inserts, c.text), c.expected);
    }
}

TEST_F(Messages, MalformedFormatsFail)
{
    // An unclosed specification, a width taken from an insert, and an empty specification. Two
    // inserts are supplied, so a missing insert cannot be the cause of the failure.
    for (const char16_t* text : {u"%1!d", u"%1!*d!", u"%1!!"}) {
        EXPECT_EQ(format(FORMAT_MESSAGE_FROM_STRING, 0, {DWORD{1}, DWORD{2}}, text), Result(DWORD{ERROR_INVALID_PARAMETER}))
            << platform::wide_to_utf8(text);
    }
    // A percent sign at the very end stands for itself and is no error.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_STRING, 0, {}, u"100%"), Result(u"100%"));
    // %11 must be read as the eleventh insert, "k", and not as "a" followed by a 1. %0 ends the
    // message, so the rest of the text is dropped.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_STRING, 0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, u"%11 %1%0 dropped"),
              Result(u"k a"));
}

TEST_F(Messages, SystemTextsForTheCommonCodes)
{
    // E_INVALIDARG is 0x80070057: its low 16 bits are the Win32 code 87 and give that code's text.
    // ERROR_FILE_NOT_FOUND goes in as the bare code.
    const std::pair<HRESULT, std::u16string_view> cases[] = {
        {E_POINTER, u"Invalid pointer\r\n"},
        {E_FAIL, u"Unspecified error\r\n"},
        {E_NOINTERFACE, u"No such interface supported\r\n"},
        {REGDB_E_CLASSNOTREG, u"Class not registered\r\n"},
        {E_INVALIDARG, u"The parameter is incorrect.\r\n"},  // a Win32 code in an HRESULT
        {static_cast<HRESULT>(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, static_cast<DWORD>(code)), Result(std::u16string(text)))
            << std::hex << code;
    // For these codes it is enough that a text exists and ends its line; the wording is left open.
    for (HRESULT code : {E_UNEXPECTED, E_NOTIMPL, E_OUTOFMEMORY, E_ABORT, E_HANDLE, E_ACCESSDENIED, CLASS_E_CLASSNOTAVAILABLE,
                         DISP_E_MEMBERNOTFOUND, DISP_E_TYPEMISMATCH, STG_E_FILENOTFOUND, STG_E_ACCESSDENIED, STG_E_INVALIDNAME}) {
        auto result = format(FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(code));
        // Fatal, because std::get below throws when the result holds an error code.
        ASSERT_TRUE(std::holds_alternative<std::u16string>(result)) << std::hex << code;
        EXPECT_TRUE(std::get<std::u16string>(result).ends_with(u"\r\n"));
    }
    // No heading for a family: the code with its low bits cleared has no text.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM, 0x80070000), Result(DWORD{ERROR_MR_MID_NOT_FOUND}));
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM, 0x80000000), Result(DWORD{ERROR_MR_MID_NOT_FOUND}));
}

TEST_F(Messages, ModuleWithoutTableFallsBackToTheSystem)
{
    HMODULE client = LoadLibraryExW(u"kx_test_client.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(client, nullptr);
    // A module with no table gives another error than a table without the code, which is
    // ERROR_MR_MID_NOT_FOUND in the cases above. With the system flag both fall back to the system
    // text.
    EXPECT_EQ(format(kFromModule, static_cast<DWORD>(E_POINTER), {}, client), Result(DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND}));
    EXPECT_EQ(format(kFromModule | FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(E_POINTER), {}, client), Result(u"Invalid pointer\r\n"));
    EXPECT_EQ(format(kFromModule | FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(E_POINTER)), Result(u"Invalid pointer\r\n"));
    FreeLibrary(client);
    int notAModule = 0;
    // A pointer that is no module fails outright, even with the system flag set: the fallback
    // covers missing texts, not bad handles.
    EXPECT_EQ(format(kFromModule | FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(E_POINTER), {}, &notAModule),
              Result(DWORD{ERROR_INVALID_HANDLE}));
}

TEST_F(Messages, BuffersFixedAndAllocated)
{
    char16_t exact[12];  // "Plain text\r\n" and its zero would need 13
    SetLastError(0);
    // A buffer one character short gives 0 and an error, not a shortened text.
    EXPECT_EQ(FormatMessageW(kFromModule, module_, 0x20000001, 0, exact, 12), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char16_t fits[13];
    EXPECT_EQ(FormatMessageW(kFromModule, module_, 0x20000001, 0, fits, 13), 12u);

    LPWSTR allocated = nullptr;
    const MessageInsert inserts[] = {"Calendar", DWORD{2}};
    // With the allocate flag the buffer argument is really the address of a pointer, hence the
    // cast, and the size is a minimum, so 0 will do. The text then belongs to the caller, who
    // frees it with LocalFree.
    DWORD length = FormatMessageW(kFromModule | FORMAT_MESSAGE_ALLOCATE_BUFFER, module_, 0x20000002, 0,
                                  reinterpret_cast<LPWSTR>(&allocated), 0, inserts);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string_view(allocated, length), u"Calendar has 2 items\r\n");
    EXPECT_EQ(allocated[length], u'\0');
    EXPECT_EQ(LocalFree(allocated), nullptr);

    // Starts as a non-null value, so the null after the failed call shows that the call wrote it.
    LPSTR narrow = reinterpret_cast<LPSTR>(1);
    EXPECT_EQ(FormatMessageA(kFromModule | FORMAT_MESSAGE_ALLOCATE_BUFFER, module_, 0x20000099, 0, reinterpret_cast<LPSTR>(&narrow), 0), 0u);
    EXPECT_EQ(narrow, nullptr);  // nothing to free after a failure
    // The 64 asks for at least that much room; the result is still the text's own length.
    EXPECT_EQ(FormatMessageA(kFromModule | FORMAT_MESSAGE_ALLOCATE_BUFFER, module_, 0x20000001, 0, reinterpret_cast<LPSTR>(&narrow), 64), 12u);
    EXPECT_STREQ(narrow, "Plain text\r\n");
    LocalFree(narrow);
}

TEST_F(Messages, NarrowFormInTheAnsiCodePage)
{
    char buffer[128];
    const MessageInsert inserts[] = {"caf\xE9", u"\u20AC"};
    // Each character takes one byte, \xE9 for the accented letter and \x80 for the euro sign, so
    // the length is 4 + 9 + 1 = 14.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "%1 costs 3 %2!s!", 0, 0, buffer, sizeof buffer, inserts), 14u);
    EXPECT_STREQ(buffer, "caf\xE9 costs 3 \x80");
    // The snowman has no place in the code page and becomes a question mark. The 18 bytes up to
    // the accented letter are compared; what follows is left open, apart from there being
    // something.
    EXPECT_GT(FormatMessageA(kFromModule, module_, 0x20000007, 0, buffer, sizeof buffer), 18u);
    EXPECT_EQ(std::string_view(buffer, 18), "Snowman ? and caf\xE9");
}

}  // namespace
