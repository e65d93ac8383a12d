#include "items/userprofiles/userprofiles.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "framework/exchangeerror.h"
#include "document/hostservice.h"
#include "framework/productconfiguration.h"
#include "serverapi/file.h"

namespace Upf = Qel::ServerApi::Upf;
namespace File = Qel::ServerApi::File;
using Qel::Communication::MessageBytes;

namespace {

constexpr char16_t kItemName[] = u"UserProfiles";
constexpr char16_t kConfigurationNode[] = u"/ProductConfiguration/ProductData/DataItems/UserProfiles/Configuration";
constexpr BYTE kUpfOk = 1;
constexpr BYTE kUpfInvalidMode = 2;
constexpr BYTE kUpfNotAllowed = 3;
constexpr BYTE kUpfNotPresent = 4;
constexpr BYTE kUpfNotExist = 5;
constexpr std::size_t kBlocksPerRequest = 128;
constexpr BYTE kFirstProfile = 1;
constexpr BYTE kLastProfile = 254;
constexpr BYTE kLastSetting = 254;
constexpr ULONG kMaxRecordLine = 765;
constexpr BYTE kFileReferenceTypes[] = {0x03, 0x05, 0x0D, 0x12, 0x13, 0x16, 0x18};
constexpr DWORD kFileKind = 1;

// A stored value: byte 0 says raw (0) or path (1, then the number 1 in 4 bytes big-endian).
constexpr BYTE kRawForm = 0;
constexpr BYTE kPathForm = 1;
constexpr std::size_t kPathAt = 5;
constexpr std::size_t kMinPathValue = 7;
constexpr std::size_t kMaxPathValue = 527;  // 260 characters

// The file servers' statuses of success; File2 and FMAN differ.
constexpr DWORD kFile2Ok = 0;
constexpr DWORD kFManOk = 1;
constexpr DWORD kFile2Bits = 0xF0000000;
constexpr DWORD kSearchFromRoot = 0x10001;
constexpr std::size_t kIdCountAt = 12;
constexpr std::size_t kIdsAt = 16;

constexpr const char* kUnsupportedVersions[3][3] = {{"V 1.", "V 01.", nullptr},
                                                   {"V 03.05", "V 03.06", "V 03.07"},
                                                   {"V 500.00", nullptr, nullptr}};

bool IsFileReferenceType(BYTE type)
{
    return std::find(std::begin(kFileReferenceTypes), std::end(kFileReferenceTypes), type) != std::end(kFileReferenceTypes);
}

template <class... Inserts>
[[noreturn]] void Fail(HRESULT code, const Inserts&... inserts)
{
    ReportDataItemsError(code, inserts...);
    throw Qel::CHrException(SourcePosition(), code);
}

DWORD Big32(std::span<const BYTE> bytes, std::size_t at)
{
    return DWORD{bytes[at]} << 24 | DWORD{bytes[at + 1]} << 16 | DWORD{bytes[at + 2]} << 8 | bytes[at + 3];
}

void AppendBig32(std::vector<BYTE>& bytes, DWORD value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
}

// The 32-bit identifiers a file-server reply lists after its count (bytes 12 to 15), read
// from the message bytes; a reply shorter than its count says is the out-of-range error.
std::vector<DWORD> ListedIds(Qel::Communication::CMessageInterface& response)
{
    const MessageBytes bytes = *response.GetData();
    if (bytes.size() < kIdsAt)
        throw std::out_of_range("invalid vector<T> subscript");
    const DWORD count = Big32(bytes, kIdCountAt);
    if (kIdsAt + 4 * ULONGLONG{count} > bytes.size())
        throw std::out_of_range("invalid vector<T> subscript");
    std::vector<DWORD> ids(count);
    for (DWORD k = 0; k < count; ++k)
        ids[k] = Big32(bytes, kIdsAt + 4 * std::size_t{k});
    return ids;
}

bool IsAbsolutePath(const CStringW& path)
{
    const auto text = path.view();
    const bool letter = text.size() >= 3 && ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'));
    return letter && text[1] == u':' && (text[2] == u'\\' || text[2] == u'/');
}

CStringA NameOrUnnamed(const CComBSTR& name)
{
    const CStringA text{CStringW(name.view())};
    return text.IsEmpty() ? CStringA("unnamed") : text;
}

}  // namespace

