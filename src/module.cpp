// The module libkx_productdata_dataitems.so: its object map, its component table and its two
// entry points.
//
// Loading the module constructs the module object (through the object map), hands the
// registry the rows of its classes, and constructs the global logger. Each class object is
// created once, under the module lock, when first asked for; the module may be unloaded when
// no object and no class object of it is held; unloading runs the module's termination list.
// There is no self-registration: the host's installation registers the classes.
//
// The module takes each item class's entry by name (items/objectentry.h) from the class list
// the build writes, so this file includes no item: an item defines its entries in its own folder.
#include "base/log.h"
#include "framework/componentregistry.h"
#include "items/objectentry.h"
#include "kxapi/moduleclasses.h"

#define KX_EXPORT extern "C" [[gnu::visibility("default")]]

#define KX_DECLARE_MODULE_ENTRY(name, text) KX_DECLARE_ITEM_CLASS(name)
KX_ITEM_CLASSES(KX_DECLARE_MODULE_ENTRY)
#undef KX_DECLARE_MODULE_ENTRY

namespace {

// The component-registry class first, then the data-item classes.
#define KX_MODULE_ENTRY(name, text) KX_ITEM_CLASS_ENTRY(name).object,
const platform::atl::ObjectMap objectMap = {OBJECT_ENTRY(CLSID_DataItemComponentDll, CDataItemComponentDll),
                                            KX_ITEM_CLASSES(KX_MODULE_ENTRY)};
#undef KX_MODULE_ENTRY

#define KX_MODULE_ROWS(name, text) KX_ITEM_CLASS_ENTRY(name).rows,
const ComponentTableRows componentTableRows{KX_ITEM_CLASSES(KX_MODULE_ROWS)};
#undef KX_MODULE_ROWS

const CLogger& globalLogger = CLogger::Global();

}  // namespace

KX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return platform::atl::ThisModule().GetClassObject(rclsid, riid, ppv);
}

KX_EXPORT HRESULT DllCanUnloadNow() { return platform::atl::ThisModule().DllCanUnloadNow(); }
