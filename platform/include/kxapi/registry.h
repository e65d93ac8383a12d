// The component registry as a host sees it: its class and the three dual interfaces through
// which a host lists the data items and creates them.
//
// The dual interfaces belong to the type library KxProductDataLib 1.0. There is no type
// library file here: the dispatch side of each interface is the dispatch map below it, and
// these are its dispatch ids (the collection's follow the automation conventions):
//
//     IDataItemComponentDll           1  CreateComponentList(mask) -> collection      method
//     IDataItemComponentInformations  1  Count -> LONG                                 property get
//                                     0  Item(index) -> information (DISPID_VALUE)     property get
//                                    -4  _NewEnum -> IEnumVARIANT (DISPID_NEWENUM)     property get
//     IDataItemComponentInformation   1  Name -> BSTR                                  property get
//                                     2  Version -> BSTR                               property get
//                                     3  CreateInstance() -> IDataItemComponent        method
#pragma once

#include "kxapi/dataitem.h"
#include "platform/atldispatch.h"

KX_DEFINE_GUID(LIBID_KxProductDataLib, "9C7DD73D-9736-46D7-94BD-394C7964533E");
constexpr WORD kKxProductDataLibMajorVersion = 1;
constexpr WORD kKxProductDataLibMinorVersion = 0;

// The component-registry class, through which a host lists the data items. The data-item
// classes and their identifiers come with the module's build (kxapi/moduleclasses.h).
KX_DEFINE_GUID(CLSID_DataItemComponentDll, "06FA320F-B4ED-4A7A-889D-58549A24E2A1");

// A class of the module for an installer, which registers each of them.
struct ModuleClass {
    const char16_t* className;
    const CLSID* clsid;
};

// The class list's entries, for X(name, identifier) standing for the class C<name>.
#define KX_DEFINE_MODULE_CLSID(name, text) KX_DEFINE_GUID(CLSID_##name, text);
#define KX_MODULE_CLASS_ROW(name, text) ModuleClass{u"C" #name, &CLSID_##name},

// One data item of the component table: its name and version, and how to create it.
struct IDataItemComponentInformation : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Version(BSTR* version) = 0;
    // A new item with the row's name and version, holding the registry's subsystem access.
    virtual HRESULT CreateInstance(IDataItemComponent** item) = 0;
};
KX_INTERFACE_ID(IDataItemComponentInformation, "764D0BB5-CBCA-4B3E-B43A-159AD254A31B");

// The rows of a component list. Items are counted from 1.
struct IDataItemComponentInformations : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // E_POINTER for a null out-pointer, E_INVALIDARG below 1, E_FAIL past the end.
    virtual HRESULT get_Item(LONG index, IDataItemComponentInformation** information) = 0;
    // An IEnumVARIANT over copies of the entries (VT_DISPATCH).
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
};
KX_INTERFACE_ID(IDataItemComponentInformations, "12BA530E-6785-4FAC-AA5F-EA8F0F24D0E3");

// The component registry: lists the rows of the component table whose mask shares a bit with `mask`.
struct IDataItemComponentDll : IDispatch {
    virtual HRESULT CreateComponentList(LONG mask, IDataItemComponentInformations** list) = 0;
};
KX_INTERFACE_ID(IDataItemComponentDll, "BB668069-0029-4C39-9633-776B13058F09");

KX_DISPATCH_MAP(IDataItemComponentDll,
                platform::atl::disp_method<&IDataItemComponentDll::CreateComponentList>(1, u"CreateComponentList"));
KX_DISPATCH_MAP(IDataItemComponentInformations,
                platform::atl::disp_propget<&IDataItemComponentInformations::get_Count>(1, u"Count"),
                platform::atl::disp_propget<&IDataItemComponentInformations::get_Item>(DISPID_VALUE, u"Item"),
                platform::atl::disp_propget<&IDataItemComponentInformations::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"));
KX_DISPATCH_MAP(IDataItemComponentInformation,
                platform::atl::disp_propget<&IDataItemComponentInformation::get_Name>(1, u"Name"),
                platform::atl::disp_propget<&IDataItemComponentInformation::get_Version>(2, u"Version"),
                platform::atl::disp_method<&IDataItemComponentInformation::CreateInstance>(3, u"CreateInstance"));
