#include "items/languagesettings/languagesettings.h"

#include <algorithm>
#include <cctype>

#include "base/hextext.h"
#include "document/hostservice.h"
#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "platform/codepage.h"
#include "platform/format.h"

namespace {

constexpr char16_t kSettingsPath[] = u"/ProductConfiguration/ProductData/DataItems/LanguageSettings/Configuration/Setting";
constexpr std::size_t kHexGroup = 5;  // "0x1f,"
constexpr long kStoredChildren = 4;   // Name, Type, Id, Data

// The text at `xpath` of a configured setting; empty when it is not configured. Any other
// failure is raised: a setting read wrongly would be stored under another id.
CStringA ConfiguredText(IKxConfiguration& node, const char16_t* xpath)
{
    CComBSTR text;
    const HRESULT hr = node.GetText(CComBSTR(xpath), &text);
    if (hr == KX_E_CONFIGURATION_NODE_ABSENT)
        return CStringA();
    ThrowIfFailed(hr);
    return CStringA(CStringW(text.view()));
}

int HexDigit(char c)
{
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= '0' && upper <= '9')
        return upper - '0';
    if (upper >= 'A' && upper <= 'F')
        return upper - 'A' + 10;
    return 0;
}

}  // namespace

void CLanguageSettings::ParseHexByte(const CStringA& text, BYTE& byte)
{
    std::string digits(text.GetString());
    for (std::size_t at; (at = digits.find("0x")) != std::string::npos;)
        digits.erase(at, 2);
    // Only the lowest 8 bits count, so each step may drop the higher ones.
    byte = 0;
    for (char c : digits)
        byte = static_cast<BYTE>(byte << 4 | HexDigit(c));
}

void CLanguageSettings::ParseHexBytes(const CStringA& text, std::vector<BYTE>& bytes)
{
    const std::string_view all(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    bytes.resize(all.size() / kHexGroup);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ParseHexByte(CStringA(std::string(all.substr(i * kHexGroup, kHexGroup - 1)).c_str()), bytes[i]);
}

namespace {

bool IsHexDigits(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return hextext::DigitValue(c) >= 0; });
}

}  // namespace

bool CLanguageSettings::IsStoredData(std::string_view text)
{
    if (text.size() % kHexGroup != 0)
        return false;
    for (std::size_t at = 0; at < text.size(); at += kHexGroup) {
        const std::string_view group = text.substr(at, kHexGroup);
        if (!group.starts_with("0x") || group.back() != ',' || !IsHexDigits(group.substr(2, kHexGroup - 3)))
            return false;
    }
    return true;
}

CStringA CLanguageSettings::FormatHexBytes(const BYTE* bytes, WORD count)
{
    std::string text;
    for (WORD i = 0; i < count; ++i)
        text += platform::format("0x%02x,", bytes[i]);
    return CStringA(text.c_str());
}

HRESULT CLanguageSettings::InitConfiguration()
{
    return Guarded([&] {
        m_configuration.Refresh(GetSubsystemAccess());
        return S_OK;
    });
}

HRESULT CLanguageSettings::ConnectService()
{
    // A refused link is raised, as the service's other failures are.
    return AttachMessageLink(m_service, [](LONG attached) -> HRESULT {
        ThrowIfFailed(attached);
        return S_OK;
    });
}

HRESULT CLanguageSettings::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                          const CStringW& streamName, LONG)
{
    CScopeTracer trace("CLanguageSettings::BackupDataItem", GetLog());
    return Guarded([&]() -> HRESULT {
        ThrowIfFailed(InitConfiguration());
        if (HRESULT hr = ConnectService(); FAILED(hr))
            return hr;
        CWholeDocument document(GetLog(), item, u"CLanguageSettings::BackupDataItem");
        if (HRESULT hr = document.Create(); FAILED(hr))
            return hr;

        CComPtr<IKxConfigurationNodeList> nodes;
        ThrowIfFailed(NotNull(m_configuration.Product())->SelectNodes(CComBSTR(kSettingsPath), &nodes));
        LONG count = 0;
        ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
        std::vector<BYTE> value;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            ThrowIfFailed(nodes->GetItem(i, &node));
            NotNull(node.p);
            const CStringA name = ConfiguredText(*node, u"@name");
            const CStringA type = ConfiguredText(*node, u"@type");
            const CStringA id = ConfiguredText(*node, u"@id");
            BYTE setting = 0;
            ParseHexByte(id, setting);
            WORD length = 0;
            BYTE status = 0;
            if (m_service.VornGeneralUiSettingGetFromPhone(setting, &value, &length, &status, 0) != 0)
                return ReportItemError(*this, DataItemError::PhoneServiceFailed, m_service.GetErrorText());

            CComPtr<IXMLDOMElement> element;
            HRESULT hr = document.AppendElement(CStringW(u"Setting"), nullptr, &element);
            if (SUCCEEDED(hr))
                hr = document.AppendTextElement(CStringW(u"Name"), name, element);
            if (SUCCEEDED(hr))
                hr = document.AppendTextElement(CStringW(u"Type"), type, element);
            if (SUCCEEDED(hr))
                hr = document.AppendTextElement(CStringW(u"Id"), id, element);
            if (SUCCEEDED(hr))
                hr = document.AppendTextElement(CStringW(u"Data"), FormatHexBytes(value.data(), length), element);
            if (FAILED(hr))
                return hr;
        }
        return document.Save(storage, streamName);
    });
}

