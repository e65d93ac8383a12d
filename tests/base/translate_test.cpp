#include "support/error_info.h"
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "host/diagnostic_log.h"
#include "platform/errorinfo.h"

namespace {

using test_support::TakeErrorDescription;

struct Item : CDiagnosticLogClient<Item> {};

struct TranslateCase {
    const char* name;
    std::function<void()> raise;
    HRESULT expected;
    const char* insert;   // a text the error information must contain; null: no information set
};

TEST(TranslateException, EachRowInOrder)
{
    const TranslateCase cases[] = {
        {"CHrException", [] { ThrowIfFailed(E_ACCESSDENIED); }, E_ACCESSDENIED, nullptr},
        {"CCoCreateException", [] { ThrowCoCreateIfFailed(REGDB_E_CLASSNOTREG, CLSID_NULL); }, REGDB_E_CLASSNOTREG, nullptr},
        {"CQueryInterfaceException", [] { ThrowQueryInterfaceIfFailed(E_NOINTERFACE, IID_IUnknown); }, E_NOINTERFACE, nullptr},
        {"unhandled, framework code", [] { ThrowUnhandledIfFalse(false, FrameworkError::NoSubsystemAccess); },
         FrameworkError::NoSubsystemAccess, ""},
        {"unhandled, E_POINTER", [] { ThrowUnhandledIfFalse(false, E_POINTER); }, E_POINTER, "Invalid pointer"},
        {"CException", [] { throw Qel::CException(SourcePosition()); }, FrameworkError::QelException, ""},
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, ""},
        {"out_of_range", [] { throw std::out_of_range("index 7 of 3"); }, FrameworkError::OutOfRange, "index 7 of 3"},
        {"length_error", [] { throw std::length_error("too long: 99"); }, FrameworkError::LogicError, "too long: 99"},
        {"runtime_error", [] { throw std::runtime_error("plain"); }, FrameworkError::StdException, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = host::RecordingLog::Create();
        Item item;
        item.AttachLog(log);
        log->Clear();
        SetErrorInfo(0, nullptr);

        HRESULT hr = GuardedCall(item.GetLog(), [&] {
            c.raise();
            return S_OK;
        });
        EXPECT_EQ(hr, c.expected);
        const std::string description = TakeErrorDescription();
        const auto records = log->Records();
        if (!c.insert) {
            EXPECT_EQ(description, "");
            EXPECT_TRUE(records.empty());
            continue;
        }
        EXPECT_NE(description, "");
        EXPECT_NE(description.find(c.insert), std::string::npos) << description;
        EXPECT_FALSE(description.ends_with("\r\n"));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, 1);
        EXPECT_EQ(records[0].method, host::LoggedRecord::Value);
        EXPECT_EQ(records[0].values, std::vector<LONG>{c.expected});
        EXPECT_EQ(records[0].text, "Instance: " + std::to_string(item.GetInstanceNumber()) + ", " + description);
    }
}

TEST(TranslateException, NonStandardThrowIsTheUnknownException)
{
    SetErrorInfo(0, nullptr);
    HRESULT hr = GuardedCall(nullptr, []() -> HRESULT { throw 42; });
    EXPECT_EQ(hr, FrameworkError::UnknownException);
    EXPECT_NE(TakeErrorDescription(), "");
}

TEST(SourcePosition, NamesTheCallersFileAndLine)
{
    try {
        ThrowIfFailed(E_FAIL);
        FAIL() << "nothing thrown";
    } catch (const Qel::CHrException& e) {
        const std::string expected = "translate_test.cpp(" + std::to_string(__LINE__ - 3) + ") : Warning: ";
        EXPECT_TRUE(std::string(e.what()).ends_with(expected)) << e.what();
    }
    EXPECT_NO_THROW(ThrowIfFailed(S_FALSE));
    EXPECT_NO_THROW(ThrowUnhandledIfFalse(true, E_FAIL));
}

TEST(FormatErrorInfo, HeadingAndDetailWithInserts)
{
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(ReportDataItemsError(DataItemError::BadArguments, "T9Dictionary", "1.0", "CDataItemBase<Derived>::Backup: pIStorage == NULL"),
              DataItemError::BadArguments);
    const std::string text = TakeErrorDescription();
    const auto colon = text.find(": ");
    ASSERT_NE(colon, std::string::npos) << text;  // "heading: detail"
    EXPECT_NE(text.find("T9Dictionary"), std::string::npos) << text;
    EXPECT_NE(text.find("1.0"), std::string::npos) << text;
    EXPECT_NE(text.find("pIStorage == NULL"), std::string::npos) << text;
}

TEST(FormatErrorInfo, SystemTextWhenTheModuleHasNone)
{
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(ReportDataItemsError(E_POINTER), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), "Invalid pointer");
}

TEST(FormatErrorInfo, NoTextAnywhereFallsBackToTheLastError)
{
    SetErrorInfo(0, nullptr);
    const HRESULT unknown = hr(0x841F7F7F);
    EXPECT_EQ(FormatErrorInfo(unknown, 0, "/nonexistent/kx_nothing.dll", {}, nullptr), unknown);
    const std::string text = TakeErrorDescription();
    EXPECT_NE(text, "");
    EXPECT_FALSE(text.ends_with("\r\n"));
}

TEST(FormatErrorInfo, DetailAloneWithoutHeading)
{
    SetErrorInfo(0, nullptr);
    // E_POINTER's heading 0x80000000 has no text: the detail stands alone.
    ReportFrameworkError(E_POINTER);
    EXPECT_EQ(TakeErrorDescription().find(": "), std::string::npos);
}

}  // namespace
