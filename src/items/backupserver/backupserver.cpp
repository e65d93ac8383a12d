#include "items/backupserver/backupserver.h"

#include <bitset>
#include <climits>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <vector>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/hostservice.h"
#include "document/leadinginteger.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "messages/items/backupserver.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"
#include "serverapi/backupsrv.h"

KX_DEFINE_ITEM_CLASS(BackupServer)

using namespace Qel::ServerApi::Backupsrv;
using namespace items::backupserver;

namespace {

constexpr char16_t kItemName[] = u"BackupServer";
constexpr char16_t kDefaultFolder[] = u"C:\\predefjava\\Backup Files\\";
constexpr LONG kDefaultTimeoutMs = 60000;
constexpr DWORD kEveryType = 0xFFFFFFFF;
constexpr std::size_t kBackupNumbers = 1000;

// Progress of a call: the configuration is ready, the phone is asked, the phone is done.
constexpr LONG kProgressPrepared = 1;
constexpr LONG kProgressAsking = 5;
constexpr LONG kProgressAnswered = 95;
constexpr LONG kProgressDone = 100;

// The content-type words of Types/Type and their bits, in the order they are compared.
struct TypeWord {
    std::u16string_view word;
    DWORD bits;
};
constexpr TypeWord kTypeWords[] = {{u"settings", 0x1},   {u"messages", 0x1E},     {u"contacts", 0x21}, {u"bookmarks", 0x40},
                                   {u"calendar", 0x80},  {u"appsandgames", 0x100}, {u"gallery", 0x200}};

// The codes of the backup and restore answers' statuses; any other status is UnknownStatus.
struct StatusCodes {
    BYTE status;
    HRESULT backup;
    HRESULT restore;
};
constexpr StatusCodes kStatusCodes[] = {
    {1, Refused, Refused},          {4, BadPath, BadPath},          {5, NoMemory, NoMemory},
    {6, UnknownStatus, NoFile},     {7, FileExists, UnknownStatus}, {8, NotWritten, UnknownStatus},
    {9, Cancelled, Cancelled},      {10, UnknownStatus, Damaged},   {14, NothingToBackUp, UnknownStatus},
    {19, UnknownStatus, NothingToRestore}, {20, UnknownStatus, OtherModel}, {22, Busy, UnknownStatus},
};

std::u16string ConfigurationPath(const char16_t* key) { return ItemConfigurationPath(kItemName, key); }

// The folder, one backslash unless it ends in one, and the name.
CStringW JoinPath(const CStringW& folder, const CStringW& name)
{
    const std::u16string_view text = folder.view();
    return CStringW(std::u16string(text) + (text.empty() || text.back() != u'\\' ? u"\\" : u"") + std::u16string(name.view()));
}

// What follows the path's last "\", "/" or ":", as the shell finds a file name.
CStringW FileNamePart(const CStringW& path)
{
    const std::u16string_view text = path.view();
    const std::size_t last = text.find_last_of(u"\\/:");
    return CStringW(last == std::u16string_view::npos ? text : text.substr(last + 1));
}

// A name that stays in the folder it is joined to: no path, no drive, nothing the phone's
// file names cannot hold.
bool IsPlainFileName(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (const char16_t unit : name)
        if (unit < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos)
            return false;
    return true;
}

// The number of a name "Backup" + three digits + ".vbf", letter case as it stands.
std::optional<std::size_t> BackupNumber(std::u16string_view name)
{
    if (name.size() != 13 || !name.starts_with(u"Backup") || !name.ends_with(u".vbf"))
        return std::nullopt;
    std::size_t number = 0;
    for (const char16_t digit : name.substr(6, 3)) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(digit - u'0');
    }
    return number;
}

std::u16string Lowered(std::u16string_view text)
{
    std::u16string lowered(text);
    for (char16_t& unit : lowered)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    return lowered;
}

CStringW WideText(const char* text) { return CStringW(platform::to_wide(text)); }

// A configuration answer that gives the value: S_OK. A key that is not configured, or not as
// a value of its kind, leaves the default; any other failure of the configuration is raised,
// as a default taken for it would back up other types or into another folder than configured.
bool Configured(HRESULT answer)
{
    if (answer == KX_E_CONFIGURATION_NODE_ABSENT || answer == DISP_E_TYPEMISMATCH || answer == DISP_E_OVERFLOW)
        return false;
    ThrowIfFailed(answer);
    return answer == S_OK;
}

