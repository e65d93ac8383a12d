// The handler's records: reading them from the product configuration, reading their values
// from the phone, and writing the stored values back to it.
#include "framework/handlerbase.h"

#include <optional>

#include "base/exceptions.h"
#include "framework/exchangereport.h"
#include "framework/pdcodec.h"
#include "framework/settingvalue.h"
#include "platform/codepage.h"
#include "platform/format.h"
#include "platform/numbertext.h"

namespace {

constexpr char kReadDataFromPhone[] = "CHandlerBase::ReadDataFromPhone";
constexpr char kReadSetting[] = "CHandlerBase::ReadConfigurationInfoForSingleSetting";
constexpr char kWriteDataToPhone[] = "CHandlerBase::WriteDataToPhone";

bool Contains(std::u16string_view text, std::u16string_view word) { return text.find(word) != std::u16string_view::npos; }

// A failing query is a path that gives no value, unless it ran out of memory: that is no answer
// about the configuration, and fails the operation.
bool GivesNoValue(HRESULT hr)
{
    ThrowIfFailed(hr == E_OUTOFMEMORY ? hr : S_OK);
    return FAILED(hr);
}

std::optional<std::u16string> TextAt(IKxConfiguration* node, std::u16string_view path)
{
    CComBSTR text;
    if (GivesNoValue(node->GetText(CComBSTR(path), &text)))
        return std::nullopt;
    return std::u16string(text.view());
}

std::optional<DWORD> NumberAt(IKxConfiguration* node, std::u16string_view path)
{
    LONG number = 0;
    if (GivesNoValue(node->GetNumber(CComBSTR(path), &number)))
        return std::nullopt;
    return static_cast<DWORD>(number);
}

// The type code of a "Type" text with its "Size": S_OK, 0x841F1835 or 0x841F1836. The words
// are tried in this order, so that "UInt" comes before "Int" and "StringFixedZeroTerminated"
// before "StringFixed".
HRESULT TypeCodeOf(std::u16string_view type, DWORD size, DWORD& code)
{
    struct SizedWord {
        std::u16string_view word;
        DWORD size;
        DWORD code;
    };
    static constexpr SizedWord kNumbers[] = {
        {u"UInt", 1, SettingUInt8}, {u"UInt", 2, SettingUInt16}, {u"UInt", 4, SettingUInt32},
        {u"Int", 1, SettingInt8},   {u"Int", 2, SettingInt16},   {u"Int", 4, SettingInt32},
        {u"Double", 8, SettingDouble},
    };
    for (std::u16string_view word : {u"UInt", u"Int", u"Double"}) {
        if (!Contains(type, word))
            continue;
        for (const SizedWord& number : kNumbers) {
            if (number.word == word && number.size == size) {
                code = number.code;
                return S_OK;
            }
        }
        return SettingsError::SizeNotAllowed;
    }
    struct Word {
        std::u16string_view word;
        DWORD code;
    };
    static constexpr Word kOthers[] = {
        {u"StringDynamicZeroTerminated", SettingStringDynamicZeroTerminated},
        {u"StringFixedZeroTerminated", SettingStringFixedZeroTerminated},
        {u"StringFixed", SettingStringFixed},
        {u"File", SettingFile},
    };
    for (const Word& other : kOthers) {
        if (Contains(type, other.word)) {
            code = other.code;
            return S_OK;
        }
    }
    return SettingsError::UnknownType;
}

std::optional<DWORD> ByteOrderOf(std::u16string_view endianess)
{
    if (Contains(endianess, u"BigEndian"))
        return SettingBigEndian;
    if (Contains(endianess, u"LittleEndian"))
        return SettingLittleEndian;
    return std::nullopt;
}

std::optional<DWORD> StringTypeOf(std::u16string_view stringType)
{
    struct Word {
        std::u16string_view word;
        DWORD code;
    };
    static constexpr Word kWords[] = {{u"Unicode", PdUcs2}, {u"Ascii", PdAscii}, {u"UTF-8", PdUtf8}, {u"BCD", PdBcd}};
    for (const Word& word : kWords)
        if (Contains(stringType, word.word))
            return word.code;
    return std::nullopt;
}

bool IsText(DWORD type)
{
    return type == SettingStringFixed || type == SettingStringFixedZeroTerminated ||
           type == SettingStringDynamicZeroTerminated;
}

// "ISIServer/ID": decimal, or hexadecimal after "0x" ("0x" alone is 0). A number beyond 32
// bits is refused rather than wrapped onto another setting's identifier.
std::optional<DWORD> IdentifierOf(std::u16string_view text)
{
    if (text == u"0x" || text == u"0X")
        return 0;
    ULONGLONG value = 0;
    if (platform::ParseNumberText(text, 0xFFFFFFFFull, value) != platform::NumberTextStatus::Ok)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

bool IsNvdServer(std::u16string_view serverName)
{
    CStringA upper(CStringW{serverName});
    upper.MakeUpper();
    return upper.Find("NVD") >= 0;
}

}  // namespace

std::u16string XPathLiteral(std::u16string_view text)
{
    if (text.find(u'"') == std::u16string_view::npos)
        return u"\"" + std::u16string(text) + u"\"";
    if (text.find(u'\'') == std::u16string_view::npos)
        return u"'" + std::u16string(text) + u"'";
    std::u16string literal = u"concat(";
    for (std::size_t start = 0;;) {
        const std::size_t quote = text.find(u'"', start);
        literal += u"\"" + std::u16string(text.substr(start, quote - start)) + u"\"";
        if (quote == std::u16string_view::npos)
            break;
        literal += u", '\"', ";
        start = quote + 1;
    }
    return literal + u")";
}

std::u16string CHandlerBase::ConfigurationPath(const CItemIdentity& item, const CStringW& softwareVersion)
{
    return u"/ProductConfiguration/ProductData/DataItems/" + item.name.str() + u"[@Version=" +
           XPathLiteral(item.version.view()) + u"]/Configuration[SWVersion=" + XPathLiteral(softwareVersion.view()) + u"]";
}

CHandlerBase::CHandlerBase(Qel::Communication::CStream* stream, IDLogInterface* log) : m_pStream(stream), m_log(log) {}

CHandlerBase::~CHandlerBase() = default;

void CHandlerBase::ClearSettings() { m_settings.clear(); }

HRESULT CHandlerBase::ReadDataFromPhone(CComPtr<IKxConfigurationOfProduct> configuration, const CStringW& softwareVersion,
                                        const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        if (!configuration)
            return Report(SettingsError::NullArgument, item,
                          "CHandlerBase::ReadDataFromPhone: pIKxConfigurationOfProduct == NULL");
        // The settings of ".../Configuration[...]//Setting", in document order, walked through
        // the tree once so that each setting's group names come from its walk, not from a
        // query over its siblings.
        const std::u16string query = ConfigurationPath(item, softwareVersion) + u"//Setting";
        CComPtr<IKxConfigurationNodeList> configurations;
        if (FAILED(configuration->SelectNodes(CComBSTR(ConfigurationPath(item, softwareVersion)), &configurations)) ||
            !configurations)
            return Report(SettingsError::QueryFailed, item, query, kReadDataFromPhone);
        LONG count = 0;
        if (FAILED(configurations->GetCount(&count)))
            return Report(SettingsError::ListLengthUnreadable, item, query, kReadDataFromPhone);
        ClearSettings();
        for (LONG index = 0; index < count; ++index) {
            CComPtr<IKxConfiguration> node;
            if (FAILED(configurations->GetItem(index, &node)) || !node)
                return Report(SettingsError::ListNodeUnreadable, item, query, kReadDataFromPhone);
            if (const HRESULT hr = ReadSettingsBelow(node, NamesFrom(node, u"Name"), item, query); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

std::vector<std::u16string> CHandlerBase::NamesFrom(IKxConfiguration* node, std::u16string path)
{
    std::vector<std::u16string> names;
    for (;; path.insert(0, u"../")) {
        std::optional<std::u16string> name = TextAt(node, path);
        if (!name)
            return names;
        names.push_back(std::move(*name));
    }
}

HRESULT CHandlerBase::ReadSettingsBelow(IKxConfiguration* node, const std::vector<std::u16string>& names,
                                        const CItemIdentity& item, const std::u16string& query)
{
    bool listFailed = false;
    const HRESULT hr = ForEachNode(node, u"*[descendant-or-self::Setting]", listFailed, [&](IKxConfiguration* child) {
        // The child's own name heads the group names of what lies below it; a level without
        // a name ends them.
        std::optional<std::u16string> name = TextAt(child, u"Name");
        if (IsSetting(child)) {
            const HRESULT hr = GuardedCall(m_log, [&] { return ReadSetting(child, names, name, true, {}, item); });
            if (FAILED(hr))
                return hr;
        }
        std::vector<std::u16string> below;
        if (name) {
            below.reserve(names.size() + 1);
            below.push_back(std::move(*name));
            below.insert(below.end(), names.begin(), names.end());
        }
        return ReadSettingsBelow(child, below, item, query);
    });
    return listFailed ? Report(hr, item, query, kReadDataFromPhone) : hr;
}

bool CHandlerBase::IsSetting(IKxConfiguration* node)
{
    CComPtr<IKxConfigurationNodeList> self;
    LONG count = 0;
    return !GivesNoValue(node->SelectNodes(CComBSTR(u"self::Setting"), &self)) && self && SUCCEEDED(self->GetCount(&count)) &&
           count == 1;
}

HRESULT CHandlerBase::ReadConfigurationInfoForSingleSetting(CComPtr<IKxConfiguration> node, bool readFromPhone,
                                                            const std::u16string& valueText, const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        if (!node)
            return Report(SettingsError::NullArgument, item,
                          "CHandlerBase::ReadConfigurationInfoForSingleSetting: pIKxConfiguration == NULL");
        return ReadSetting(node, NamesFrom(node, u"../Name"), std::nullopt, readFromPhone, valueText, item);
    });
}

HRESULT CHandlerBase::ReadSetting(IKxConfiguration* node, std::vector<std::u16string> groupNames,
                                  std::optional<std::u16string> nameText, bool readFromPhone,
                                  const std::u16string& valueText, const CItemIdentity& item)
{
    std::u16string name = u"unnamed";
    const auto missing = [&](const char* label) {
        return Report(SettingsError::FieldMissing, item, name, kReadSetting, label);
    };
    if (!nameText)
        nameText = TextAt(node, u"Name");
    if (!nameText)
        return missing("(setting) Name");
    name = std::move(*nameText);
    const std::optional<DWORD> size = NumberAt(node, u"Size");
    if (!size)
        return missing("(setting) Size");
    const std::optional<std::u16string> typeText = TextAt(node, u"Type");
    if (!typeText)
        return missing("(setting) Type");
    DWORD type = 0;
    if (const HRESULT hr = TypeCodeOf(*typeText, *size, type); FAILED(hr))
        return Report(hr, item, name, kReadSetting);

    const std::optional<std::u16string> endianess = TextAt(node, u"Endianess");
    if (!endianess)
        return missing("(setting) Endianess");
    const std::optional<DWORD> byteOrder = ByteOrderOf(*endianess);
    if (!byteOrder)
        return Report(SettingsError::UnknownByteOrder, item, name, kReadSetting);

    DWORD stringType = PdUcs2;
    if (IsText(type)) {
        const std::optional<std::u16string> stringTypeText = TextAt(node, u"StringType");
        if (!stringTypeText)
            return missing("(setting) StringType");
        const std::optional<DWORD> code = StringTypeOf(*stringTypeText);
        if (!code)
            return Report(SettingsError::UnknownStringType, item, name, kReadSetting);
        stringType = *code;
    }

    const std::optional<std::u16string> idText = TextAt(node, u"ISIServer/ID");
    if (!idText)
        return missing("(setting) ISIServer/ID");
    const std::optional<DWORD> id = IdentifierOf(*idText);
    if (!id)
        return Report(SettingsError::NotANumber, item, name, kReadSetting, "(setting) ISIServer/ID");
    const std::optional<std::u16string> server = TextAt(node, u"ISIServer/Name");
    if (!server)
        return missing("(setting) ISIServer/Name");

    std::unique_ptr<CInfoBase> record;
    if (IsNvdServer(*server)) {
        const std::optional<DWORD> offset = NumberAt(node, u"ISIServer/Offset");
        if (!offset)
            return missing("(setting) ISIServer/Offset");
        record = std::make_unique<CNvdInfo>(name, type, *id, *offset);
    } else {
        record = std::make_unique<CGarbageInfo>(name, type, *id);
    }
    record->SetSize(*size);
    record->SetByteOrder(*byteOrder);
    record->SetStringType(stringType);
    record->SetGroupNames(std::move(groupNames));

    if (readFromPhone) {
        if (const HRESULT hr = record->ReadFromPhone(m_pStream, m_log); FAILED(hr))
            return hr;
    } else {
        record->SetValueText(valueText);
    }
    m_settings.push_back(std::move(record));
    return S_OK;
}

HRESULT CHandlerBase::WriteDataToPhone(const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        // Every value is encoded and checked against its size before the first is written, so
        // that a value the document holds wrongly leaves the phone as it was.
        for (const auto& record : m_settings) {
            std::vector<unsigned char> data;
            if (const HRESULT hr = DataOf(*record, item, data); FAILED(hr))
                return hr;
            if (data.size() > record->GetSize())
                return ReportTooManyBytes(record->GetId(), data.size(), record->WriterName());
            record->SetData(std::move(data));
        }
        for (const auto& record : m_settings)
            if (const HRESULT hr = record->WriteToPhone(m_pStream, m_log); FAILED(hr))
                return hr;
        return S_OK;
    });
}

