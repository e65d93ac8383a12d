// Where this system's own module lies: the shared object (or program) its code is linked into.
#pragma once

#include <string>

#include "platform/module.h"

// This module's handle.
HMODULE OwnModule();

// The full path of this module (at most 260 characters); empty when it cannot be read.
std::string OwnModulePath();

// The folder of this module (drive and directory of its path) with one trailing backslash;
// empty when the path cannot be read or has 260 characters or more.
std::string OwnModuleFolder();
