// The installation of the module: the registry file that lets CoCreateInstance find the
// module's classes, and the values through which the module finds the communication
// libraries and the message modules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace host {

// The file names of an installation; every file lies in one folder.
inline constexpr char kModuleFile[] = "libkx_productdata_dataitems.so";
inline constexpr char kServerMessagesFile[] = "libkx_server_msg.so";
inline constexpr char kRegistryFile[] = "kx_registry.txt";
// The message tables, whose texts kxtool shows for codes that come without error information.
inline constexpr const char* kMessageModuleFiles[] = {
    "libkx_productdata_dataitems_lib.so", "libkx_productdata_lib.so", "libkx_framework_libps.so",
    "libkx_utility_lib.so",               "libqelcommunicationstreamapi_msg.so", "libkx_server_msg.so",
};

// Adds to the process's registry, for the installation in `folder` (an absolute path):
// - HKCR "CLSID\{...}" (default value: the class name) with "InprocServer32" (default value:
//   the module's path) for every class of the module;
// - HKLM "Software\Velmora\QEL\Communication API" "StreamsDll": the folder of libostrel_link.so;
// - HKLM "SOFTWARE\Velmora\Brimo" "InstPath": the folder of libostrel_core.so;
// - HKLM "Software\Velmora\QEL\QEL Server API" "Message DLL": the path of the server-message module;
// and writes the whole registry to `registryFile`. False, with the reason in `error`, when
// the module is not in the folder or the file cannot be written.
bool Install(const std::string& folder, const std::string& registryFile, std::string& error);

// A value of the registry as a UTF-8 text; empty when it is not there.
std::string RegistryText(HKEY root, std::u16string_view subKey, std::u16string_view name);

// What a run never writes into: the folders of the installation it loads (kxtool's own,
// `programFolder`, and those of the files the registry file names that are there: the
// module, the server messages) and the registry file itself. The registry is read only when
// KX_REGISTRY names a regular file.
struct InstalledTree {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};
InstalledTree FindInstalledTree(const std::string& programFolder);

}  // namespace host