// The value of the item's configuration key `key` as `query` reads it; none without a product
// configuration or where the key is not configured as such a value.
template <class Value>
std::optional<Value> Query(IKxConfigurationOfProduct* product, const char16_t* key, HRESULT (IKxConfiguration::*query)(BSTR, Value*))
{
    Value value{};
    if (product && Configured((product->*query)(CComBSTR(ConfigurationPath(key)), &value)))
        return value;
    if constexpr (std::is_same_v<Value, BSTR>)
        SysFreeString(value);  // a text given with an answer other than S_OK
    return std::nullopt;
}

// A listing answer that says the folder is not there to list (missing, a file, off the drives):
// the backup takes the date-and-time name.
bool CannotBeListed(HRESULT answer)
{
    return answer == PHONE_FS_E_NO_FOLDER || answer == PHONE_FS_E_NOT_FOUND || answer == PHONE_FS_E_KIND ||
           answer == PHONE_FS_E_NO_DRIVE || answer == E_INVALIDARG;
}

// The stream's receive time-out for the length of one exchange.
class CReceiveTimeout {
public:
    CReceiveTimeout(Qel::Communication::CStream& stream, DWORD milliseconds) : m_stream(stream)
    {
        ThrowIfFailed(stream.GetTimeout(Qel::Communication::CStream::kReceiveTimeout, &m_saved));
        ThrowIfFailed(stream.SetTimeout(Qel::Communication::CStream::kReceiveTimeout, milliseconds));
    }
    ~CReceiveTimeout() { m_stream.SetTimeout(Qel::Communication::CStream::kReceiveTimeout, m_saved); }
    CReceiveTimeout(const CReceiveTimeout&) = delete;
    CReceiveTimeout& operator=(const CReceiveTimeout&) = delete;

private:
    Qel::Communication::CStream& m_stream;
    DWORD m_saved = 0;
};

// Reports a status the phone answered: the code's inserts, with the status first for a
// status of no known meaning.
template <class Item>
HRESULT ReportStatus(Item& item, HRESULT code, DWORD status, Qel::Communication::CMessageInterface& request,
                     Qel::Communication::CMessageInterface& response)
{
    const CExchangeTexts texts = DescribeExchange(request, response);
    if (code == UnknownStatus)
        return ReportItemError(item, code, status, texts.server, texts.request, texts.response);
    return ReportItemError(item, code, texts.server, texts.request, texts.response);
}

}  // namespace

// --- the two calls ---

HRESULT CBackupServer::BeginCall(const CItemIdentity& item, CStringW& folder, LONG& timeout)
{
    m_progress = {CStringA(item.name), LeadingInteger(item.version.view())};
    ThrowIfFailed(PrepareConfiguration());
    ThrowIfFailed(PrepareFileSystem());
    Progress(kProgressPrepared);
    folder = GetConfigText(u"BackupRestorePath", CStringW(kDefaultFolder));
    timeout = GetConfigNumber(u"BackupRestoreTimeOut", kDefaultTimeoutMs);
    return S_OK;
}

void CBackupServer::Progress(LONG value) { m_progress.Report(*this, value); }

HRESULT CBackupServer::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, LONG)
{
    CScopeTracer trace("CBackupServer::BackupDataItem", GetLog());
    CStringW folder;
    LONG timeout = 0;
    if (HRESULT hr = BeginCall(item, folder, timeout); FAILED(hr))
        return hr;
    CStringW fullPath;
    MakeBackupFileName(fullPath, folder);
    DWORD registered = 0;
    ThrowIfFailed(GetRegisteredTypes(registered));
    const DWORD mask = GetConfiguredTypeMask(registered);
    Progress(kProgressAsking);
    ThrowIfFailed(RequestBackup(mask, fullPath, timeout));
    Progress(kProgressAnswered);
    ThrowIfFailed(SaveAllToXML(fullPath, item, storage, streamName));
    Progress(kProgressDone);
    return S_OK;
}

