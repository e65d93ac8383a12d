// The component registry: the table of the data items this module serves, the registry
// class that lists them, and the information objects that create them through this
// module's own class objects.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "framework/productapifeature.h"
#include "kxapi/registry.h"
#include "platform/atlcom.h"
#include "platform/bstr.h"

// One row of the component table: a data-item name with a version (or platform key), the
// class that serves it, the mask bits under which it is listed, and its place in the table.
struct ComponentRow {
    unsigned tableRow = 0;
    const CLSID* clsid = &CLSID_NULL;
    std::u16string_view name;
    std::u16string_view version;
    LONG mask = 0;
};

// Every row has the mask 1.
inline constexpr LONG kComponentRowMask = 1;

// The rows of the component table that the class X (of the id *clsid) serves: the rows of its
// kServedRows that carry a tableRow, in table order. A class without kServedRows lists none.
template <class X, const CLSID* clsid>
constexpr auto ListedRowsOf()
{
    if constexpr (requires { X::kServedRows[0]; }) {
        constexpr auto count = std::ranges::count_if(X::kServedRows, [](const auto& row) { return row.tableRow != 0; });
        std::array<ComponentRow, static_cast<std::size_t>(count)> rows{};
        auto next = rows.begin();
        for (const auto& row : X::kServedRows)
            if (row.tableRow != 0)
                *next++ = {row.tableRow, clsid, row.name, row.version, kComponentRowMask};
        std::ranges::sort(rows, {}, &ComponentRow::tableRow);
        return rows;
    } else {
        return std::array<ComponentRow, 0>{};
    }
}
template <class X, const CLSID* clsid>
inline constexpr auto kListedRows = ListedRowsOf<X, clsid>();

// The component table of the module: the listed rows of all its classes, by their tableRow,
// which counts 1, 2, ... with none missing and none twice (std::logic_error otherwise).
std::vector<ComponentRow> AssembleComponentTable(std::span<const std::span<const ComponentRow>> classRows);

// The module hands the rows of its classes over once, when it loads (as it does its object
// map); the registry lists the table assembled from them.
class ComponentTableRows {
public:
    explicit ComponentTableRows(std::initializer_list<std::span<const ComponentRow>> classRows);
};

// The module's table, in the order the registry lists it; std::logic_error when its rows
// do not make one (AssembleComponentTable).
std::span<const ComponentRow> ComponentTable();

class CDataItemComponentInformation : public CComObjectRootEx<CComMultiThreadModel>,
                                      public CComCoClass<CDataItemComponentInformation>,
                                      public ISupportErrorInfo,
                                      public IDispatchImpl<IDataItemComponentInformation>,
                                      public CProductApiFeatureLite<CDataItemComponentInformation>,
                                      public CErrorHandler<CDataItemComponentInformation> {
public:
    BEGIN_COM_MAP(CDataItemComponentInformation)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IDataItemComponentInformation)
        COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // The row this object stands for; the table outlives it.
    void SetRow(const ComponentRow& row);

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_Version(BSTR* version) override;
    HRESULT CreateInstance(IDataItemComponent** item) override;

private:
    CComBSTR m_bstrName;
    CComBSTR m_bstrVersion;
    const CLSID* m_pClsid = &CLSID_NULL;
};

class CDataItemComponentInformations : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<CDataItemComponentInformations>,
                                       public ISupportErrorInfo,
                                       public IDispatchImpl<IDataItemComponentInformations>,
                                       public CProductApiFeatureLite<CDataItemComponentInformations>,
                                       public CErrorHandler<CDataItemComponentInformations> {
public:
    BEGIN_COM_MAP(CDataItemComponentInformations)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IDataItemComponentInformations)
        COM_INTERFACE_ENTRY2(IDispatch, IDataItemComponentInformations)
        COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void Append(IDataItemComponentInformation* information);

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(LONG index, IDataItemComponentInformation** information) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    std::vector<CComPtr<IDataItemComponentInformation>> m_coll;
};

class CDataItemComponentDll : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CDataItemComponentDll, &CLSID_DataItemComponentDll>,
                              public IDispatchImpl<IDataItemComponentDll>,
                              public ISupportErrorInfo,
                              public CProductApiFeatureLite<CDataItemComponentDll>,
                              public CErrorHandler<CDataItemComponentDll> {
public:
    BEGIN_COM_MAP(CDataItemComponentDll)
        COM_INTERFACE_ENTRY(IDataItemComponentDll)
        COM_INTERFACE_ENTRY2(IDispatch, IDataItemComponentDll)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void FinalRelease();

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    HRESULT CreateComponentList(LONG mask, IDataItemComponentInformations** list) override;
};
