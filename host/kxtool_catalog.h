// kxtool's view of the module: the data items it serves, found through the component
// registry that CoCreateInstance creates, and the failures of COM calls as texts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/kxtool_options.h"
#include "kxapi/registry.h"

namespace host::tool {

// A failed call: its HRESULT and the error information it left.
struct Failure {
    HRESULT hr = S_OK;
    std::string text;
    // "0x80004001: CT9Dictionary: not available in this build"
    std::string Describe() const;
};

// The failure of a COM call that answered `hr`: takes the thread's error information, or
// the system's text of the code when there is none. Clear the error information before the
// call (SetErrorInfo(0, nullptr)), so that no earlier text is taken for its own.
Failure TakeFailure(HRESULT hr);
// The failure of a call that sets no error information: the system's text of the code.
Failure SystemFailure(HRESULT hr);

// What an item's failed answer means for the run. Most answers are failures; some are the
// item's own word that the call does not apply here, which kxtool counts apart:
enum class AnswerKind {
    Failure,
    NotAvailable,     // E_NOTIMPL: the loaded module does not implement the item
    NotForThisPhone,  // the item serves a phone server version (or model) this phone does not have
    NotRestorable,    // the item does not serve restore (a verifier checks a phone at backup only)
};
enum class Operation { Backup, Restore };
// The kind of `failure`, from its code alone; the code and text stay the item's.
AnswerKind KindOfAnswer(const Failure& failure, Operation operation);

// One row of the component table.
struct Component {
    std::string name;
    std::string version;
    CComPtr<IDataItemComponentInformation> information;

    std::string Label() const { return name + " " + version; }
};

// Every row of the component table, in table order: creates the registry class through
// CoCreateInstance, hands it `access` and lists mask 1.
bool LoadCatalog(IUnknown* access, std::vector<Component>& components, Failure& failure);

// The rows that the selectors name, in table order (all for no selectors); the selectors
// that name no row go to `unmatched`.
std::vector<const Component*> SelectComponents(const std::vector<Component>& components,
                                               const std::vector<ItemSelector>& selectors,
                                               std::vector<std::string>& unmatched);

// The class of the module that `name` names, with or without its leading C
// ("ConnectivitySettings"); null for none.
const ModuleClass* FindModuleClass(const std::string& name);
// The class's name as the module registers it ("CConnectivitySettings").
std::string ClassName(const ModuleClass& moduleClass);
// A new item of the class holding `access`, given the name and version (as a row gives them).
HRESULT CreateClassItem(const ModuleClass& moduleClass, IUnknown* access, const std::string& name,
                        const std::string& version, CComPtr<IDataItemComponent>& item);

// The row of that name and version, or null.
const Component* FindComponent(const std::vector<Component>& components, const std::string& name,
                               const std::string& version);

// The data-item kinds that ConnectivitySettings serves without a row, as the class documents them.
std::span<const char* const> ConnectivityKinds();
// The class that serves `name` as such a kind, for the hint that names --class; null for a name
// no class serves.
const char* ClassServingKind(const std::string& name);

// True when the selector names that data item.
bool Selects(const ItemSelector& selector, const std::string& name, const std::string& version);

// The selector as the user wrote it.
std::string SelectorText(const ItemSelector& selector);

}  // namespace host::tool
