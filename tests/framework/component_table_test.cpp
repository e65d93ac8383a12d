// The component table as the module assembles it from its classes' declared rows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/componentregistry.h"
#include "document/servedrows.h"

namespace {

KX_DEFINE_GUID(CLSID_First, "00000000-0000-0000-0000-000000000001");
KX_DEFINE_GUID(CLSID_Second, "00000000-0000-0000-0000-000000000002");

// A class that serves a pair it does not list, and lists its rows out of table order.
struct First {
    static constexpr ServedRow<int> kServedRows[] = {
        {.name = u"B", .version = u"1.0", .data = 7, .tableRow = 3},
        {.name = u"Unlisted", .version = u"1.0"},
        {.name = u"A", .version = u"1.0", .tableRow = 1},
    };
};
struct Second {
    static constexpr ServedRow<> kServedRows[] = {{.name = u"A", .version = u"Rv10", .tableRow = 2}};
};
// A class that serves its pairs without rows lists none.
struct Rowless {};

std::string Listed(const std::vector<ComponentRow>& table)
{
    std::string text;
    for (const ComponentRow& row : table)
        text += std::to_string(row.tableRow) + " " + std::string(row.name.begin(), row.name.end()) + " " +
                std::string(row.version.begin(), row.version.end()) + (*row.clsid == CLSID_First ? " first" : " second") +
                (row.mask == kComponentRowMask ? "" : " unmasked") + "\n";
    return text;
}

TEST(ComponentTable, TheRowsOfEveryClassComeInTheOrderOfTheirPlaces)
{
    static_assert(kListedRows<First, &CLSID_First>.size() == 2);
    static_assert(kListedRows<First, &CLSID_First>[0].name == u"A");
    static_assert(kListedRows<Rowless, &CLSID_First>.empty());
    const std::span<const ComponentRow> classes[] = {kListedRows<First, &CLSID_First>, kListedRows<Second, &CLSID_Second>,
                                                     kListedRows<Rowless, &CLSID_Second>};
    EXPECT_EQ(Listed(AssembleComponentTable(classes)), "1 A 1.0 first\n2 A Rv10 second\n3 B 1.0 first\n");
}

TEST(ComponentTable, PlacesThatDoNotCountOneTwoThreeAreRefused)
{
    constexpr ComponentRow one{1, &CLSID_First, u"A", u"1.0", kComponentRowMask};
    constexpr ComponentRow two{2, &CLSID_First, u"B", u"1.0", kComponentRowMask};
    constexpr ComponentRow three{3, &CLSID_Second, u"C", u"1.0", kComponentRowMask};
    const struct {
        std::vector<ComponentRow> rows;
        const char* error;
    } cases[] = {
        {{one, three}, "the component table lacks the row 2"},
        {{two, three}, "the component table lacks the row 1"},
        {{one, two, two, three}, "the component table has two rows 2"},
    };
    for (const auto& [rows, error] : cases) {
        const std::span<const ComponentRow> classes[] = {rows};
        try {
            AssembleComponentTable(classes);
            ADD_FAILURE() << error;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), error);
        }
    }
}

}  // namespace
