// A module without resources or class objects of its own, linked to a library that has
// resources: lookups in this module must not find the library's.
#include "platform/resource_abi.h"

extern "C" const KxModuleResources kx_module_resources;

extern "C" __attribute__((visibility("default"))) unsigned kx_test_client_strings() { return kx_module_resources.stringCount; }
