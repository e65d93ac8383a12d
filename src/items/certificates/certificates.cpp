#include "items/certificates/certificates.h"

#include "document/hostservice.h"
#include "document/leadinginteger.h"
#include "framework/productconfiguration.h"
#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "vorn/vorn_certificates/vornphonet.h"
#include "vorn/vorn_certificates/vornwim.h"
#include "vorn/vorn_certificates/vornwtls.h"

namespace {

namespace errors = items::certificates;

constexpr char16_t kConfigurationNode[] = u"/ProductConfiguration/ProductData/DataItems/Certificates/Configuration";
constexpr std::size_t kScramblerKeyLength = 16;
constexpr LONG kLargestOneByteArc = 127;

// The name query that tells whether the phone has a WTLS certificate server.
constexpr DWORD kWtlsServerName = 0x27;
constexpr DWORD kNameMask = 0xFF;

// The list when the configuration gives none.
std::vector<CExcludedSoftware> DefaultExclusions()
{
    return {{"RM-424", {"V 04.53", "Vp04.53"}}, {"RM-311", {"V 04.10", "Vp04.10"}}};
}

std::string Narrow(const CComBSTR& text) { return CStringA(CStringW(text.view())).GetString(); }

// The texts of the nodes at `path` below `node`.
std::vector<std::string> Texts(IKxConfiguration& node, const char16_t* path)
{
    CComPtr<IKxConfigurationNodeList> nodes;
    ThrowIfFailed(node.SelectNodes(CComBSTR(path), &nodes));
    LONG count = 0;
    ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
    std::vector<std::string> texts;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> item;
        ThrowIfFailed(nodes->GetItem(i, &item));
        CComBSTR text;
        ThrowIfFailed(NotNull(item.p)->GetText(nullptr, &text));
        texts.push_back(Narrow(text));
    }
    return texts;
}

std::vector<CExcludedSoftware> ReadExclusions(IKxConfiguration& list)
{
    CComPtr<IKxConfigurationNodeList> phones;
    ThrowIfFailed(list.SelectNodes(CComBSTR(u"Phone"), &phones));
    LONG count = 0;
    ThrowIfFailed(NotNull(phones.p)->GetCount(&count));
    std::vector<CExcludedSoftware> excluded;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> phone;
        ThrowIfFailed(phones->GetItem(i, &phone));
        const std::vector<std::string> models = Texts(*NotNull(phone.p), u"Model");
        if (!models.empty() && !models.front().empty())
            excluded.push_back({models.front(), Texts(*phone, u"Version")});
    }
    return excluded;
}

// The service's status as the item reports it: itself, or a code of the item's block.
HRESULT CauseCode(BYTE cause)
{
    switch (cause) {
    case 7: return errors::ServerCause7;
    case 8: return errors::ServerCause8;
    case 10: return errors::ServerCause10;
    case 11: return errors::ServerCause11;
    case 12: return errors::ServerCause12;
    case 15: return errors::ServerCause15;
    case 16: return errors::ServerCause16;
    default: return S_OK;
    }
}

}  // namespace

HRESULT CCertificates::MapServiceStatus(Server server, Direction direction, LONG s, BYTE c)
{
    const bool wtls = server == Server::Wtls;
    const bool restore = direction == Direction::Restore;
    if (s >= 0)
        return S_OK;
    switch (s) {
    case VornStatus::General: {
        if (c == 0)
            return errors::ServerRefused;
        if (c == kSkippedCertificate)
            return restore ? S_OK : s;
        // The WIM server's causes 7 and 8 are its own in both directions, 10 and 15 in a backup.
        const bool wimOwn = !wtls && (c == 7 || c == 8 || (!restore && (c == 10 || c == 15)));
        const HRESULT code = CauseCode(c);
        return code == S_OK || wimOwn ? s : code;
    }
    case E_POINTER: return errors::ServiceArgument;
    case VornStatus::TravFailed: return errors::ExchangeFailed;
    case VornStatus::NotSupported: return wtls ? s : errors::WimNotReachable;
    case VornStatus::NotFound: return restore ? errors::InvalidRecord : s;
    case kVornTooManyCertificates: return errors::TooManyCertificates;
    case kVornKeyMismatch: return restore ? errors::KeyMismatch : s;
    case kVornDamagedCertificate: return restore ? errors::DamagedRecord : s;
    default: return s;
    }
}

bool CCertificates::IsExcluded(const std::string& version, const std::vector<CExcludedSoftware>& list)
{
    for (const CExcludedSoftware& phone : list) {
        if (version.find(phone.model) == std::string::npos)
            continue;
        for (const std::string& excluded : phone.versions)
            if (!excluded.empty() && version.find(excluded) != std::string::npos)
                return true;
        return false;  // the first phone of the model decides alone
    }
    return false;
}

HRESULT CCertificates::GetVersionInfo(CStringA& text)
{
    CScopeTracer trace("CCertificates::GetVersionInfo", GetLog());
    if (!GetSubsystemAccess())
        return E_POINTER;
    return Guarded([&] {
        const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(GetSubsystemAccess());
        CComPtr<IPhoneVersionReader> reader;
        ThrowIfFailed(service->GetVersionReader(&reader));
        CComBSTR version;
        ThrowIfFailed(NotNull(reader.p)->ReadVersion(1, &version));
        text = CStringA(CStringW(version.view()));
        return S_OK;
    });
}

