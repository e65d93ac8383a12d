// The module libkx_productdata_dataitems.so: its object map and its two entry points.
//
// Loading the module constructs the module object (through the object map) and the global
// logger. Each class object is created once, under the module lock, when first asked for;
// the module may be unloaded when no object and no class object of it is held; unloading
// runs the module's termination list. There is no self-registration: the host's
// installation registers the classes.
//
// The object map takes each class's entry by name (items/objectentry.h), so this file
// includes no item: an item defines its entries in its own folder.
#include "base/log.h"
#include "framework/componentregistry.h"
#include "items/objectentry.h"
#include "kxapi/registry.h"

#define KX_EXPORT extern "C" [[gnu::visibility("default")]]

KX_DEFINE_OBJECT_ENTRY(DataItemComponentDll)
#define KX_DECLARE_MODULE_ENTRY(name, text) KX_DECLARE_OBJECT_ENTRY(name)
KX_MODULE_CLASSES(KX_DECLARE_MODULE_ENTRY)
#undef KX_DECLARE_MODULE_ENTRY

namespace {

// The component-registry class first, then the data-item classes.
#define KX_MODULE_ENTRY(name, text) KX_OBJECT_ENTRY_OF(name),
const platform::atl::ObjectMap objectMap = {KX_MODULE_CLASSES(KX_MODULE_ENTRY)};
#undef KX_MODULE_ENTRY

const CLogger& globalLogger = CLogger::Global();

}  // namespace

KX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return platform::atl::ThisModule().GetClassObject(rclsid, riid, ppv);
}

KX_EXPORT HRESULT DllCanUnloadNow() { return platform::atl::ThisModule().DllCanUnloadNow(); }
