#include "items/connectivitysettings/connectivitysettings.h"

#include <algorithm>
#include <string>

#include "document/stream.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "trav/travstatus.h"
#include "wap/vornwapset.h"

namespace {

namespace error = items::connectivitysettings;

struct Kind {
    const char16_t* name;
    int code;
};
constexpr Kind kKinds[] = {
    {u"Wap Settings", WapKind::WapSettings},
    {u"Wap Bookmarks", WapKind::WapBookmarks},
    {u"MMS Connection Settings", WapKind::MmsSettings},
    {u"SyncML Connection Settings", WapKind::SyncMlSettings},
    {u"Wireless Village Conn Settings", WapKind::WirelessVillageSettings},
    {u"PoC Connection Settings", WapKind::PushToTalkSettings},
    {u"Video Streaming Conn Settings", WapKind::VideoStreamingSettings},
    {u"Java Email SMTP Conn Settings", WapKind::EmailSmtpSettings},
    {u"Java Email POP3 Conn Settings", WapKind::EmailPop3Settings},
    {u"Java Email IMAP4 Conn Settings", WapKind::EmailImap4Settings},
};

// The item element of a data-item name: its blanks, which no XML name may hold, as '_'
// ("Wap Settings" is stored as <Wap_Settings Version="...">).
CStringW ElementName(const CStringW& name)
{
    std::u16string element(name.view());
    std::replace(element.begin(), element.end(), u' ', u'_');
    return CStringW(element);
}

}  // namespace

std::optional<int> CConnectivitySettings::KindOf(const CStringW& name)
{
    for (const Kind& kind : kKinds)
        if (name.view() == kind.name)
            return kind.code;
    return std::nullopt;
}

HRESULT CConnectivitySettings::Connect(const CItemIdentity& item, CVornWapset& engine)
{
    return AttachMessageLink(engine, [&](LONG attached) { return ItemResult(item, attached, engine); });
}

HRESULT CConnectivitySettings::ItemResult(const CItemIdentity& item, LONG result, CVornWapset& engine)
{
    const CStringW text(engine.GetErrorText());
    const auto report = [&](HRESULT code) {
        return ReportItemError(*this, code, item.name.view(), item.version.view(), text.view());
    };
    // A settings text whose values had to be cut is not written: a failure, not a success.
    if (result == CVornWapset::kValuesCut)
        return report(error::ValuesCut);
    if (result >= 0)
        return S_OK;
    switch (result) {
    case E_POINTER: return report(error::NullPointer);
    case VornStatus::General: return report(error::PhoneFailed);
    case VornStatus::NotFound: return report(error::InvalidData);
    case VornStatus::FileError: return report(error::FileError);
    case VornStatus::NotSupported: return report(error::UnknownKind);
    case TravStatus::InvalidKeyValue:
    case E_INVALIDARG: return report(error::InvalidArgument);
    default:
        // The engine's own code (a communication-library or TRAV status) with its text.
        report(error::OtherFailure);
        return result;
    }
}

HRESULT CConnectivitySettings::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CConnectivitySettings::BackupDataItem", GetLog());
    CVornWapset engine(GetLog());
    if (HRESULT hr = Connect(item, engine); FAILED(hr))
        return hr;
    // A name not served leaves no stream behind.
    const auto kind = KindOf(item.name);
    if (!kind)
        return ReportItemError(*this, error::UnknownKind, item.name.view(), item.version.view(), item.name.view());
    CFeature feature(GetSubsystemAccess(), ElementName(item.name), item.version);
    feature.SetStorage(storage);
    CStream stream;
    if (FAILED(feature.CreateStream(streamName, &stream)))
        return ReportItemError(*this, error::StreamNotCreated, item.name.view(), item.version.view());
    const LONG result = engine.VornSaveToStream(&stream, *kind);
    // What the engine wrote before a failure is kept; a text that could not be stored is a
    // failure of the backup, whatever the engine answered.
    const bool stored = stream.Close();
    feature.ReleaseStorage();
    if (result >= 0 && !stored)
        return ItemResult(item, VornStatus::FileError, engine);
    return ItemResult(item, result, engine);
}

HRESULT CConnectivitySettings::RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CConnectivitySettings::RestoreDataItem", GetLog());
    CVornWapset engine(GetLog());
    if (HRESULT hr = Connect(item, engine); FAILED(hr))
        return hr;
    CFeature feature(GetSubsystemAccess(), ElementName(item.name), item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    if (FAILED(feature.OpenStream(streamName, &stream)))
        return ReportItemError(*this, error::StreamNotOpened, item.name.view(), item.version.view());
    const auto kind = KindOf(item.name);
    if (!kind)
        return ReportItemError(*this, error::UnknownKind, item.name.view(), item.version.view(), u"");
    return ItemResult(item, engine.VornLoadFromStream(&stream, *kind), engine);
}
