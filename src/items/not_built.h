// The data items whose behaviour is not built yet. Each is a full data item (creatable by
// its class identifier, with the item interface, error information, the progress connection
// point and subsystem access), whose Backup and Restore, once the base has checked their
// arguments, answer E_NOTIMPL with a text that names the class (not_built.cpp).
//
// Building an item means taking its line out of KX_NOT_BUILT_ITEMS and giving it a folder
// of its own, src/items/<item>/, with its class on the item skeleton
// (framework/dataitemclass.h) and a CMakeLists.txt that declares it with kx_add_item.
#pragma once

#include <string>

#include "platform/hresult.h"

// X(name): the class C<name> with the identifier CLSID_<name>.
#define KX_NOT_BUILT_ITEMS(X)

struct IDLogInterface;

namespace items::notbuilt {

// Sets "<what>: not available in this build" as the error information, logs it and answers
// E_NOTIMPL: the answer of an item, or of a row of one, whose behaviour is not built yet.
HRESULT ReportNotBuilt(const std::string& what, IDLogInterface* log) noexcept;

}  // namespace items::notbuilt