CCertificates::Settings CCertificates::ReadSettings()
{
    Settings settings{{kDefaultScramblerKey, kDefaultMakerEnterpriseNumber}, DefaultExclusions()};
    CProductConfigurationAccess configuration;
    configuration.Refresh(GetSubsystemAccess());
    CComPtr<IKxConfiguration> root;
    if (!configuration.Product() || FAILED(configuration.Product()->SelectSingleNode(CComBSTR(kConfigurationNode), &root)) || !root)
        return settings;
    const auto refuse = [&](HRESULT code) { throw Qel::CHrException(SourcePosition(), ReportItemError(*this, code)); };

    CComBSTR key;
    if (const HRESULT hr = root->GetText(CComBSTR(u"ScramblerKey"), &key); hr == S_OK) {
        // A key of characters the ANSI code page holds, each one byte of the key text.
        const CStringA narrow{CStringW(key.view())};
        if (key.Length() != kScramblerKeyLength || CStringW(narrow).view() != key.view() ||
            std::string_view(narrow.GetString()).size() != kScramblerKeyLength)
            refuse(errors::BadScramblerKey);
        settings.services.scramblerKey = narrow.GetString();
    } else if (hr != KX_E_CONFIGURATION_NODE_ABSENT) {
        ThrowIfFailed(hr);
    }

    LONG number = 0;
    if (const HRESULT hr = root->GetNumber(CComBSTR(u"MakerEnterpriseNumber"), &number); hr == S_OK) {
        if (number < 0 || number > kLargestOneByteArc)
            refuse(errors::BadEnterpriseNumber);
        settings.services.makerEnterpriseNumber = static_cast<BYTE>(number);
    } else if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
        refuse(errors::BadEnterpriseNumber);
    } else if (hr != KX_E_CONFIGURATION_NODE_ABSENT) {
        ThrowIfFailed(hr);
    }

    CComPtr<IKxConfiguration> list;
    if (SUCCEEDED(root->SelectSingleNode(CComBSTR(u"ExcludedSoftware"), &list)) && list)
        settings.excluded = ReadExclusions(*list);
    return settings;
}

HRESULT CCertificates::CheckSoftware(const std::vector<CExcludedSoftware>& excluded)
{
    CStringA version;
    if (GetVersionInfo(version) != S_OK)
        return ReportItemError(*this, errors::VersionNotRead);
    if (version.IsEmpty())
        return ReportItemError(*this, errors::VersionEmpty);
    if (IsExcluded(version.GetString(), excluded))
        return ReportItemError(*this, errors::SoftwareExcluded);
    return S_OK;
}

HRESULT CCertificates::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, LONG)
{
    CScopeTracer trace("CCertificates::BackupDataItem", GetLog());
    return Transfer(item, storage, streamName, Direction::Backup);
}

HRESULT CCertificates::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CCertificates::RestoreDataItem", GetLog());
    return Transfer(item, storage, streamName, Direction::Restore);
}

HRESULT CCertificates::Transfer(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, Direction direction)
{
    const bool backup = direction == Direction::Backup;
    m_progress = {CStringA(item.name), LeadingInteger(item.version.view())};
    const Settings settings = ReadSettings();

    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    HRESULT prepared = E_FAIL;
    try {
        prepared = backup ? feature.CreateStream(streamName, &stream) : feature.OpenStream(streamName, &stream);
    } catch (const Qel::CHrException&) {
    }
    if (prepared != S_OK) {
        feature.ReleaseStorage();
        return ReportItemError(*this, backup ? errors::StreamNotCreated : errors::StreamNotOpened);
    }
    // What every way out after the stream is made does; a failed backup leaves no stream that
    // could be taken for a whole record.
    const auto finish = [&](HRESULT result) {
        stream.Close();
        feature.ReleaseStorage();
        if (backup && FAILED(result))
            storage->DestroyElement(streamName.GetString());
        return result;
    };

    CVornPhoNet names(GetLog());
    CVornWtls wtls(GetLog());
    CVornWim wim(GetLog());
    CComPtr<IKvtConnection> kvt;
    if (HRESULT hr = MessageLink(kvt); FAILED(hr))
        return finish(hr);
    for (CMsgBase* service : {static_cast<CMsgBase*>(&names), static_cast<CMsgBase*>(&wtls), static_cast<CMsgBase*>(&wim)})
        if (HRESULT hr = AttachLink(*service, kvt); FAILED(hr))
            return finish(hr);

    WORD count = 0;
    if (names.VornQueryName(kWtlsServerName, kNameMask, &count) < 0)
        return finish(ReportItemError(*this, errors::NameQueryFailed));
    const Server server = count > 0 ? Server::Wtls : Server::Wim;
    if (server == Server::Wtls && backup)
        if (HRESULT hr = CheckSoftware(settings.excluded); FAILED(hr))
            return finish(hr);

    BYTE cause = 0;
    LONG status = 0;
    CVornCertificateService& service = server == Server::Wtls ? static_cast<CVornCertificateService&>(wtls) : wim;
    service.SetOwner(this);
    service.SetSettings(settings.services);
    if (server == Server::Wtls)
        status = backup ? wtls.VornReadCertificateFromPhoneToFile(&stream, &cause, true)
                        : wtls.VornWriteCertificateFromFileToPhone(&stream, &cause, true);
    else
        status = backup ? wim.VornReadCertificateFromPhoneToFile(&stream, &cause, true)
                        : wim.VornWriteCertificateFromFileToPhone(&stream, &cause, true);
    if (status != 0)
        WriteText(GetLog(), status == VornStatus::General && cause == kSkippedCertificate ? kLogLevelWarning : kLogLevelError,
                  service.GetErrorText());
    const HRESULT mapped = MapServiceStatus(server, direction, status, cause);
    if (mapped == errors::DamagedRecord)
        return finish(ReportItemError(*this, mapped, service.GetErrorText()));
    return finish(mapped == S_OK ? S_OK : ReportItemError(*this, mapped));
}
