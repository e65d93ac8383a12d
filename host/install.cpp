/*
 * Fills the process's registry with an installation's entries and saves it as a file, and reads
 * entries back to learn which folders a run must not write into. Install writes paths relative to
 * the registry file; FindInstalledTree reads the module and server-message entries through
 * RegistryText. Both sides build their keys from ClassKey and the kServerMessages constants, so a
 * change to a key must reach both.
 */
#include "host/install.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/host_files.h"
#include "kxapi/moduleclasses.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// The value that names the server-message module, below HKEY_LOCAL_MACHINE.
constexpr char16_t kServerMessagesKey[] = u"Software\\Velmora\\QEL\\QEL Server API";
constexpr char16_t kServerMessagesValue[] = u"Message DLL";

std::u16string ClassKey(const ModuleClass& moduleClass) { return u"CLSID\\" + platform::to_u16string(*moduleClass.clsid); }

// `path` as the registry file names it: relative to the file's own folder, so that the tree
// can be moved with it.
std::u16string FromRegistry(const fs::path& path, const fs::path& registryFile)
{
    std::error_code failure;
    // Made absolute first, because a bare file name has no parent path. With the registry file in
    // "/opt/kx", a module there becomes its bare file name and the folder itself ".".
    const fs::path from = fs::absolute(registryFile, failure).parent_path();
    fs::path relative = fs::relative(path, from, failure);
    // Without a relative form the path is stored as it was given.
    if (failure || relative.empty())
        relative = path;
    return platform::utf8_to_wide(relative.string());
}

void RegisterClass(const ModuleClass& moduleClass, std::u16string_view modulePath)
{
    const std::u16string key = u"HKEY_CLASSES_ROOT\\" + ClassKey(moduleClass);
    platform::registry::SetValue(key, u"", moduleClass.className);
    platform::registry::SetPathValue(key + u"\\InprocServer32", u"", modulePath);
}

}  // namespace

bool Install(const std::string& folder, const std::string& registryFile, std::string& error)
{
    const fs::path modulePath = fs::path(folder) / kModuleFile;
    std::error_code failure;
    // Checked before the first SetValue, so a wrong folder leaves the registry unchanged.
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
    platform::registry::SetPathValue(u"HKEY_LOCAL_MACHINE\\" + std::u16string(kServerMessagesKey), kServerMessagesValue,
                                     FromRegistry(fs::path(folder) / kServerMessagesFile, registryFile));
    // Every user of the installation reads it; it holds no phone data.
    return ReplaceFile(registryFile, platform::registry::Text(), error, 0644);
}

std::string RegistryText(HKEY root, std::u16string_view subKey, std::u16string_view name)
{
    HKEY opened = nullptr;
    const std::u16string key(subKey), value(name);
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return {};
    std::u16string text(4096, u'\0');
    // The size counts bytes, not characters: 4096 characters are 8192 bytes. A longer value makes
    // the query fail and is answered as empty.
    DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    const LSTATUS status =
        RegQueryValueExW(opened, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
    // Closed before the status is looked at, so both returns release the key.
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return {};
    // Cuts at the first null, dropping the stored terminator and the unused rest of the
    // zero-filled buffer.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return platform::wide_to_utf8(text);
}

InstalledTree FindInstalledTree(const std::string& programFolder)
{
    InstalledTree tree;
    if (!programFolder.empty())
        tree.folders.push_back(programFolder);
    const char* registry = std::getenv("KX_REGISTRY");
    struct stat st {};
    // Without a registry file only the program's folder is protected, and the registry is not
    // queried.
    if (!registry || !*registry || ::stat(registry, &st) != 0 || !S_ISREG(st.st_mode))
        return tree;
    tree.files.push_back(registry);
    // The folder of each file the registry names that is there: the module, the server messages.
    auto addFolderOf = [&](const std::string& file) {
        std::error_code failure;
        const std::string folder = fs::path(file).parent_path().string();
        // Classes share one module, so the same folder comes up repeatedly; it is listed once.
        const bool known = std::ranges::find(tree.folders, folder) != tree.folders.end();
        if (!file.empty() && fs::is_regular_file(file, failure) && !known)
            tree.folders.push_back(folder);
    };
    for (const ModuleClass& moduleClass : kModuleClasses)
        addFolderOf(RegistryText(HKEY_CLASSES_ROOT, ClassKey(moduleClass) + u"\\InprocServer32", u""));
    addFolderOf(RegistryText(HKEY_LOCAL_MACHINE, kServerMessagesKey, kServerMessagesValue));
    return tree;
}

}  // namespace host
