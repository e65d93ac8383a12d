// The (name, version) pairs an item serves, declared once as a table in the item and resolved
// by the item skeleton before a hook runs. An item declares
//
//     static constexpr std::u16string_view kServedClass = u"CAutoSMS";        // the refusal's class insert
//     static constexpr ServedRow<> kServedRows[] = {{u"AutoSMS", u"1.0"}};
//
// and its hooks take the resolved row first:
//
//     HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
//                            const CStringW& streamName, LONG flags);
//
// A row may carry the item's own data for that pair (ServedRow<Data>) and may be limited to
// one direction. A pair no row serves is refused with 0x841F0005 and the inserts class, name
// and version, logged through the item's log unless the item declares
// `static constexpr bool kServedRefusalLogged = false;`.
#pragma once

#include <span>
#include <string_view>

#include "base/errortext.h"
#include "platform/cstringt.h"

// The item's name and version as its hooks receive them; an unset one is empty.
struct CItemIdentity {
    CStringW name;
    CStringW version;

    bool operator==(const CItemIdentity&) const = default;
};

// The calls a row serves.
enum class ServedCalls : unsigned char { Backup = 1, Restore = 2, Both = 3 };

struct NoRowData {
    bool operator==(const NoRowData&) const = default;
};

template <class Data = NoRowData>
struct ServedRow {
    std::u16string_view name;
    std::u16string_view version;
    Data data{};
    ServedCalls calls = ServedCalls::Both;

    bool Serves(const CItemIdentity& item, ServedCalls call) const
    {
        return (static_cast<unsigned>(calls) & static_cast<unsigned>(call)) != 0 && item.name.view() == name &&
               item.version.view() == version;
    }
};

// The first row of `rows` that serves `item` for `call`; null when none does.
template <class Row>
const Row* FindServedRow(std::span<const Row> rows, const CItemIdentity& item, ServedCalls call)
{
    for (const Row& row : rows)
        if (row.Serves(item, call))
            return &row;
    return nullptr;
}

// 0x841F0005 with the inserts `classInsert`, the item's name and its version, logged through
// `log` (null: not logged). Answers that code.
HRESULT RefuseServedPair(IDLogInterface* log, std::u16string_view classInsert, const CItemIdentity& item);
