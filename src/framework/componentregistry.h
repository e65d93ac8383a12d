// The component registry: the table of the data items this module serves, the registry
// class that lists them, and the information objects that create them through this
// module's own class objects.
#pragma once

#include <span>
#include <vector>

#include "framework/productapifeature.h"
#include "kxapi/registry.h"
#include "platform/atlcom.h"
#include "platform/bstr.h"

// One row of the component table: a data-item name with a version (or platform key), the
// class that serves it, and the mask bits under which it is listed.
struct ComponentRow {
    const CLSID* clsid;
    const char16_t* name;
    const char16_t* version;
    LONG mask;
};

// The 70 rows, in the order the registry lists them.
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