Qel::Communication::CStream& CUserProfiles::Stream()
{
    // Room for the largest frame a PhoNet length field can state.
    if (!m_stream)
        m_stream = std::make_unique<Qel::Communication::CStream>(GetConnection(), u"CUserProfiles",
                                                                 Qel::Communication::PhoNet::MaxFrameSize, GetLog(), 1);
    return *m_stream;
}

const char* CUserProfiles::GetUpfStatusText(BYTE status)
{
    static constexpr const char* kTexts[] = {"UPF_OK", "UPF_INVALID_MODE", "UPF_NOT_ALLOWED", "UPF_NOT_PRESENT", "UPF_NOT_EXIST",
                                             "UPF_INVALID_DATA", "UPF_INVALID_DATA_LENGTH", "UPF_CAUSE_UNKNOWN", "UPF_MEMORY_FAILURE"};
    return status >= 1 && status <= std::size(kTexts) ? kTexts[status - 1] : "Unknown status code";
}

bool CUserProfiles::IsUnsupportedPhone(const CStringW& version, const std::array<std::vector<CStringW>, 3>& typeCodes)
{
    const auto text = version.view();
    for (std::size_t group = 0; group < typeCodes.size(); ++group) {
        const bool ofGroup = std::any_of(typeCodes[group].begin(), typeCodes[group].end(), [&](const CStringW& code) {
            return !code.IsEmpty() && text.find(code.view()) != std::u16string_view::npos;
        });
        if (!ofGroup)
            continue;
        for (const char* unsupported : kUnsupportedVersions[group])
            if (unsupported && text.find(CStringW(unsupported).view()) != std::u16string_view::npos)
                return true;
        return false;  // the first group with one of its codes decides alone
    }
    return false;
}

CStringW CUserProfiles::GetVersionInfo()
{
    CScopeTracer trace("CUserProfiles::GetVersionInfo", GetLog());
    const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(GetSubsystemAccess());
    CComPtr<IPhoneVersionReader> reader;
    ThrowIfFailed(service->GetVersionReader(&reader));
    CComBSTR text;
    ThrowIfFailed(NotNull(reader.p)->ReadVersion(1, &text));
    if (text.Length() == 0)
        Fail(items::userprofiles::NoVersionText);
    return CStringW(text.view());
}

CComPtr<IKxConfigurationOfProduct> CUserProfiles::GetConfiguration()
{
    CProductConfigurationAccess configuration;
    configuration.Refresh(GetSubsystemAccess());
    return configuration.Product();
}

std::array<std::vector<CStringW>, 3> CUserProfiles::ReadUnsupportedTypeCodes()
{
    std::array<std::vector<CStringW>, 3> codes;
    const CComPtr<IKxConfigurationOfProduct> product = GetConfiguration();
    if (!product)
        return codes;
    for (std::size_t group = 0; group < codes.size(); ++group) {
        const CComBSTR path(ItemConfigurationPath(kItemName, u"UnsupportedPhones/Group" + std::u16string(1, char16_t(u'1' + group)) + u"/Code"));
        CComPtr<IKxConfigurationNodeList> nodes;
        ThrowIfFailed(product->SelectNodes(path, &nodes));
        LONG count = 0;
        ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            ThrowIfFailed(nodes->GetItem(i, &node));
            CComBSTR code;
            ThrowIfFailed(NotNull(node.p)->GetText(nullptr, &code));
            codes[group].emplace_back(code.view());
        }
    }
    return codes;
}

