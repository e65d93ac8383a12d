#include "host/install.h"

#include <filesystem>
#include <system_error>

#include "kxapi/registry.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace host {

namespace {

void RegisterClass(const ModuleClass& moduleClass, std::u16string_view modulePath)
{
    const std::u16string key = u"HKEY_CLASSES_ROOT\\CLSID\\" + platform::to_u16string(*moduleClass.clsid);
    platform::registry::SetValue(key, u"", moduleClass.className);
    platform::registry::SetValue(key + u"\\InprocServer32", u"", modulePath);
}

}  // namespace

bool Install(const std::string& folder, const std::string& registryFile, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path modulePath = fs::path(folder) / kModuleFile;
    std::error_code failure;
    if (!fs::is_regular_file(modulePath, failure)) {
        error = "no module " + modulePath.string();
        return false;
    }
    const std::u16string module = platform::utf8_to_wide(modulePath.string());
    const std::u16string libraries = platform::utf8_to_wide(folder);
    for (const ModuleClass& moduleClass : kModuleClasses)
        RegisterClass(moduleClass, module);
    platform::registry::SetValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                 libraries);
    platform::registry::SetValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Brimo", u"InstPath", libraries);
    platform::registry::SetValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\QEL Server API", u"Message DLL",
                                 platform::utf8_to_wide((fs::path(folder) / kServerMessagesFile).string()));
    if (!platform::registry::Save(registryFile)) {
        error = "cannot write " + registryFile;
        return false;
    }
    return true;
}

}  // namespace host
