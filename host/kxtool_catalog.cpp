/*
 * Finds the data items of the module through COM, picks those that a command line names, and gives
 * failed calls a text and a kind. LoadCatalog fills the rows that SelectComponents and
 * FindComponent then point into, so that vector has to stay unchanged while the pointers are in
 * use. CreateClassItem makes an item without a row, from a class that FindModuleClass found.
 * TakeFailure uses up the thread's error information, while SystemFailure leaves it alone;
 * KindOfAnswer goes by the code and the operation.
 */
#include "host/kxtool_catalog.h"

#include <algorithm>
#include <filesystem>

#include "host/install.h"
#include "host/kxtool_commands.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/subsystem.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/format.h"
#include "platform/message.h"
#include "platform/module.h"

namespace host::tool {

namespace {

// System messages usually end in a line break, which would split a report line; leading space is
// kept.
std::string Trimmed(const std::u16string& text)
{
    std::string narrow = platform::wide_to_utf8(text);
    while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r' || narrow.back() == ' '))
        narrow.pop_back();
    return narrow;
}

// The text of a code: the system's, else that of the first message table beside kxtool that
// has it.
std::string SystemText(HRESULT hr)
{
    // No arguments are at hand for placeholders such as %1, so they are left in the text as they
    // stand.
    constexpr DWORD kFlags = FORMAT_MESSAGE_IGNORE_INSERTS;
    if (const auto text = platform::format_message(kFlags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(hr)))
        return Trimmed(*text);
    for (const char* file : kMessageModuleFiles) {
        const std::string path = (std::filesystem::path(ProgramFolder()) / file).string();
        // Loaded as data, the file gives its message table without its code being run. One that
        // does not load is skipped.
        const HMODULE module = LoadLibraryExW(platform::utf8_to_wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module)
            continue;
        const auto text = platform::format_message(kFlags | FORMAT_MESSAGE_FROM_HMODULE, module, static_cast<DWORD>(hr));
        // Freed before the result is looked at, so that the module goes whether or not it had the
        // text.
        FreeLibrary(module);
        if (text)
            return Trimmed(*text);
    }
    return "no error information";
}

std::string Text(BSTR text) { return platform::wide_to_utf8(platform::view(text)); }

bool Matches(const ItemSelector& selector, const Component& component)
{
    return Selects(selector, component.name, component.version);
}

}  // namespace

Failure SystemFailure(HRESULT hr) { return {hr, SystemText(hr)}; }

// The same code can mean different things by operation: 0x841F1504 is NotRestorable from a restore
// but a plain Failure from a backup, while 0x84102D05 is NotForThisPhone in both. A code not
// listed is a Failure.
AnswerKind KindOfAnswer(const Failure& failure, Operation operation)
{
    // HRESULT is signed and these codes have the top bit set, so the comparison is made unsigned.
    switch (static_cast<DWORD>(failure.hr)) {
    case static_cast<DWORD>(E_NOTIMPL): return AnswerKind::NotAvailable;
    case 0x84102D05:  // the item's version does not match the contact-service server's
    case 0x841F0003:  // a phone server the item needs is below the version it serves
    case 0x841F100A:  // the user profiles of this phone's software version are not supported
    case 0x841F2004:  // the certificates of this phone model and software cannot be backed up
        return AnswerKind::NotForThisPhone;
    case 0x841F1504:  // the variant version cannot be restored into a phone
    case 0x841F3C04:  // the content-package version cannot be restored into a phone
    case 0x841F0005:  // the class does not serve the data item (FtdModeVerifier's restore)
        return operation == Operation::Restore ? AnswerKind::NotRestorable : AnswerKind::Failure;
    default: return AnswerKind::Failure;
    }
}

std::span<const char* const> ConnectivityKinds()
{
    // Static, because the span that is returned only refers to the array.
    static const char* const kKinds[] = {
        "Wap Settings",
        "Wap Bookmarks",
        "MMS Connection Settings",
        "SyncML Connection Settings",
        "Wireless Village Conn Settings",
        "PoC Connection Settings",
        "Video Streaming Conn Settings",
        "Java Email SMTP Conn Settings",
        "Java Email POP3 Conn Settings",
        "Java Email IMAP4 Conn Settings",
    };
    return kKinds;
}

const char* ClassServingKind(const std::string& name)
{
    // Compares the text, not the pointers, as `name` is a std::string; case and spaces must match
    // exactly. The answer lacks the leading C, a form that FindModuleClass accepts.
    return std::ranges::find(ConnectivityKinds(), name) != ConnectivityKinds().end() ? "ConnectivitySettings" : nullptr;
}

std::string Failure::Describe() const { return platform::format("0x%08X: %s", hr, text); }

Failure TakeFailure(HRESULT hr)
{
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    // GetErrorInfo answers S_FALSE, a success code, when there is nothing to take, hence the test
    // for S_OK. An empty description falls through to the system's text as well.
    if (GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description)) && description.Length())
        return {hr, Text(description)};
    return {hr, SystemText(hr)};
}

