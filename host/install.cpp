#include "host/install.h"

#include <filesystem>
#include <system_error>

#include "host/host_files.h"
#include "kxapi/registry.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// `path` as the registry file names it: relative to the file's own folder, so that the tree
// can be moved with it.
std::u16string FromRegistry(const fs::path& path, const fs::path& registryFile)
{
    std::error_code failure;
    const fs::path from = fs::absolute(registryFile, failure).parent_path();
    fs::path relative = fs::relative(path, from, failure);
    if (failure || relative.empty())
        relative = path;
    return platform::utf8_to_wide(relative.string());
}

void RegisterClass(const ModuleClass& moduleClass, std::u16string_view modulePath)
{
    const std::u16string key = u"HKEY_CLASSES_ROOT\\CLSID\\" + platform::to_u16string(*moduleClass.clsid);
    platform::registry::SetValue(key, u"", moduleClass.className);
    platform::registry::SetPathValue(key + u"\\InprocServer32", u"", modulePath);
}

}  // namespace

bool Install(const std::string& folder, const std::string& registryFile, std::string& error)
{
    const fs::path modulePath = fs::path(folder) / kModuleFile;
    std::error_code failure;
    if (!fs::is_regular_file(modulePath, failure)) {
        error = "no module " + modulePath.string();
        return false;
    }
    const std::u16string module = FromRegistry(modulePath, registryFile);
    const std::u16string libraries = FromRegistry(folder, registryFile);
    for (const ModuleClass& moduleClass : kModuleClasses)
        RegisterClass(moduleClass, module);
    platform::registry::SetPathValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                     libraries);
    platform::registry::SetPathValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Brimo", u"InstPath", libraries);
    platform::registry::SetPathValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\QEL Server API", u"Message DLL",
                                     FromRegistry(fs::path(folder) / kServerMessagesFile, registryFile));
    // Every user of the installation reads it; it holds no phone data.
    return ReplaceFile(registryFile, platform::registry::Text(), error, 0644);
}

}  // namespace host
