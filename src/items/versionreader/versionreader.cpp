#include "items/versionreader/versionreader.h"

#include <optional>

#include "document/hostservice.h"
#include "document/wholedocument.h"

namespace items::versionreader {

namespace {

CComBSTR ReadVersionText(const VersionReaderRow& row, ISubsystemAccess* access)
{
    const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(access);
    CComPtr<IPhoneVersionReader> reader;
    ThrowIfFailed(service->GetVersionReader(&reader));
    NotNull(reader.p);
    CComBSTR text;
    ThrowIfFailed(row.apeVersion ? reader->ReadApeVersion(row.selector, &text) : reader->ReadVersion(row.selector, &text));
    return text;
}

}  // namespace

HRESULT BackupVersion(const VersionReaderRow& row, ISetSubsystemAccessImpl& access, IDLogInterface* log,
                      const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    std::optional<CScopeTracer> trace;
    if (row.backupTrace)
        trace.emplace(row.backupTrace, log);
    // Read first: nothing goes into the storage unless the phone gave its text.
    const CComBSTR text = ReadVersionText(row, access.GetSubsystemAccess());

    CWholeDocument document(log, item, std::u16string(row.className) + u"::BackupDataItem");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    const CStringA narrow(CStringW(text.view()));  // what the ANSI code page cannot hold becomes its default character
    if (HRESULT hr = document.AppendTextElement(CStringW(u"VersionString"), narrow); FAILED(hr))
        return hr;
    return document.Save(storage, streamName);
}

HRESULT RestoreVersion(const VersionReaderRow& row, IDLogInterface* log)
{
    std::optional<CScopeTracer> trace;
    if (row.restoreTrace)
        trace.emplace(row.restoreTrace, log);
    return S_OK;
}

}  // namespace items::versionreader
