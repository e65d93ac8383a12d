// The module's object map is assembled from one entry per class, defined beside the class
// and found by the linker. The module (module.cpp) takes every class of KX_MODULE_CLASSES
// through KX_OBJECT_ENTRY_OF, so that a class without its entry, or with two, fails the link.
// A built item's entries come from its folder's kx_add_item declaration (the build writes
// the source that defines them).
#pragma once

#include "platform/atlmodule.h"

// The entry of the class C<name>, by its name in KX_MODULE_CLASSES.
#define KX_OBJECT_ENTRY_OF(name) items::objectmap::name

#define KX_DECLARE_OBJECT_ENTRY(name)                       \
    namespace items::objectmap {                            \
    extern const ::platform::atl::ObjectEntry name;         \
    }

// Defines that entry where the class C<name> is complete.
#define KX_DEFINE_OBJECT_ENTRY(name)                                                                \
    KX_DECLARE_OBJECT_ENTRY(name)                                                                   \
    constinit const ::platform::atl::ObjectEntry KX_OBJECT_ENTRY_OF(name) = OBJECT_ENTRY(CLSID_##name, ::C##name);
