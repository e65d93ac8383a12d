#include "items/generaldataaccess/generaldataaccess.h"

#include "document/hostservice.h"
#include "framework/handlerbase.h"
#include "framework/productconfiguration.h"
#include "items/objectentry.h"

KX_DEFINE_ITEM_CLASS(GeneralDataAccess)

namespace {

constexpr DWORD kBackupStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kRestoreStreamMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

}  // namespace

// An object the host answers with success but does not give comes back as 0x840E0003.
HRESULT CGeneralDataAccess::GetConfiguration()
{
    return Guarded([&]() -> HRESULT {
        m_configuration.Release();
        CComPtr<IConfigurationSet> set;
        ThrowIfFailed(GetConfigurationService(GetSubsystemAccess())->GetConfigurationSet(&set));
        CComPtr<IProductConfiguration> holder;
        ThrowIfFailed(NotNull(set.p)->GetProductConfiguration(&holder));
        // The holder's two further objects must be there, though only the configuration is used.
        CComPtr<ISubConfiguration> subConfiguration;
        CComPtr<IConfigurationDetail> detail;
        FetchSubConfiguration(holder, subConfiguration, detail);
        NotNull(detail.p);
        CComPtr<IKxConfigurationOfProduct> configuration;
        ThrowIfFailed(holder->GetConfigurationOfProduct(&configuration));
        m_configuration = NotNull(configuration.p);
        return S_OK;
    });
}

HRESULT CGeneralDataAccess::GetVersionInfo(const CItemIdentity& item, CStringW& softwareVersion)
{
    return Guarded([&]() -> HRESULT {
        CComPtr<IPhoneVersionReader> reader;
        ThrowIfFailed(GetPhoneVersionService(GetSubsystemAccess())->GetVersionReader(&reader));
        CComBSTR text;
        ThrowIfFailed(NotNull(reader.p)->ReadVersion(PHONE_VERSION_MCU_SOFTWARE, &text));
        const std::u16string_view version = text.view();
        const std::size_t lineEnd = version.find(u'\n');
        if (lineEnd == std::u16string_view::npos)
            return ReportItemError(*this, SettingsError::NoVersionLine, item.name, item.version,
                                   "CGeneralDataAccess::GetVersionInfo");
        softwareVersion = CStringW(version.substr(0, lineEnd));
        return S_OK;
    });
}

// What the hooks throw, the base turns into their HRESULT.
HRESULT CGeneralDataAccess::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CGeneralDataAccess::BackupDataItem", GetLog());
    ThrowIfFailed(GetConfiguration());
    CStringW softwareVersion;
    ThrowIfFailed(GetVersionInfo(item, softwareVersion));
    CHandlerBase handler(GetDefaultStream(), GetLog());
    ThrowIfFailed(handler.ReadDataFromPhone(m_configuration, softwareVersion, item));
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->CreateStream(streamName.GetString(), kBackupStreamMode, 0, 0, &stream));
    ThrowIfFailed(handler.WriteDataToXml(stream, item));
    return S_OK;
}

HRESULT CGeneralDataAccess::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                            const CStringW& streamName, LONG)
{
    CScopeTracer trace("CGeneralDataAccess::RestoreDataItem", GetLog());
    ThrowIfFailed(GetConfiguration());
    CStringW softwareVersion;
    ThrowIfFailed(GetVersionInfo(item, softwareVersion));
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->OpenStream(streamName.GetString(), nullptr, kRestoreStreamMode, 0, &stream));
    CHandlerBase handler(GetDefaultStream(), GetLog());
    ThrowIfFailed(handler.ReadDataFromXml(m_configuration, stream, softwareVersion, item));
    ThrowIfFailed(handler.WriteDataToPhone(item));
    return S_OK;
}