HRESULT CBackupServer::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CBackupServer::RestoreDataItem", GetLog());
    CStringW folder;
    LONG timeout = 0;
    if (HRESULT hr = BeginCall(item, folder, timeout); FAILED(hr))
        return hr;
    // Read before the phone changes: a configuration failing after the file is written would
    // leave it there.
    const bool deleteAfterRestore = GetConfigBool(u"DeleteAfterRestore", false);
    CStringW fullPath;
    std::optional<std::vector<BYTE>> replaced;
    ThrowIfFailed(LoadAllFromXML(folder, fullPath, item, storage, streamName, replaced));
    // The file is on the phone now: any failure until the phone has restored from it puts the
    // phone's files back as they were.
    const HRESULT asked = Guarded([&] {
        Progress(kProgressAsking);
        // Every type the file holds: neither the registered types nor Types/Type are asked.
        return RequestRestore(kEveryType, fullPath, timeout);
    });
    if (FAILED(asked)) {
        UndoPhoneFile(fullPath, replaced);
        return asked;
    }
    Progress(kProgressAnswered);
    if (deleteAfterRestore)
        ThrowIfFailed(DeletePhoneFile(fullPath));
    Progress(kProgressDone);
    return S_OK;
}

// --- the host's services ---

HRESULT CBackupServer::PrepareConfiguration()
{
    return Guarded([&] {
        m_configuration.Refresh(GetSubsystemAccess(), true);
        return S_OK;
    });
}

HRESULT CBackupServer::PrepareFileSystem()
{
    return Guarded([&] {
        ThrowUnhandledIfFalse(GetSubsystemAccess() != nullptr, E_POINTER);
        if (!m_fileSystem)
            m_fileSystem = GetPhoneFileSystem(GetSubsystemAccess());
        LONG type = 0;
        ThrowIfFailed(m_fileSystem->GetFileSystemType(&type));
        ThrowIfFailed(m_fileSystem->SetFileSystemType(type));
        return S_OK;
    });
}

CStringW CBackupServer::GetConfigText(const char16_t* key, const CStringW& otherwise)
{
    CComBSTR text;
    if (const std::optional<BSTR> read = Query(m_configuration.Product(), key, &IKxConfiguration::GetText))
        text.Attach(*read);
    return text.Length() > 0 ? CStringW(text.view()) : otherwise;
}

LONG CBackupServer::GetConfigNumber(const char16_t* key, LONG otherwise)
{
    return Query(m_configuration.Product(), key, &IKxConfiguration::GetNumber).value_or(otherwise);
}

bool CBackupServer::GetConfigBool(const char16_t* key, bool otherwise)
{
    const std::optional<VARIANT_BOOL> value = Query(m_configuration.Product(), key, &IKxConfiguration::GetBoolean);
    return value ? *value == VARIANT_TRUE : otherwise;
}

// --- the phone's backup server ---

HRESULT CBackupServer::GetRegisteredTypes(DWORD& mask)
{
    return Guarded([&]() -> HRESULT {
        CGetRegisteredTypesReq request;
        CGetRegisteredTypesResp response;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, response));
        const DWORD status = response.GetField1();
        if (status != 0)
            return ReportStatus(*this, status == 1 ? Refused : UnknownStatus, status, request, response);
        mask = 0;
        for (std::size_t i = 0; i < response.GetRegisterInfoSb_001_000Count(); ++i) {
            const CRegisterInfoSb_001_000& type = response.GetRegisterInfoSb_001_000(i);
            mask |= type.GetField1() | type.GetField2();
        }
        return S_OK;
    });
}

DWORD CBackupServer::GetConfiguredTypeMask(DWORD registered)
{
    IKxConfigurationOfProduct* product = m_configuration.Product();
    if (!product)
        return registered;
    CComPtr<IKxConfigurationNodeList> nodes;
    ThrowIfFailed(product->SelectNodes(CComBSTR(ConfigurationPath(u"Types/Type")), &nodes));
    LONG count = 0;
    ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
    DWORD configured = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> node;
        ThrowIfFailed(nodes->GetItem(i, &node));
        CComBSTR text;
        if (!Configured(NotNull(node.p)->GetText(CComBSTR(u""), &text)))
            continue;
        const std::u16string word = Lowered(text.view());
        for (const TypeWord& type : kTypeWords)
            if (word == type.word) {
                configured |= type.bits;
                break;
            }
    }
    return configured & registered;
}

