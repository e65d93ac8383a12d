#include <stdexcept>
#include <string>

#include "framework/componentregistry.h"

namespace {

std::vector<std::span<const ComponentRow>>& HandedRows()
{
    static std::vector<std::span<const ComponentRow>> rows;
    return rows;
}

}  // namespace

std::vector<ComponentRow> AssembleComponentTable(std::span<const std::span<const ComponentRow>> classRows)
{
    std::vector<ComponentRow> table;
    for (std::span<const ComponentRow> rows : classRows)
        table.insert(table.end(), rows.begin(), rows.end());
    std::ranges::sort(table, {}, &ComponentRow::tableRow);
    for (std::size_t index = 0; index < table.size(); ++index) {
        const unsigned expected = static_cast<unsigned>(index) + 1;
        if (table[index].tableRow != expected) {
            const bool twice = table[index].tableRow < expected;
            throw std::logic_error("the component table " + std::string(twice ? "has two rows " : "lacks the row ") +
                                   std::to_string(twice ? table[index].tableRow : expected));
        }
    }
    return table;
}

ComponentTableRows::ComponentTableRows(std::initializer_list<std::span<const ComponentRow>> classRows)
{
    HandedRows().assign(classRows.begin(), classRows.end());
}

std::span<const ComponentRow> ComponentTable()
{
    static const std::vector<ComponentRow> table = AssembleComponentTable(HandedRows());
    return table;
}
