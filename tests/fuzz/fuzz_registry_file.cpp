// Registry files from outside: read as the platform reads KX_REGISTRY's file, queried, saved
// and read again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/registry.h"

namespace {

// The suffix tells apart the files of one process, and the process id those of parallel processes.
std::string Scratch(const char* what)
{
    return (std::filesystem::temp_directory_path() / ("kx_fuzz_registry_" + std::to_string(::getpid()) + what)).string();
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The values the system asks for, as it asks.
void Query()
{
    static const struct {
        HKEY root;
        const char16_t* key;
        const char16_t* value;
    } kValues[] = {
        {HKEY_LOCAL_MACHINE, u"Software\\Velmora\\QEL\\Communication API", u"StreamsDll"},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmora\\Brimo", u"InstPath"},
        {HKEY_CLASSES_ROOT, u"CLSID\\{A704F9FA-1C67-4ED9-AEAC-004C93E7634A}\\InprocServer32", u""},
        {HKEY_CURRENT_USER, u"Software", u"Home"},
    };
    for (const auto& wanted : kValues) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(wanted.root, wanted.key, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        BYTE data[512];
        DWORD type = 0, size = sizeof data;
        // Two reads of the same value: first into a fixed buffer, which a value of 600 bytes would
        // not fit, then with no buffer, to ask for the size alone. The size is both input and
        // output, hence the reset between them.
        RegQueryValueExW(key, wanted.value, nullptr, &type, data, &size);
        size = 0;
        RegQueryValueExW(key, wanted.value, nullptr, &type, nullptr, &size);
        RegCloseKey(key);
    }
}

void Load(const std::string& path)
{
    // The variable is set before the reset, so that what is read afterwards comes from the new
    // path.
    setenv("KX_REGISTRY", path.c_str(), 1);
    platform::registry::Reset();
    Query();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The names are made once per process and the files are rewritten for each input.
    static const std::string input = Scratch(".txt"), saved = Scratch("_saved.txt"), again = Scratch("_again.txt");
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Load(input);
    if (!platform::registry::Save(saved))
        __builtin_trap();
    // What was saved reads back as the same tree.
    Load(saved);
    // The comparison is between two saved files, not with the input, whose spelling may differ
    // from what saving writes. Save is tested first, so the files are compared only once the
    // second has been written.
    if (!platform::registry::Save(again) || Read(again) != Read(saved))
        __builtin_trap();
    return 0;
}