void CUserProfiles::ReadConfiguration(Flags& profiles, Flags& settings)
{
    profiles.fill(false);
    settings.fill(false);
    const CComPtr<IKxConfigurationOfProduct> product = GetConfiguration();
    CComPtr<IKxConfiguration> root;
    if (!product || FAILED(product->SelectSingleNode(CComBSTR(kConfigurationNode), &root)) || !root) {
        std::fill(profiles.begin() + kFirstProfile, profiles.begin() + kLastProfile + 1, true);
        std::fill(settings.begin(), settings.begin() + kLastSetting + 1, true);
        return;
    }
    const auto forEach = [&](const char16_t* path, auto&& take) {
        CComPtr<IKxConfigurationNodeList> nodes;
        ThrowIfFailed(root->SelectNodes(CComBSTR(path), &nodes));
        LONG count = 0;
        ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            ThrowIfFailed(nodes->GetItem(i, &node));
            CComBSTR name;
            ThrowIfFailed(NotNull(node.p)->GetText(CComBSTR(u"Name"), &name));
            take(*node, name);
        }
    };
    forEach(u"Profiles/Profile", [&](IKxConfiguration& node, const CComBSTR& name) {
        LONG index = 0;
        ThrowIfFailed(node.GetNumber(CComBSTR(u"Index"), &index));
        if (index < 0 || index > 255)
            throw Qel::CHrException(SourcePosition(), ReportItemError(*this, items::userprofiles::ProfileIndexRange, NameOrUnnamed(name)));
        profiles[static_cast<std::size_t>(index)] = true;
    });
    forEach(u"Settings/Setting", [&](IKxConfiguration& node, const CComBSTR& name) {
        CComBSTR indexText;
        ThrowIfFailed(node.GetText(CComBSTR(u"Index"), &indexText));
        const CStringA text{CStringW(indexText.view())};
        char* end = nullptr;
        const unsigned long number = std::strtoul(text.GetString(), &end, 16);
        if (text.IsEmpty() || end != text.GetString() + text.GetLength())
            throw Qel::CHrException(SourcePosition(), ReportItemError(*this, items::userprofiles::SettingIndexText, NameOrUnnamed(name)));
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
        if (value < 0 || value > 255 || number > 0xFFFFFFFFul)
            throw Qel::CHrException(SourcePosition(), ReportItemError(*this, items::userprofiles::SettingIndexRange, NameOrUnnamed(name)));
        settings[static_cast<std::size_t>(value)] = true;
    });
}

BYTE CUserProfiles::ReadActiveMode()
{
    Upf::CActiveModeReadReq request;
    Upf::CActiveModeReadResp response;
    ThrowIfFailed(Stream().SendAndWait(request, response));
    const BYTE status = static_cast<BYTE>(response.GetField1());
    if (status != kUpfOk)
        ThrowExchangeError(items::userprofiles::ModeReadStatus, request, response, GetUpfStatusText(status));
    return static_cast<BYTE>(response.GetField2());
}

void CUserProfiles::ChangeActiveMode(BYTE profile)
{
    Upf::CActiveModeChangeReq request(profile, 0, 0, 0);
    Upf::CActiveModeChangeResp response;
    ThrowIfFailed(Stream().SendAndWait(request, response));
    const BYTE status = static_cast<BYTE>(response.GetField1());
    if (status != kUpfOk)
        ThrowExchangeError(items::userprofiles::ModeChangeStatus, request, response, GetUpfStatusText(status));
}

void CUserProfiles::ReadSettings(const Flags& profiles, Flags& settings, Records& records)
{
    const LONG marked = static_cast<LONG>(std::count(profiles.begin() + kFirstProfile, profiles.begin() + kLastProfile + 1, true));
    std::optional<Upf::CSettingsReadReq> request;
    std::size_t asked = 0;
    const auto send = [&] {
        Upf::CSettingsReadResp response;
        ThrowIfFailed(Stream().SendAndWait(*request, response));
        request.reset();
        asked = 0;
        return TakeReadResponse(settings, response, records);
    };
    for (unsigned profile = kFirstProfile; profile <= kLastProfile; ++profile) {
        if (!profiles[profile])
            continue;
        m_progress.Report(*this, static_cast<LONG>(100 * profile) / marked);
        for (unsigned type = 0; type <= kLastSetting; ++type) {
            if (!settings[type])
                continue;
            if (!CanContinue(*this))
                Fail(items::userprofiles::Aborted);
            if (!request)
                request.emplace();
            request->AddSbSettingTypeInfo(Upf::CSbSettingTypeInfo(profile, type));
            if (++asked == kBlocksPerRequest && send())
                return;
        }
    }
    if (request)
        send();
}

