/*
 * Serves strings, version data and named binary resources from the KxModuleResources table that
 * module_resources gives for a module. The W and A entry points at the end differ mainly in
 * character form and share the helpers in the unnamed namespace. Version queries load the file as
 * a data file, build a VersionBlock and copy it to the caller, who then passes it to
 * VerQueryValue. For named data, FindResource hands out the address of a table entry as the
 * handle, and LoadResource and SizeofResource look that address up again in the same module's
 * table.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "module_internal.h"
#include "platform/codepage.h"
#include "platform/lasterror.h"

namespace {

// Scans the table in order, so the first entry with the id and a text wins; an entry with null
// text is passed over. The view points into the module's table and ends at the first null
// character, so it must not outlive the module.
std::optional<std::u16string_view> string_resource(HINSTANCE instance, UINT id)
{
    const KxModuleResources* resources = platform::detail::module_resources(instance);
    if (!resources)
        return std::nullopt;
    for (std::uint32_t i = 0; i < resources->stringCount; ++i)
        if (resources->strings[i].id == id && resources->strings[i].text)
            return std::u16string_view(resources->strings[i].text);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
}

template <class Char>
int copy_string(std::basic_string_view<Char> text, Char* buffer, int bufferMax)
{
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One place is kept for the terminator, and longer text is cut: "Hello" with bufferMax 4
    // stores "Hel" and returns 3.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// What GetFileVersionInfo stores: a mark that VerQueryValue checks, and the fixed part.
struct VersionBlock {
    DWORD size;
    DWORD mark;
    VS_FIXEDFILEINFO fixed;
};
constexpr DWORD kVersionBlockMark = 0x4956584B;  // "KXVI"

// Loads the module just long enough to copy its version numbers, so the result stays valid after
// FreeLibrary. Empty when the load fails or the module has no version entry.
std::optional<VersionBlock> version_block(const std::u16string& fileName)
{
    HMODULE module = LoadLibraryExW(fileName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return std::nullopt;
    std::optional<VersionBlock> block;
    const KxModuleResources* resources = platform::detail::module_resources(module);
    if (resources && resources->version) {
        const KxVersionResource& v = *resources->version;
        // Packs two 16-bit parts into one DWORD: 1 and 2 give 0x00010002. A version of four parts
        // thus fills an MS and an LS field.
        auto pair = [](std::uint16_t high, std::uint16_t low) { return DWORD{high} << 16 | low; };
        VS_FIXEDFILEINFO fixed{};
        fixed.dwSignature = VS_FFI_SIGNATURE;
        fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
        fixed.dwFileVersionMS = pair(v.file[0], v.file[1]);
        fixed.dwFileVersionLS = pair(v.file[2], v.file[3]);
        fixed.dwProductVersionMS = pair(v.product[0], v.product[1]);
        fixed.dwProductVersionLS = pair(v.product[2], v.product[3]);
        fixed.dwFileOS = VOS__WINDOWS32;
        fixed.dwFileType = VFT_DLL;
        block = VersionBlock{sizeof(VersionBlock), kVersionBlockMark, fixed};
    } else if (resources) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    // FreeLibrary may change the last error, so the reason for a missing version is kept across
    // it.
    DWORD error = GetLastError();
    FreeLibrary(module);
    SetLastError(error);
    return block;
}

// The size is the same for each file that has a version, but the file is still loaded to learn
// whether it has one. The handle is set to 0 and plays no part later.
DWORD version_size(const std::u16string& fileName, DWORD* handle)
{
    if (handle)
        *handle = 0;
    return version_block(fileName) ? static_cast<DWORD>(sizeof(VersionBlock)) : 0;
}

BOOL version_info(const std::u16string& fileName, DWORD size, LPVOID data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto block = version_block(fileName);
    if (!block)
        return FALSE;
    if (size < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Copied bytewise because the caller's buffer is untyped memory. The mark goes with it, and
    // query_value depends on that.
    std::memcpy(data, &*block, sizeof(VersionBlock));
    return TRUE;
}

// Answers only the root query, a single backslash, for a block that version_info filled. The
// pointer given back lies inside the caller's block, so it is valid only as long as that block is.
BOOL query_value(LPCVOID block, std::u16string_view subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !buffer || !length)
        return FALSE;
    DWORD mark = 0;
    std::memcpy(&mark, static_cast<const BYTE*>(block) + offsetof(VersionBlock, mark), sizeof mark);
    if (mark != kVersionBlockMark || subBlock != u"\\")
        return FALSE;
    *buffer = const_cast<BYTE*>(static_cast<const BYTE*>(block) + offsetof(VersionBlock, fixed));
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

std::u16string wide_name(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }
std::u16string narrow_name(LPCSTR name) { return name ? platform::to_wide(name) : std::u16string(); }

// The resources of named types; empty for a module without them.
std::span<const KxDataResource> data_resources(const KxModuleResources* resources)
{
    // The abi number is tested before data is read, since an older table need not have that field.
    if (!resources || resources->abi < KX_RESOURCE_ABI_FIRST_DATA || !resources->data)
        return {};
    return {resources->data, resources->dataCount};
}

std::span<const KxDataResource> data_resources(HMODULE module)
{
    return data_resources(platform::detail::module_resources(module));
}

// Ignores case for the letters a to z only: "Icon" matches "ICON", while accented letters must
// agree exactly. A null stored name matches nothing, not even an empty one.
bool same_name(const char16_t* stored, std::u16string_view asked)
{
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    return stored && std::ranges::equal(std::u16string_view(stored), asked, {}, fold, fold);
}

// An integer identifier (MAKEINTRESOURCE) is a "pointer" below 0x10000.
bool is_identifier(const void* name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

HRSRC find_named(HMODULE module, std::u16string_view name, std::u16string_view type)
{
    const KxModuleResources* resources = platform::detail::module_resources(module);
    if (!resources)
        return nullptr;
    // Remembers whether the type occurred at all, so that the error can tell a missing name from a
    // missing type.
    bool typeFound = false;
    for (const KxDataResource& resource : data_resources(resources)) {
        if (!same_name(resource.type, type))
            continue;
        typeFound = true;
        // The handle is the address of the table entry itself; nothing is allocated, and
        // resource_of recognises it by that address.
        if (same_name(resource.name, name))
            return reinterpret_cast<HRSRC>(const_cast<KxDataResource*>(&resource));
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// The resource by type and name, in either character form; an integer identifier finds none.
template <class Char>
HRSRC find_resource(HMODULE module, const Char* name, const Char* type)
{
    // Null is below 0x10000 too, so it is turned away here and the conversions below get real
    // strings. When both arguments are identifiers, the type's error is the one reported.
    if (is_identifier(type) || is_identifier(name)) {
        SetLastError(is_identifier(type) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if constexpr (std::is_same_v<Char, char>)
        return find_named(module, narrow_name(name), narrow_name(type));
    else
        return find_named(module, name, type);
}

// The entry behind a handle that FindResource gave for this module; null for any other value.
const KxDataResource* resource_of(HMODULE module, HRSRC resource)
{
    // The handle is compared with the address of each entry and not dereferenced, so a stale value
    // or one from another module ends in an error instead of a bad read.
    for (const KxDataResource& entry : data_resources(module))
        if (reinterpret_cast<HRSRC>(const_cast<KxDataResource*>(&entry)) == resource)
            return &entry;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    auto text = string_resource(instance, id);
    if (!text)
        return 0;
    if (bufferMax == 0 && buffer) {  // the resource's own text
        *reinterpret_cast<const char16_t**>(buffer) = text->data();
        return static_cast<int>(text->size());
    }
    return copy_string(*text, buffer, bufferMax);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    auto text = string_resource(instance, id);
    if (!text)
        return 0;
    std::string narrow = platform::to_narrow(*text);
    return copy_string(std::string_view(narrow), buffer, bufferMax);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) { return version_size(wide_name(fileName), handle); }
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle) { return version_size(narrow_name(fileName), handle); }
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) { return version_info(wide_name(fileName), size, data); }
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) { return version_info(narrow_name(fileName), size, data); }
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    return query_value(block, wide_name(subBlock), buffer, length);
}
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length)
{
    return query_value(block, narrow_name(subBlock), buffer, length);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return find_resource(module, name, type); }
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return find_resource(module, name, type); }

// Returns the bytes in the module's own table, without a copy. They belong to the module, which is
// why LockResource can pass the pointer through and FreeResource has nothing to release.
HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const KxDataResource* entry = resource_of(module, resource);
    return entry ? const_cast<unsigned char*>(entry->bytes) : nullptr;
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

// 0 stands for a failed lookup, which sets the last error, but also for an entry whose size is 0.
DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const KxDataResource* entry = resource_of(module, resource);
    return entry ? entry->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
