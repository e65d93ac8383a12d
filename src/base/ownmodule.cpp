#include "base/ownmodule.h"

#include "platform/module.h"
#include "platform/paths.h"

HMODULE OwnModule() { return platform::module_of(reinterpret_cast<const void*>(&OwnModule)); }

std::string OwnModulePath()
{
    char path[MAX_PATH + 1] = {};  // 260 characters and their zero
    const DWORD length = GetModuleFileNameA(OwnModule(), path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
}

std::string OwnModuleFolder()
{
    // A path that fills a 260-character buffer is taken as cut short.
    const std::string path = OwnModulePath();
    if (path.empty() || path.size() >= MAX_PATH)
        return {};
    char drive[_MAX_DRIVE] = {};
    char dir[_MAX_DIR] = {};
    _splitpath(path.c_str(), drive, dir, nullptr, nullptr);
    std::string folder = std::string(drive) + dir;
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += '\\';
    return folder;
}
