// Every data-item class of the module, for its object map.
#pragma once

#include "items/not_built.h"
