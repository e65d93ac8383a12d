// What the module takes of each item class: its object-map entry and its rows of the component
// table. An item's unit defines the entry of each of its classes where the class is complete,
//
//     KX_DEFINE_ITEM_CLASS(FtdMode)
//
// and the module (module.cpp) takes every class of the class list (kxapi/moduleclasses.h,
// written from the items' kx_add_item declarations) by name, so that a class without its
// entry, or with two, fails the link.
#pragma once

#include <span>

#include "framework/componentregistry.h"
#include "platform/atlmodule.h"

struct ItemClassEntry {
    platform::atl::ObjectEntry object;
    std::span<const ComponentRow> rows;
};

// The entry of the class C<name>, by its name in the class list.
#define KX_ITEM_CLASS_ENTRY(name) items::classes::name

#define KX_DECLARE_ITEM_CLASS(name)                 \
    namespace items::classes {                      \
    extern const ::ItemClassEntry name;             \
    }

#define KX_DEFINE_ITEM_CLASS(name)                                                                  \
    KX_DECLARE_ITEM_CLASS(name)                                                                     \
    constinit const ::ItemClassEntry KX_ITEM_CLASS_ENTRY(name) = {OBJECT_ENTRY(CLSID_##name, ::C##name), \
                                                                 kListedRows<::C##name, &CLSID_##name>};
