#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_item.h"
#include "platform/handles.h"

namespace {

using frameworktest::MemoryStorage;
using frameworktest::TakeErrorDescription;

class DataItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = CTestItem::Create();
        ASSERT_TRUE(item);
        ASSERT_EQ(item->put_Name(CComBSTR(u"T9Dictionary")), S_OK);
        ASSERT_EQ(item->put_Version(CComBSTR(u"1.0")), S_OK);
        storage = MemoryStorage();
        ASSERT_TRUE(storage);
        abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(abortEvent);
        handlesBefore = platform::test::OpenHandleCount();
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override
    {
        // No call leaves a duplicate of the abort event open.
        EXPECT_EQ(platform::test::OpenHandleCount(), handlesBefore);
        CloseHandle(abortEvent);
    }

    HRESULT Call(const std::string& operation, IStorage* pIStorage, BSTR name, HANDLE event, LONG flags = 0)
    {
        return operation == "Backup" ? item->Backup(pIStorage, name, flags, event)
                                     : item->Restore(pIStorage, name, flags, event);
    }

    CComPtr<CComObject<CTestItem>> item;
    CComPtr<IStorage> storage;
    HANDLE abortEvent = nullptr;
    std::size_t handlesBefore = 0;
};

TEST_F(DataItemTest, ArgumentsAreCheckedInTheOrderStorageNameEventBeforeTheHook)
{
    const CComBSTR streamName(u"T9Dictionary");
    const CComBSTR empty(u"");
    HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    struct Case {
        bool storage;
        BSTR name;
        HANDLE event;
        const char* text;  // after "CDataItemBase<Derived>::<operation>: "
    } cases[] = {
        {false, empty, nullptr, "pIStorage == NULL"},
        {false, streamName, abortEvent, "pIStorage == NULL"},
        {true, empty, nullptr, "bstrStreamOrStorageName == \"\""},
        {true, nullptr, abortEvent, "bstrStreamOrStorageName == \"\""},  // a null BSTR is empty
        {true, streamName, nullptr, "Could not open Abort-event."},
        {true, streamName, closed, "Could not open Abort-event."},
    };
    for (const std::string operation : {"Backup", "Restore"})
        for (const Case& c : cases) {
            SCOPED_TRACE(operation + ": " + c.text);
            EXPECT_EQ(Call(operation, c.storage ? storage.p : nullptr, c.name, c.event), DataItemError::BadArguments);
            EXPECT_EQ(TakeErrorDescription(),
                      "Data item error: T9Dictionary 1.0: invalid argument: CDataItemBase<Derived>::" + operation + ": " +
                          c.text);
            EXPECT_TRUE(item->calls.empty());
            EXPECT_TRUE(item->IsAborted());  // no event left held
        }
}

TEST_F(DataItemTest, HookGetsTheStoredIdentityTheStreamNameAndTheFlagsAndItsResultGoesBack)
{
    item->action = [](CTestItem&) { return DataItemError::NameVersionNotServed; };
    EXPECT_EQ(Call("Backup", storage, CComBSTR(u"Stream 1"), abortEvent, static_cast<LONG>(0x80000001)),
              DataItemError::NameVersionNotServed);
    item->action = [](CTestItem&) { return S_FALSE; };
    EXPECT_EQ(Call("Restore", storage, CComBSTR(u"Stream 2"), abortEvent, 7), S_FALSE);

    ASSERT_EQ(item->calls.size(), 2u);
    const HookCall& backup = item->calls[0];
    EXPECT_EQ(backup.operation, "Backup");
    EXPECT_EQ(backup.item, (CItemIdentity{u"T9Dictionary", u"1.0"}));
    EXPECT_EQ(backup.storage, storage.p);
    EXPECT_EQ(backup.streamName, u"Stream 1");
    EXPECT_EQ(backup.flags, static_cast<LONG>(0x80000001));
    EXPECT_EQ(item->calls[1].operation, "Restore");
    EXPECT_EQ(item->calls[1].streamName, u"Stream 2");
    EXPECT_EQ(item->calls[1].flags, 7);
}

TEST_F(DataItemTest, UnsetNameAndVersionReachTheHookEmpty)
{
    auto fresh = CTestItem::Create();
    EXPECT_EQ(fresh->Backup(storage, CComBSTR(u"s"), 0, abortEvent), S_OK);
    ASSERT_EQ(fresh->calls.size(), 1u);
    EXPECT_EQ(fresh->calls[0].item, CItemIdentity{});
}