// Each step runs only while `hr` is good, so the first failure is the one reported. The result is
// the whole table or nothing.
bool LoadCatalog(IUnknown* access, std::vector<Component>& components, Failure& failure)
{
    components.clear();
    SetErrorInfo(0, nullptr);
    CComPtr<IDataItemComponentDll> registry;
    CComPtr<IDataItemComponentInformations> list;
    LONG count = 0;
    HRESULT hr = CoCreateInstance(CLSID_DataItemComponentDll, &registry);
    if (SUCCEEDED(hr)) {
        CComQIPtr<ISetSubsystemAccess> taker(registry);
        // A registry that cannot take the access is an error here, and no list is asked of it. The
        // access goes in before the list is made.
        hr = taker ? taker->SetSubsystemAccess(access) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr))
        hr = registry->CreateComponentList(1, &list);
    if (SUCCEEDED(hr))
        hr = list->get_Count(&count);
    // The collection counts from 1, so `count` itself is a valid index.
    for (LONG index = 1; SUCCEEDED(hr) && index <= count; ++index) {
        Component component;
        CComBSTR name, version;
        hr = list->get_Item(index, &component.information);
        if (SUCCEEDED(hr))
            hr = component.information->get_Name(&name);
        if (SUCCEEDED(hr))
            hr = component.information->get_Version(&version);
        component.name = Text(name);
        component.version = Text(version);
        // A row whose calls failed is added too; the loop then ends and the failure branch below
        // clears the list.
        components.push_back(std::move(component));
    }
    if (FAILED(hr)) {
        // Taken before the rows are released, since further COM calls could replace the error
        // information.
        failure = TakeFailure(hr);
        components.clear();
        return false;
    }
    return true;
}

std::vector<const Component*> SelectComponents(const std::vector<Component>& components,
                                               const std::vector<ItemSelector>& selectors,
                                               std::vector<std::string>& unmatched)
{
    std::vector<const Component*> selected;
    // Going through the rows rather than the selectors keeps table order and adds a row once, even
    // when both "Wap Settings" and "Wap Settings:1.0" name it.
    for (const Component& component : components)
        if (selectors.empty() || std::ranges::any_of(selectors, [&](const auto& s) { return Matches(s, component); }))
            selected.push_back(&component);
    // Unmatched selectors are appended and do not empty the selection; Backup and Restore check
    // for them and refuse the run.
    for (const ItemSelector& selector : selectors)
        if (std::ranges::none_of(components, [&](const auto& c) { return Matches(selector, c); }))
            unmatched.push_back(SelectorText(selector));
    return selected;
}

const ModuleClass* FindModuleClass(const std::string& name)
{
    for (const ModuleClass& moduleClass : kModuleClasses) {
        const std::string registered = ClassName(moduleClass);
        // "ConnectivitySettings" matches through the added C and "CConnectivitySettings" as it
        // stands. The whole name has to match, case included.
        if (name == registered || "C" + name == registered)
            return &moduleClass;
    }
    return nullptr;
}

std::string ClassName(const ModuleClass& moduleClass) { return platform::wide_to_utf8(moduleClass.className); }

// Gives the item its access, then name and version, before the caller runs it. `item` may be set
// even when a later step fails, so go by the HRESULT. The error information is not cleared here;
// RunItem does that before it calls.
HRESULT CreateClassItem(const ModuleClass& moduleClass, IUnknown* access, const std::string& name,
                        const std::string& version, CComPtr<IDataItemComponent>& item)
{
    HRESULT hr = CoCreateInstance(*moduleClass.clsid, &item);
    if (SUCCEEDED(hr)) {
        CComQIPtr<ISetSubsystemAccess> taker(item);
        hr = taker ? taker->SetSubsystemAccess(access) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr))
        hr = item->put_Name(CComBSTR(platform::utf8_to_wide(name)));
    if (SUCCEEDED(hr))
        hr = item->put_Version(CComBSTR(platform::utf8_to_wide(version)));
    return hr;
}

const Component* FindComponent(const std::vector<Component>& components, const std::string& name,
                               const std::string& version)
{
    // Both parts must be equal, unlike in Selects, where a version may be left out: an entry of a
    // backup belongs to one exact row.
    auto found = std::ranges::find_if(components, [&](const Component& c) { return c.name == name && c.version == version; });
    return found == components.end() ? nullptr : &*found;
}

bool Selects(const ItemSelector& selector, const std::string& name, const std::string& version)
{
    // A selector without a version takes all versions of the name; a version that is given, even
    // an empty one, must be equal.
    return selector.name == name && (!selector.version || *selector.version == version);
}

std::string SelectorText(const ItemSelector& selector)
{
    // NoSuchItems gets the name back by cutting this text at its first colon.
    return selector.version ? selector.name + ":" + *selector.version : selector.name;
}

}  // namespace host::tool