bool CUserProfiles::TakeReadResponse(Flags& settings, Upf::CSettingsReadResp& response, Records& records)
{
    for (DWORD i = 0; i < response.GetSbSettingInfoCount(); ++i) {
        const Upf::CSbSettingInfo& block = response.GetSbSettingInfo(i);
        switch (block.GetField2()) {
        case kUpfOk: {
            CProfileSetting record;
            record.profile = static_cast<BYTE>(block.GetField3());
            record.type = static_cast<BYTE>(block.GetSettingType());
            record.valid = 1;
            ConvertReadValue(block, record);
            records.push_back(std::move(record));
            break;
        }
        case kUpfInvalidMode:
            return true;
        case kUpfNotAllowed:
        case kUpfNotPresent:
        case kUpfNotExist:
            settings[static_cast<BYTE>(block.GetSettingType())] = false;
            break;
        default:
            break;
        }
    }
    return false;
}

void CUserProfiles::ConvertReadValue(const Upf::CSbSettingInfo& block, CProfileSetting& record)
{
    record.extra = static_cast<BYTE>(block.GetField4());
    std::vector<BYTE> value(block.GetSettingValueCount());
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<BYTE>(block.GetSettingValue(static_cast<DWORD>(i)));
    if (IsFileReferenceType(record.type) && value.size() == 8 && Big32(value, 4) == kFileKind) {
        const DWORD id = Big32(value, 0);
        const std::optional<CStringW> path = GetFilePathById(id);
        if (!path)
            Fail(items::userprofiles::NoPathForFile, id);
        record.value = {kPathForm};
        AppendBig32(record.value, kFileKind);
        for (const char16_t unit : path->view()) {
            record.value.push_back(static_cast<BYTE>(unit >> 8));
            record.value.push_back(static_cast<BYTE>(unit));
        }
        record.value.insert(record.value.end(), {0, 0});
        return;
    }
    record.value = {kRawForm};
    record.value.insert(record.value.end(), value.begin(), value.end());
}

