// The binary form of a module's resources: its message table, its string table, its version
// and its resources of named types. A module exports them as data under one C symbol,
// kx_module_resources, which the platform finds with dlsym; FormatMessage, LoadString,
// GetFileVersionInfo and FindResource read them.
//
// The message-table modules are generated from the catalogs in messages/ (see
// kx_add_message_module); a module with code of its own adds its resources with
// kx_target_resources, or defines the symbol by hand:
//
//     static const KxResourceEntry strings[] = {{1, u"One"}, {2, u"Two"}};
//     static const KxVersionResource version = {{1, 0, 0, 0}, {4, 2, 0, 0}};
//     KX_MODULE_RESOURCES const KxModuleResources kx_module_resources = {
//         KX_RESOURCE_ABI_VERSION, nullptr, 0, strings, 2, &version};
//
// This header is self-contained so that a module needs nothing else of the platform.
#pragma once

#include <cstdint>

extern "C" {

// One message (id = its 32-bit code) or one string resource (id = the resource id).
// Message texts end in "\r\n", as the message compiler leaves them.
struct KxResourceEntry {
    std::uint32_t id;
    const char16_t* text;  // zero-terminated UTF-16
};

// Version numbers as four 16-bit parts, most significant first: {4, 2, 0, 17} is 4.2.0.17.
struct KxVersionResource {
    std::uint16_t file[4];
    std::uint16_t product[4];
};

// One resource of a named type (FindResource): its bytes as they stand. Type and name compare
// without regard to ASCII letter case.
struct KxDataResource {
    const char16_t* type;  // zero-terminated UTF-16, "DATA_DEFINITIONS"
    const char16_t* name;
    const unsigned char* bytes;
    std::uint32_t size;
};

struct KxModuleResources {
    std::uint32_t abi;  // KX_RESOURCE_ABI_VERSION
    const KxResourceEntry* messages;
    std::uint32_t messageCount;
    const KxResourceEntry* strings;
    std::uint32_t stringCount;
    const KxVersionResource* version;  // null: the module has no version resource
    // From ABI 2 on; a module of ABI 1 has none.
    const KxDataResource* data;
    std::uint32_t dataCount;
};

}  // extern "C"

#define KX_RESOURCE_ABI_VERSION 2u
#define KX_RESOURCE_ABI_FIRST_DATA 2u
#define KX_MODULE_RESOURCES_SYMBOL "kx_module_resources"
// Declares the exported symbol; put it before the definition of kx_module_resources.
#define KX_MODULE_RESOURCES extern "C" __attribute__((visibility("default")))
