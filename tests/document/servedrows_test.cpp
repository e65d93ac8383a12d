#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_item.h"

namespace {

using frameworktest::MemoryStorage;
using frameworktest::TakeErrorDescription;

KX_DEFINE_GUID(CLSID_RowedItem, "0E7C4F2A-5B1D-4C83-9A6E-2D8F1B3C5A02");

// An item that declares its rows: the second version is backed up only.
class CRowedItem : public CDataItemClass<CRowedItem, &CLSID_RowedItem> {
public:
    static constexpr std::u16string_view kServedClass = u"CRowedItem";
    // The third value is handed to the hook as row.data. A row without a fourth value serves both
    // calls, as the first one shows.
    static constexpr ServedRow<int> kServedRows[] = {
        {u"Rowed", u"1.0", 1},
        {u"Rowed", u"2.0", 2, ServedCalls::Backup},
    };

    HRESULT BackupDataItem(const ServedRow<int>& row, const CItemIdentity&, IStorage*, const CStringW&, LONG)
    {
        rows.push_back(row.data);
        return S_OK;
    }
    HRESULT RestoreDataItem(const ServedRow<int>& row, const CItemIdentity&, IStorage*, const CStringW&, LONG)
    {
        // The minus sign lets one vector tell a Restore of row 1 from a Backup of row 1.
        rows.push_back(-row.data);
        return S_OK;
    }

    std::vector<int> rows;  // the data of each row a hook received; negative for Restore
};

// A service that answers the link with a fixed result.
struct ScriptedService {
    LONG answer = 0;
    int taken = 0;
    // AttachLink calls this by name on whatever service type it is given, so no interface is
    // needed; the counter shows that it is called once.
    LONG SetIKvtConnection(IUnknown*)
    {
        ++taken;
        return answer;
    }
};

TEST(ServedRows, TheSkeletonHandsTheHookItsRowAndRefusesEveryOtherPairBeforeIt)
{
    struct Case {
        bool backup;
        const char16_t* name;
        const char16_t* version;
        // 0 is free as a mark because the rows carry 1 and 2.
        int row;  // 0: refused
    } cases[] = {
        {true, u"Rowed", u"1.0", 1},   {false, u"Rowed", u"1.0", -1}, {true, u"Rowed", u"2.0", 2},
        {false, u"Rowed", u"2.0", 0},  // a row served for Backup only
        {true, u"rowed", u"1.0", 0},   {true, u"Rowed", u"1.00", 0},  {false, u"", u"", 0},
    };
    const CComPtr<IStorage> storage = MemoryStorage();
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::to_narrow(std::u16string(c.name) + u" " + c.version));
        // Each case gets its own item, so rows starts empty and shows this one call.
        CComObject<CRowedItem>* item = nullptr;
        ASSERT_EQ(CComObject<CRowedItem>::CreateInstance(&item), S_OK);
        // CreateInstance returns an object with a reference count of zero; holding it takes the
        // first reference and frees it when the case ends.
        const CComPtr<CComObject<CRowedItem>> hold(item);
        item->put_Name(CComBSTR(c.name));
        item->put_Version(CComBSTR(c.version));
        const CComBSTR stream(u"S");
        const HRESULT result = c.backup ? item->Backup(storage, stream, 0, event) : item->Restore(storage, stream, 0, event);
        if (c.row) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(item->rows, std::vector<int>{c.row});
            continue;
        }
        EXPECT_EQ(result, DataItemError::NameVersionNotServed);
        // An empty vector proves that the refusal came before the hook. Names and versions compare
        // as exact text: "rowed" and "1.00" match no row.
        EXPECT_TRUE(item->rows.empty());
        EXPECT_EQ(TakeErrorDescription(), "Data item error: CRowedItem does not serve the data item " +
                                              platform::to_narrow(std::u16string(c.name) + u" " + c.version));
    }
    CloseHandle(event);
}

TEST(ServedRows, AServiceRefusesTheLinkOnlyWithANegativeAnswer)
{
    // Only the sign counts: 1 passes like 0, while the other two have the top bit set and are
    // negative as LONG.
    for (const LONG answer : {LONG{0}, LONG{1}, static_cast<LONG>(0x80004005), static_cast<LONG>(0x8400A001)}) {
        ScriptedService service{answer};
        LONG refused = 0;
        const HRESULT result = CTestItem::AttachLink(service, nullptr, [&](LONG attached) {
            refused = attached;
            // What this callback returns becomes the result of AttachLink; the callback itself
            // receives the service's own answer.
            return hr(0x841F3001);
        });
        EXPECT_EQ(service.taken, 1);
        EXPECT_EQ(result, answer < 0 ? hr(0x841F3001) : S_OK) << answer;
        EXPECT_EQ(refused, answer < 0 ? answer : 0);
    }
}

}  // namespace
