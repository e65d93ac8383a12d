// The fuzz targets that open a communication stream take the communication library beside
// the program: the registry names its folder.
#pragma once

#include "platform/registry.h"
#include "platform/test_support.h"

namespace fuzz {

inline void UseTheProgramsLibrary()
{
    static const bool done = [] {
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                         test_support::program_folder_backslashed());
        return true;
    }();
    (void)done;
}

}  // namespace fuzz