HRESULT CHandlerBase::DataOf(const CInfoBase& record, const CItemIdentity& item, std::vector<unsigned char>& data)
{
    const DWORD type = record.GetType();
    if (type > kLastSettingType)
        return Report(SettingsError::UnknownTypeCode, item, kWriteDataToPhone);
    const std::u16string& text = record.GetValueText();
    if (type == SettingFile) {
        DWORD id = 0;
        if (!text.empty()) {
            try {
                id = FileIdOfPath(text);
            } catch (...) {
                // A file the phone does not hold is reported by its path, never dropped.
                return Report(DataItemError::BadArguments, item,
                              u"CHandlerBase::WriteDataToPhone: unable to translate file path and name to file id: " + text +
                                  u" (setting " + record.GetName() + u")");
            }
        }
        data = EncodeFileId(record, id, m_log);
        return S_OK;
    }
    std::optional<std::vector<unsigned char>> encoded = EncodeSettingValue(record, text, m_log);
    if (!encoded)
        return Report(SettingsError::NotANumber, item, record.GetName(), kWriteDataToPhone, "(setting) Value");
    data = std::move(*encoded);
    return S_OK;
}

HRESULT CHandlerBase::ValueTextOf(const CInfoBase& record, const CItemIdentity& item, std::u16string& text)
{
    const DWORD type = record.GetType();
    if (type > kLastSettingType)
        return Report(SettingsError::UnknownTypeCode, item, "CHandlerBase::WriteDataToXml");
    if (type != SettingFile) {
        text = DecodeSettingValue(record, m_log);
        return S_OK;
    }
    const DWORD id = DecodeFileId(record, m_log);
    text.clear();
    if (id == 0)
        return S_OK;
    try {
        text = FilePathOfId(id);
    } catch (...) {
        return Report(DataItemError::BadArguments, item,
                      "CHandlerBase::WriteDataToXml: unable to translate file id to file path and name");
    }
    return S_OK;
}

HRESULT CHandlerBase::ReportTooManyBytes(DWORD id, std::size_t count, const char* operation)
{
    const std::string idText = SettingIdText(id);
    return ReportDataItemsError(SettingsError::MoreBytesThanSize, idText, static_cast<DWORD>(count), operation);
}

HRESULT CHandlerBase::ReportRefused(HRESULT code, DWORD id, DWORD status, Qel::Communication::CMessageInterface& request,
                                    Qel::Communication::CMessageInterface& response)
{
    const std::string idText = SettingIdText(id);
    const std::string statusText = platform::format("0x%02X", status);
    const CExchangeTexts exchange = DescribeExchange(request, response);
    return ReportDataItemsError(code, idText, statusText, exchange.server, exchange.request, exchange.response);
}

std::string SettingIdText(DWORD id)
{
    return platform::format("0x%02X%02X%02X%02X", (id >> 24) & 0xFF, (id >> 16) & 0xFF, (id >> 8) & 0xFF, id & 0xFF);
}