HRESULT CLanguageSettings::ReadStoredSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                              std::vector<StoredSetting>& settings)
{
    CStoredDocument document(item, u"CLanguageSettings::RestoreDataItem");
    // The version attribute is compared as a number ("1" matches); another item's document,
    // or none of this item's, is refused before anything is written.
    if (HRESULT hr = document.LoadItemDocument(storage, streamName, GetLog(), {}, true); FAILED(hr))
        return hr;
    CComPtr<IXMLDOMNodeList> nodes;
    if (HRESULT hr = document.SelectNodes(CStringW(u"Setting"), nodes); FAILED(hr))
        return hr;
    LONG count = 0;
    ThrowIfFailed(nodes->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> node;
        CComPtr<IXMLDOMNodeList> children;
        ThrowIfFailed(nodes->get_item(i, &node));
        ThrowIfFailed(NotNull(node.p)->get_childNodes(&children));
        // The children by position: name, type, id and value; each needs a text.
        CStringA texts[kStoredChildren];
        for (LONG child = 0; child < kStoredChildren; ++child) {
            CComPtr<IXMLDOMNode> element;
            CComPtr<IXMLDOMNode> first;
            CComBSTR text;
            if (children->get_item(child, &element) != S_OK || !element || element->get_firstChild(&first) != S_OK ||
                !first || FAILED(first->get_text(&text)))
                return ReportItemError(*this, LanguageSettingsError::SettingUnreadable);
            texts[child] = CStringA(CStringW(text.view()));
        }
        // The value in the form the backup writes ("0x%02x," each byte); any other text is
        // damage, never a byte. (The id is the configuration's own text, read as it is read
        // on backup.)
        if (!IsStoredData(texts[3].view()))
            return ReportBadValue(GetLog(), item, u"Setting " + platform::to_wide(texts[0].view()) + u" Data",
                                  platform::to_wide(texts[3].view()));
        StoredSetting& setting = settings.emplace_back();
        setting.name = texts[0];
        ParseHexByte(texts[2], setting.id);
        ParseHexBytes(texts[3], setting.value);
        if (setting.value.size() > CMsgSett::kMaxValueLength)  // no message carries it
            return ReportItemError(*this, LanguageSettingsError::SettingUnreadable);
    }
    return S_OK;
}

HRESULT CLanguageSettings::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CLanguageSettings::RestoreDataItem", GetLog());
    return Guarded([&]() -> HRESULT {
        if (HRESULT hr = ConnectService(); FAILED(hr))
            return hr;
        std::vector<StoredSetting> settings;
        if (HRESULT hr = ReadStoredSettings(item, storage, streamName, settings); FAILED(hr))
            return hr;
        for (const StoredSetting& setting : settings) {
            static constexpr BYTE kEmpty = 0;
            const BYTE* data = setting.value.empty() ? &kEmpty : setting.value.data();
            BYTE status = 0;
            if (m_service.VornGeneralUiSettingSetToPhone(setting.id, data, static_cast<WORD>(setting.value.size()), &status) != 0)
                return ReportItemError(*this, DataItemError::PhoneServiceFailed, m_service.GetErrorText());
            if (status != 0)
                return ReportItemError(*this, LanguageSettingsError::WriteRefused, setting.name, static_cast<DWORD>(setting.id),
                                       static_cast<DWORD>(status));
        }
        return S_OK;
    });
}
