// Every data-item class of the module, for its object map: the items not built yet, and the
// header of each item built (src/items/<item>/<item>.h) once it is.
#pragma once

#include "items/contentversion/contentversion.h"
#include "items/ftdmode/ftdmode.h"
#include "items/generaldataaccess/generaldataaccess.h"
#include "items/not_built.h"
#include "items/variantcertificate/variantcertificate.h"
#include "items/versionreader/versionreader.h"
