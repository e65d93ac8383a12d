// The data items whose behaviour is not built yet. Each is a full data item (creatable by
// its class identifier, with the item interface, error information, the progress connection
// point and subsystem access), whose Backup and Restore, once the base has checked their
// arguments, answer E_NOTIMPL with a text that names the class.
//
// Building an item means taking its line out of KX_NOT_BUILT_ITEMS and giving it a folder
// of its own, src/items/<item>/, with a class of the same name declared as in
// framework/dataitembase.h.
#pragma once

#include <string>

#include "base/typename.h"
#include "framework/dataitembase.h"
#include "kxapi/registry.h"

// Sets "<class>: not available in this build" as the error information, logs it and
// answers E_NOTIMPL.
HRESULT ReportNotBuilt(const std::string& className, IDLogInterface* log) noexcept;

template <class X, const CLSID* pclsid>
class CNotBuiltItem : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<X, pclsid>,
                      public ISupportErrorInfo,
                      public IConnectionPointContainerImpl<X>,
                      public CDataItemBase<X> {
public:
    HRESULT BackupDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return NotBuilt(); }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return NotBuilt(); }

private:
    HRESULT NotBuilt() { return ReportNotBuilt(ReadableTemplateName(typeid(X)), this->GetLog()); }
};

// X(name): the class C<name> with the identifier CLSID_<name>.
#define KX_NOT_BUILT_ITEMS(X)  \
    X(T9Dictionary)            \
    X(Certificates)            \
    X(FileBackup)              \
    X(EmergencyNumbers)        \
    X(ProductProfile)          \
    X(RadioChannels)           \
    X(ConnectivitySettings)    \
    X(CellInfoDisplayState)    \
    X(UserProfiles)            \
    X(ColorSchemes)            \
    X(DataItemDateTime)        \
    X(VoiceMailBoxNumbers)     \
    X(WapBookmarks)            \
    X(LanguageSettings)        \
    X(PushToTalkGroups)        \
    X(MessagingSettings)       \
    X(MyPresence)              \
    X(Phonebook)               \
    X(FileSystemStructure)     \
    X(Organizer)               \
    X(ISSVariantActivator)     \
    X(ZenqServiceAddresses)    \
    X(Rv10Settings)            \
    X(AutoSMS)                 \
    X(BackupServer)

#define KX_DECLARE_NOT_BUILT_ITEM(name)                                   \
    class C##name : public CNotBuiltItem<C##name, &CLSID_##name> {        \
    public:                                                               \
        DECLARE_DATA_ITEM(C##name)                                        \
    };
KX_NOT_BUILT_ITEMS(KX_DECLARE_NOT_BUILT_ITEM)
#undef KX_DECLARE_NOT_BUILT_ITEM