void CUserProfiles::WriteToStream(CStream& stream, DWORD active, const Records& records)
{
    const BYTE activeBytes[] = {static_cast<BYTE>(active), static_cast<BYTE>(active >> 8), static_cast<BYTE>(active >> 16),
                                static_cast<BYTE>(active >> 24)};
    ThrowIfFailed(stream.WriteHexLine(activeBytes, 4));
    const std::size_t count = records.size();
    const BYTE countBytes[] = {static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
    ThrowIfFailed(stream.WriteHexLine(countBytes, count < 256 ? 1 : 2));
    for (const CProfileSetting& record : records) {
        for (const BYTE byte : {record.type, record.profile, record.extra})
            ThrowIfFailed(stream.WriteHexByte(byte));
        ThrowIfFailed(stream.WriteHexLine(record.value.data(), static_cast<ULONG>(record.value.size())));
    }
}

bool CUserProfiles::ReadFromStream(CStream& stream, DWORD& active, Records& records)
{
    BYTE activeBytes[4] = {};
    ULONG read = 0;
    ThrowIfFailed(stream.ReadHexLine(activeBytes, 4, &read));
    active = DWORD{activeBytes[0]} | DWORD{activeBytes[1]} << 8 | DWORD{activeBytes[2]} << 16 | DWORD{activeBytes[3]} << 24;
    // A profile number has 8 bits; a larger one is no stored form of this item.
    if (read == 0 || active > 0xFF)
        return false;
    BYTE countBytes[2] = {};
    ThrowIfFailed(stream.ReadHexLine(countBytes, 2, &read));
    const std::size_t count = countBytes[0] | std::size_t{countBytes[1]} << 8;
    if (count == 0)
        return false;
    std::vector<BYTE> line(kMaxRecordLine);
    for (std::size_t i = 0; i < count; ++i) {
        ThrowIfFailed(stream.ReadHexLine(line.data(), kMaxRecordLine, &read));
        // Every record needs its type, profile number and extra byte; a line without them (or
        // missing, the count being larger than the lines) makes the whole form unusable.
        if (read < 3)
            return false;
        CProfileSetting& record = records.emplace_back(CProfileSetting{line[1], line[0], line[2], 0, {}});
        record.Assign(line.data() + 3, read - 3);
    }
    return true;
}

void CUserProfiles::WriteSettings(const Records& records)
{
    // Every value is converted, each stored file path found on the phone, before the first is
    // written: a file the phone lacks fails all the settings (0x841F100E) with the phone's own
    // settings as they were, none of them overwritten by a part of the backup.
    std::vector<Upf::CSbSettingValueInfo> blocks;
    blocks.reserve(records.size());
    for (const CProfileSetting& record : records)
        BuildWriteValue(record, blocks.emplace_back(record.type, record.profile, record.extra));
    for (std::size_t first = 0; first < records.size();) {
        m_progress.Report(*this, static_cast<LONG>(first * 100 / records.size()));
        if (!CanContinue(*this))
            Fail(items::userprofiles::Aborted);
        const std::size_t end = std::min(records.size(), first + kBlocksPerRequest);
        Upf::CSettingsWriteReq request;
        for (std::size_t i = first; i < end; ++i)
            request.AddSbSettingValueInfo(blocks[i]);
        Upf::CSettingsWriteResp response;
        ThrowIfFailed(Stream().SendAndWait(request, response));
        for (DWORD i = 0; i < response.GetSbSettingValueTypeInfoCount(); ++i) {
            const Upf::CSbSettingValueTypeInfo& block = response.GetSbSettingValueTypeInfo(i);
            const BYTE status = static_cast<BYTE>(block.GetField3());
            if (status != kUpfOk && status != kUpfNotAllowed)
                ThrowExchangeError(items::userprofiles::WriteStatus, request, response, GetUpfStatusText(status), block.GetField1(),
                                   block.GetField2());
        }
        first = end;
    }
}

void CUserProfiles::BuildWriteValue(const CProfileSetting& record, Upf::CSbSettingValueInfo& block)
{
    const std::vector<BYTE>& value = record.value;
    const bool storedPath = IsFileReferenceType(record.type) && value.size() >= kMinPathValue && value.size() <= kMaxPathValue &&
                            Big32(value, 1) == kFileKind;
    if (!storedPath) {
        for (std::size_t i = 1; i < value.size(); ++i)
            block.AddSettingValue(value[i]);
        return;
    }
    CStringW path;
    for (std::size_t at = kPathAt; at + 1 < value.size(); at += 2) {
        const char16_t unit = static_cast<char16_t>(value[at] << 8 | value[at + 1]);
        if (unit == 0)
            break;
        path.AppendChar(unit);
    }
    const DWORD id = GetFileIdByPath(path);
    if (id == 0)
        Fail(items::userprofiles::NoFileForPath, path);
    std::vector<BYTE> phoneValue;
    AppendBig32(phoneValue, id);
    AppendBig32(phoneValue, kFileKind);
    for (const BYTE byte : phoneValue)
        block.AddSettingValue(byte);
}

std::optional<CStringW> CUserProfiles::GetFilePathById(DWORD id)
{
    CStringW path;
    if (id & kFile2Bits) {
        File::C2FimFileNamePathGetReq request(id);
        File::C2FimFileNamePathGetResp response;
        ThrowIfFailed(Stream().SendAndWait(request, response));
        if (response.GetField1() != kFile2Ok)
            ThrowExchangeError(items::userprofiles::FilePathStatus, request, response, id);
        path = CStringW(response.GetFilename());
    } else {
        File::CQueryFolderPathReq request;
        request.SetField1(id);
        File::CQueryFolderPathResp response;
        ThrowIfFailed(Stream().SendAndWait(request, response));
        if (response.GetField1() != kFManOk)
            ThrowExchangeError(items::userprofiles::FilePathStatus, request, response, id);
        // The file, its folders, the root last: the root's name is not part of the path.
        const std::vector<DWORD> chain = ListedIds(response);
        for (std::size_t k = chain.size() < 2 ? 0 : chain.size() - 1; k-- > 0;) {
            File::CReadHeaderReq header;
            header.SetField1(0);
            header.SetField2(chain[k]);
            File::CReadHeaderResp read;
            ThrowIfFailed(Stream().SendAndWait(header, read));
            if (read.GetField1() != kFManOk)
                ThrowExchangeError(items::userprofiles::FolderHeaderStatus, header, read, chain[k]);
            if (!path.IsEmpty())
                path.AppendChar(u'\\');
            for (DWORD at = 0; at + 1 < read.GetDataCount(); at += 2) {
                const char16_t unit = static_cast<char16_t>(read.GetData(at) << 8 | read.GetData(at + 1));
                if (unit == 0)
                    break;
                path.AppendChar(unit);
            }
        }
    }
    if (path.IsEmpty())
        return std::nullopt;
    return path;
}

DWORD CUserProfiles::GetFileIdByPath(const CStringW& path)
{
    if (IsAbsolutePath(path)) {
        File::C2FimFixedIdCreateReq request(path.view());
        File::C2FimFixedIdCreateResp response;
        ThrowIfFailed(Stream().SendAndWait(request, response));
        if (response.GetField1() != kFile2Ok)
            ThrowExchangeError(items::userprofiles::FixedIdStatus, request, response, path);
        return response.GetFimId();
    }
    const CStringW name = path.Mid(path.ReverseFind(u'\\') + 1);
    // The criteria's 8-bit length holds names of at most 126 characters with their zero unit.
    const std::size_t nameBytes = 2 * std::size_t(name.GetLength()) + 2;
    if (nameBytes > 0xFF)
        return 0;
    File::CSearchCriteria_014_000 criteria(0, 0, 0, static_cast<DWORD>(nameBytes));
    for (const char16_t unit : name.view()) {
        criteria.AddField5(static_cast<BYTE>(unit >> 8));
        criteria.AddField5(static_cast<BYTE>(unit));
    }
    criteria.AddField5(0);
    criteria.AddField5(0);
    File::CSearchForMatchingFilesReq request;
    request.SetField1(kSearchFromRoot);
    request.SetField2(1);
    request.SetField3(0);
    request.SetField4(1);
    request.SetSearchCriteria_014_000(criteria);
    File::CSearchForMatchingFilesResp response;
    ThrowIfFailed(Stream().SendAndWait(request, response));
    if (response.GetField1() != kFManOk)
        ThrowExchangeError(items::userprofiles::SearchStatus, request, response, path);
    const std::vector<DWORD> matches = ListedIds(response);
    if (matches.size() <= 1)
        return matches.empty() ? 0 : matches.front();
    // Files of that name in other folders are not it: the first whose whole path is the path.
    for (const DWORD id : matches)
        if (const std::optional<CStringW> candidate = GetFilePathById(id); candidate && candidate->view() == path.view())
            return id;
    return 0;
}

HRESULT CUserProfiles::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CUserProfiles::BackupDataItem", GetLog());
    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    if (feature.CreateStream(streamName, &stream) != S_OK)
        return ReportDataItemsError(items::userprofiles::StreamNotPrepared);
    if (IsUnsupportedPhone(GetVersionInfo(), ReadUnsupportedTypeCodes()))
        Fail(items::userprofiles::UnsupportedPhone);
    Flags profiles{};
    Flags settings{};
    ReadConfiguration(profiles, settings);
    const BYTE active = ReadActiveMode();
    Records records;
    ReadSettings(profiles, settings, records);
    WriteToStream(stream, active, records);
    if (!stream.Close())
        return ReportDataItemsError(items::userprofiles::NotStored);
    feature.ReleaseStorage();
    return S_OK;
}

HRESULT CUserProfiles::RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CUserProfiles::RestoreDataItem", GetLog());
    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    if (feature.OpenStream(streamName, &stream) != S_OK)
        return ReportDataItemsError(items::userprofiles::StreamNotOpened);
    DWORD active = 0;
    Records records;
    if (!ReadFromStream(stream, active, records))
        return ReportDataItemsError(items::userprofiles::UnusableStoredForm);
    WriteSettings(records);
    ChangeActiveMode(static_cast<BYTE>(active));
    stream.Close();
    feature.ReleaseStorage();
    return S_OK;
}