TEST_F(DataItemTest, WhatEscapesTheHookIsTranslatedAndTheEventIsClosed)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        HRESULT expected;
    } cases[] = {
        {"CHrException", [] { ThrowIfFailed(E_ACCESSDENIED); }, E_ACCESSDENIED},
        {"runtime_error", [] { throw std::runtime_error("no"); }, FrameworkError::StdException},
        {"out_of_range", [] { throw std::out_of_range("index"); }, FrameworkError::OutOfRange},
        {"not a std::exception", [] { throw 42; }, FrameworkError::UnknownException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item->action = [&](CTestItem& self) -> HRESULT {
            EXPECT_EQ(platform::test::OpenHandleCount(), handlesBefore + 1);  // the duplicate
            EXPECT_FALSE(self.IsAborted());
            c.raise();
            return S_OK;
        };
        EXPECT_EQ(Call("Restore", storage, CComBSTR(u"s"), abortEvent), c.expected);
        EXPECT_EQ(platform::test::OpenHandleCount(), handlesBefore);
        EXPECT_TRUE(item->IsAborted());
    }
    // The next call duplicates a new event.
    item->action = [](CTestItem& self) { return self.IsAborted() ? E_ABORT : S_OK; };
    EXPECT_EQ(Call("Backup", storage, CComBSTR(u"s"), abortEvent), S_OK);
}

TEST_F(DataItemTest, IsAbortedFollowsTheHostsEventDuringACallAndIsTrueOutsideOne)
{
    EXPECT_TRUE(item->IsAborted());
    std::vector<BOOL> seen;
    item->action = [&](CTestItem& self) {
        seen.push_back(self.IsAborted());
        SetEvent(abortEvent);  // the host aborts: the duplicate shows it
        seen.push_back(self.IsAborted());
        return S_OK;
    };
    EXPECT_EQ(Call("Backup", storage, CComBSTR(u"s"), abortEvent), S_OK);
    EXPECT_EQ(seen, (std::vector<BOOL>{FALSE, TRUE}));
    EXPECT_TRUE(item->IsAborted());

    seen.clear();
    EXPECT_EQ(Call("Restore", storage, CComBSTR(u"s"), abortEvent), S_OK);  // already set on entry
    EXPECT_EQ(seen, (std::vector<BOOL>{TRUE, TRUE}));
}

// A hook that runs the item again leaves the outer call its own event, and nothing open.
TEST_F(DataItemTest, ANestedCallGivesTheOuterCallItsEventBack)
{
    std::vector<BOOL> seen;
    item->action = [&](CTestItem& self) {
        if (self.calls.size() > 1)
            return S_OK;
        HANDLE inner = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        HRESULT hr = self.Restore(storage, CComBSTR(u"inner"), 0, inner);
        CloseHandle(inner);
        seen.push_back(self.IsAborted());  // the outer event, not set
        return hr;
    };
    EXPECT_EQ(Call("Backup", storage, CComBSTR(u"outer"), abortEvent), S_OK);
    EXPECT_EQ(seen, std::vector<BOOL>{FALSE});
    EXPECT_EQ(item->calls.size(), 2u);
}

TEST_F(DataItemTest, NameAndVersionAreOwnedCopies)
{
    auto fresh = CTestItem::Create();
    BSTR name = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(fresh->get_Name(&name), S_OK);
    EXPECT_EQ(name, nullptr);  // nothing set yet
    BSTR version = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(fresh->get_Version(&version), S_OK);
    EXPECT_EQ(version, nullptr);

    // Embedded zeros survive; the caller's string stays the caller's.
    CComBSTR given(5, u"ab\0cd");
    EXPECT_EQ(fresh->put_Name(given), S_OK);
    given.Empty();
    CComBSTR read;
    EXPECT_EQ(fresh->get_Name(&read), S_OK);
    EXPECT_EQ(read.view(), std::u16string_view(u"ab\0cd", 5));
    EXPECT_NE(static_cast<BSTR>(read), fresh->StoredName());

    // Storing the stored pointer again keeps it.
    EXPECT_EQ(fresh->put_Name(fresh->StoredName()), S_OK);
    CComBSTR again;
    EXPECT_EQ(fresh->get_Name(&again), S_OK);
    EXPECT_EQ(again.view(), read.view());

    EXPECT_EQ(fresh->put_Name(nullptr), S_OK);
    CComBSTR cleared;
    EXPECT_EQ(fresh->get_Name(&cleared), S_OK);
    EXPECT_FALSE(cleared);
}

TEST_F(DataItemTest, NullOutPointerIsEPointerWithTheSystemText)
{
    EXPECT_EQ(item->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), "Invalid pointer");
    EXPECT_EQ(item->get_Version(nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), "Invalid pointer");
}

TEST_F(DataItemTest, AnswersItsInterfacesAndErrorInformationForTheItemInterfaceOnly)
{
    CComQIPtr<ISupportErrorInfo> support(static_cast<IDataItemComponent*>(item.p));
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDataItemComponent), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISetSubsystemAccess), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);

    CComPtr<IUnknown> identity;
    ASSERT_EQ(support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID* iid : {&IID_IDataItemComponent, &IID_ISupportErrorInfo, &IID_IConnectionPointContainer,
                           &IID_ISetSubsystemAccess}) {
        CComPtr<IUnknown> asked, back;
        ASSERT_EQ(identity->QueryInterface(*iid, reinterpret_cast<void**>(&asked)), S_OK);
        ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
        EXPECT_EQ(back.p, identity.p);
    }
    CComPtr<IUnknown> none;
    EXPECT_EQ(identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

}  // namespace
