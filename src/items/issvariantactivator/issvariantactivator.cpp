#include "items/issvariantactivator/issvariantactivator.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/hostservice.h"
#include "framework/itemprogress.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "kxapi/phonefilesystem.h"
#include "messages/items/issvariantactivator.h"
#include "platform/codepage.h"
#include "serverapi/iss.h"

KX_DEFINE_ITEM_CLASS(ISSVariantActivator)

using namespace items::issvariantactivator;

namespace {


// The whole backup: six lines joined by line feeds, none after the last, no terminating zero.
const std::string& BackupDocument()
{
    static const std::string text = platform::wide_to_utf8(SettingsFrameText(
        u"version=\"1.0\" standalone=\"yes\"", {CStringW(u"ISSVariantActivator"), CStringW(u"1.0")},
        u"Variant settings data is just activated from WBXML file(s) already transferred to phone through file transfer; "
        u"no actual data is saved"));
    return text;
}

constexpr char16_t kImportLog[] = u"C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log";
constexpr char kLogNotFound[] = "File C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log not found !";
constexpr char kLogStart[] = "Content of C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log START !";
constexpr char kLogEnd[] = "Content of C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log END !";

constexpr DWORD kImported = 0;
constexpr DWORD kImportFailed = 1;
constexpr DWORD kImportRefused = 2;

}  // namespace

HRESULT CISSVariantActivator::BackupDataItem(const ServedRow<>&, const CItemIdentity&, IStorage* storage,
                                             const CStringW& streamName, LONG)
{
    CScopeTracer trace("CISSVariantActivator::BackupDataItem", GetLog());
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    const std::string& document = BackupDocument();
    ThrowIfFailed(stream->Write(document.data(), static_cast<ULONG>(document.size()), nullptr));
    return S_OK;
}

HRESULT CISSVariantActivator::RestoreDataItem(const ServedRow<>&, const CItemIdentity&, IStorage*, const CStringW&,
                                              LONG)
{
    CScopeTracer trace("CISSVariantActivator::RestoreDataItem", GetLog());
    Qel::ServerApi::Iss::CImportVariantDefaultsReq request;
    Qel::ServerApi::Iss::CImportVariantDefaultsResp response;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, response));
    switch (response.GetField1()) {
    case kImported:
        return S_OK;
    case kImportFailed:
        CopyImportLog();
        return ReportExchangeError(*this, ImportFailed, request, response);
    case kImportRefused:
        return ReportExchangeError(*this, ImportRefused, request, response);
    default:
        return ReportExchangeError(*this, OtherStatus, request, response);
    }
}

void CISSVariantActivator::CopyImportLog() noexcept
{
    try {
        const CComPtr<IPhoneFileSystem> fileSystem = GetPhoneFileSystem<IPhoneFileSystemService2>(GetSubsystemAccess());
        CComPtr<IPhoneFileData> data;
        if (fileSystem->ReadFile(CComBSTR(kImportLog), &data) != S_OK) {
            WriteText(GetLog(), kLogLevelError, kLogNotFound);
            return;
        }
        LONG size = 0;
        ThrowIfFailed(NotNull(data.p)->GetSize(&size));
        std::vector<BYTE> bytes(static_cast<std::size_t>(std::max<LONG>(size, 0)));
        LONG count = static_cast<LONG>(bytes.size());
        ThrowIfFailed(data->GetContents(bytes.data(), &count));
        // At most the bytes given, up to the first zero.
        bytes.resize(static_cast<std::size_t>(std::clamp<LONG>(count, 0, static_cast<LONG>(bytes.size()))));
        bytes.erase(std::find(bytes.begin(), bytes.end(), BYTE{0}), bytes.end());
        const std::u16string text = platform::to_wide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        WriteText(GetLog(), kLogLevelError, kLogStart);
        GetLog()->Write(kLogLevelError, CLogRecord(platform::to_narrow(text, CP_THREAD_ACP)));
        WriteText(GetLog(), kLogLevelError, kLogEnd);
    } catch (...) {
        // The copy only helps to read the failure that is reported anyway.
    }
}