void CBackupServer::MakeBackupFileName(CStringW& fullPath, const CStringW& folder)
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char dated[64];
    std::snprintf(dated, sizeof dated, "Backup_%d-%02d-%02d_%02d-%02d-%02d.vbf", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    CStringW name = WideText(dated);
    // The host lists a folder's entries by the folder with its backslash; without it, the
    // folder itself.
    CComPtr<IPhoneFileEntryCollection> entries;
    const HRESULT listed = m_fileSystem->ListEntries(CComBSTR(JoinPath(folder, CStringW()).view()), &entries);
    if (!CannotBeListed(listed)) {
        ThrowIfFailed(listed);
        LONG count = 0;
        ThrowIfFailed(NotNull(entries.p)->GetCount(&count));
        std::bitset<kBackupNumbers> taken;
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IPhoneFileEntry> entry;
            CComBSTR entryName;
            if (SUCCEEDED(entries->GetItem(i, &entry)) && entry && SUCCEEDED(entry->GetName(&entryName)))
                if (const auto number = BackupNumber(entryName.view()))
                    taken.set(*number);
        }
        for (std::size_t number = 0; number < kBackupNumbers; ++number)
            if (!taken.test(number)) {
                char numbered[16];
                std::snprintf(numbered, sizeof numbered, "Backup%03zu.vbf", number);
                name = WideText(numbered);
                break;
            }
    }
    fullPath = JoinPath(folder, name);
}

HRESULT CBackupServer::Request(Exchange exchange, DWORD mask, const CStringW& fullPath, LONG timeout)
{
    const auto send = [&]<class Req, class Resp>(Req& request, Resp& response) -> HRESULT {
        request.SetField1(mask);
        CPathSb_001_000 path;
        path.SetField1(fullPath.view());
        request.AddPathSb_001_000(path);
        Qel::Communication::CStream& stream = *GetDefaultStream();
        {
            const CReceiveTimeout whileAsking(stream, static_cast<DWORD>(timeout));
            ThrowIfFailed(stream.SendAndWait(request, response));
        }
        const DWORD status = response.GetField1();
        if (status == 0)
            return S_OK;
        HRESULT code = UnknownStatus;
        for (const StatusCodes& codes : kStatusCodes)
            if (codes.status == status)
                code = exchange == Exchange::Backup ? codes.backup : codes.restore;
        return ReportStatus(*this, code, status, request, response);
    };
    return Guarded([&]() -> HRESULT {
        if (exchange == Exchange::Backup) {
            CBackupReq request;
            CBackupResp response;
            return send(request, response);
        }
        CRestoreReq request;
        CRestoreResp response;
        return send(request, response);
    });
}

// --- the document and the file ---

HRESULT CBackupServer::SaveAllToXML(const CStringW& fullPath, const CItemIdentity& item, IStorage* storage,
                                    const CStringW& streamName)
{
    return Guarded([&]() -> HRESULT {
        CWholeDocument document(GetLog(), item, u"CBackupServer::SaveAllToXML");
        if (HRESULT hr = document.Create(); FAILED(hr))
            return hr;
        ThrowIfFailed(CopyPhoneFileToStorage(fullPath, storage));
        if (HRESULT hr = document.AppendTextElement(CStringW(u"FileName"), FileNamePart(fullPath)); FAILED(hr))
            return hr;
        return document.Save(storage, streamName);
    });
}

HRESULT CBackupServer::LoadAllFromXML(const CStringW& folder, CStringW& fullPath, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, std::optional<std::vector<BYTE>>& replaced)
{
    return Guarded([&]() -> HRESULT {
        replaced.reset();
        CStoredDocument stored(item, u"CBackupServer::LoadAllFromXML");
        if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog()); FAILED(hr))
            return hr;
        CStringW name;
        bool found = false;
        if (HRESULT hr = stored.SelectText(CStringW(u"FileName"), name, found); FAILED(hr))
            return hr;
        if (!found)
            return ReportItemError(*this, E_INVALIDARG);
        // Joined to the configured folder only: a name with a path would write elsewhere.
        if (!IsPlainFileName(name.view()))
            return ReportItemError(*this, NotAPlainFileName, name, folder);
        fullPath = JoinPath(folder, name);
        return CopyStorageFileToPhone(fullPath, storage, replaced);
    });
}

HRESULT CBackupServer::CopyStorageFileToPhone(const CStringW& fullPath, IStorage* storage,
                                              std::optional<std::vector<BYTE>>& replaced)
{
    return Guarded([&]() -> HRESULT {
        // The stored file is read whole before the phone's file of that name is deleted.
        std::vector<BYTE> bytes;
        ThrowIfFailed(ReadStoredFile(FileNamePart(fullPath), storage, bytes));
        if (PhoneFileExists(fullPath)) {
            if (!GetConfigBool(u"OverwriteExisting", true))
                return ReportItemError(*this, FileExists, fullPath);
            // Kept, so that a restore the phone refuses puts the phone's own file back.
            std::vector<BYTE> own;
            ThrowIfFailed(ReadPhoneFile(fullPath, own));
            ThrowIfFailed(DeletePhoneFile(fullPath));
            replaced = std::move(own);
        }
        if (HRESULT hr = WritePhoneFile(fullPath, bytes); FAILED(hr)) {
            UndoPhoneFile(fullPath, replaced);
            return hr;
        }
        return S_OK;
    });
}

