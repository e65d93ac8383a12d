// What the message, string and version functions need of a module handle.
#pragma once

#include "platform/module.h"
#include "platform/resource_abi.h"

namespace platform::detail {

// The resources the module exports (the program's for null). Null when the handle is no
// module (last error ERROR_INVALID_HANDLE) or the module exports none
// (ERROR_RESOURCE_TYPE_NOT_FOUND); also null for resources of an ABI version newer than this
// platform's. The data resources are there only from KX_RESOURCE_ABI_FIRST_DATA on.
const KxModuleResources* module_resources(HMODULE module);

}  // namespace platform::detail