void CBackupServer::UndoPhoneFile(const CStringW& fullPath, const std::optional<std::vector<BYTE>>& replaced)
{
    // The failure's own error information stays: the undo's outcome is only logged.
    CComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    const HRESULT deleted = DeletePhoneFile(fullPath);
    const HRESULT putBack = replaced ? WritePhoneFile(fullPath, *replaced) : S_OK;
    if (FAILED(deleted) || FAILED(putBack))
        GetLog()->Write(kLogLevelError, CLogRecord("The phone file " + platform::to_narrow(fullPath.view()) +
                                                   " could not be put back as it was"));
    SetErrorInfo(0, failure);
}

HRESULT CBackupServer::ReadPhoneFile(const CStringW& fullPath, std::vector<BYTE>& bytes)
{
    return Guarded([&]() -> HRESULT {
        CComPtr<IPhoneFileData> data;
        ThrowIfFailed(m_fileSystem->ReadFile(CComBSTR(fullPath.view()), &data));
        LONG size = 0;
        ThrowIfFailed(NotNull(data.p)->GetSize(&size));
        ThrowUnhandledIfFalse(size >= 0, E_UNEXPECTED);
        bytes.assign(static_cast<std::size_t>(size), 0);
        LONG count = size;
        ThrowIfFailed(data->GetContents(bytes.data(), &count));
        // A short read is a failure, not a smaller file.
        if (count != size)
            return ReportItemError(*this, ShortRead, count, size, fullPath);
        return S_OK;
    });
}

HRESULT CBackupServer::CopyPhoneFileToStorage(const CStringW& fullPath, IStorage* storage)
{
    return Guarded([&]() -> HRESULT {
        std::vector<BYTE> buffer;
        if (HRESULT hr = ReadPhoneFile(fullPath, buffer); FAILED(hr))
            return hr;
        const CComPtr<IStream> stream = CreateDocumentStream(storage, FileNamePart(fullPath));
        if (!buffer.empty())
            ThrowIfFailed(stream->Write(buffer.data(), static_cast<ULONG>(buffer.size()), nullptr));
        return S_OK;
    });
}

HRESULT CBackupServer::ReadStoredFile(const CStringW& name, IStorage* storage, std::vector<BYTE>& bytes)
{
    return Guarded([&]() -> HRESULT {
        const CComPtr<IStream> stream = OpenDocumentStream(storage, name);
        STATSTG stat{};
        ThrowIfFailed(stream->Stat(&stat, STATFLAG_NONAME));
        ThrowUnhandledIfFalse(stat.cbSize.QuadPart <= static_cast<ULONGLONG>(LONG_MAX), E_OUTOFMEMORY);
        const auto size = static_cast<ULONG>(stat.cbSize.QuadPart);
        ThrowIfFailed(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
        bytes.assign(size, 0);
        ULONG read = 0;
        ThrowIfFailed(stream->Read(bytes.data(), size, &read));
        if (read != size)
            return ReportItemError(*this, ShortRead, read, size, name);
        return S_OK;
    });
}

HRESULT CBackupServer::WritePhoneFile(const CStringW& fullPath, const std::vector<BYTE>& bytes)
{
    return Guarded([&] {
        CComPtr<IPhoneFileData> data;
        ThrowIfFailed(m_fileSystem->CreateFileData(&data));
        ThrowIfFailed(NotNull(data.p)->SetContents(bytes.data(), static_cast<LONG>(bytes.size())));
        ThrowIfFailed(m_fileSystem->WriteFile(CComBSTR(fullPath.view()), data));
        return S_OK;
    });
}

bool CBackupServer::PhoneFileExists(const CStringW& fullPath)
{
    CComPtr<IPhoneFileEntryCollection> entries;
    LONG count = 0;
    return SUCCEEDED(m_fileSystem->ListEntries(CComBSTR(fullPath.view()), &entries)) && entries &&
           SUCCEEDED(entries->GetCount(&count)) && count == 1;
}

HRESULT CBackupServer::DeletePhoneFile(const CStringW& fullPath)
{
    return Guarded([&] { return m_fileSystem->DeleteFile(CComBSTR(fullPath.view())); });
}
