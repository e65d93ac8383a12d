#include "items/organizer/organizer.h"

#include <algorithm>
#include <vector>

#include "document/hostservice.h"
#include "document/leadinginteger.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "framework/itemprogress.h"
#include "items/objectentry.h"
#include "messages/items/organizer.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"
#include "platform/format.h"

KX_DEFINE_ITEM_CLASS(Organizer)

namespace {

constexpr char16_t kDocumentVersion[] = u"2.0";
constexpr DWORD kMinimumMajor = 3;
constexpr DWORD kMinimumMinor = 6;

// Progress after the k-th of n entries, as the item reports it: 20, then 80 shared by the entries.
LONG EntryProgress(std::size_t k, std::size_t n) { return static_cast<LONG>(20 + k * (80 / n)); }

}  // namespace

void COrganizer::SelectEntryKind(const Row& row)
{
    m_entryKind = row.data.kind;
    m_todo = row.data.todo;
}

void COrganizer::FireProgress(const CItemIdentity& item, LONG percent)
{
    CItemProgress{CStringA(item.name), LeadingInteger(item.version.view())}.Report(*this, percent);
}

HRESULT COrganizer::CheckServerVersion(Qel::Communication::CStream& stream, const CItemIdentity& item,
                                       COrganizerMessages& messages, DWORD minimumMajor, DWORD minimumMinor)
{
    DWORD major = 0, minor = 0;
    if (HRESULT hr = messages.CommIsiVersionGet(stream, major, minor); FAILED(hr))
        return hr;
    if (major > minimumMajor || (major == minimumMajor && minor >= minimumMinor))
        return S_OK;
    const std::string found = platform::format("%03d.%03d", static_cast<int>(major), static_cast<int>(minor));
    const std::string minimum = platform::format("%03d.%03d", static_cast<int>(minimumMajor), static_cast<int>(minimumMinor));
    return ReportItemError(*this, DataItemError::ServerVersionTooLow, item.name, item.version, "Organizer", found, minimum);
}

bool COrganizer::CheckDocumentVersion(CXmlHelper& xml, const CStringW& xpath, const CStringW& expected)
{
    CComPtr<IXMLDOMNode> element;
    if (xml.SelectSingleNode(xpath, &element) != S_OK || !element)
        return false;
    CStringW version;
    return xml.GetAttributeValue(element, CStringW(u"Version"), version) == S_OK && version == expected;
}

std::string COrganizer::GetErrorDescription()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    CComBSTR description;
    info->GetDescription(&description);
    return platform::to_narrow(description.view());
}

HRESULT COrganizer::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                   const CStringW& streamName, LONG)
{
    CScopeTracer trace("COrganizer::BackupDataItem", GetLog());
    SelectEntryKind(row);
    const CDocumentSteps steps(item, u"COrganizer::BackupDataItem");
    CXmlHelper xml(GetLog());
    // The element's version is the document's, not the row's.
    const CItemIdentity element{item.name, CStringW(kDocumentVersion)};
    SettingsFrame frame;
    if (HRESULT hr = AddSettingsFrame(xml, platform::to_wide(kWholeDocumentDeclaration), element, frame); FAILED(hr))
        return steps.Report(frame.RootMade() ? DocumentError::NotWritten : DocumentError::NotCreated, hr);
    // An abort keeps the entries read so far.
    if (HRESULT hr = ReadData(xml, frame.item, item); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    return steps.Check(DocumentError::NotSaved, xml.SaveToStream(stream));
}

HRESULT COrganizer::ReadData(CXmlHelper xml, IXMLDOMElement* element, const CItemIdentity& item)
{
    CScopeTracer trace("COrganizer::ReadData", GetLog());
    return Guarded([&]() -> HRESULT {
        COrganizerMessages messages(GetLog());
        Qel::Communication::CStream& stream = *GetDefaultStream();
        if (HRESULT hr = CheckServerVersion(stream, item, messages, kMinimumMajor, kMinimumMinor); FAILED(hr))
            return hr;
        FireProgress(item, 10);

        const DWORD expected = messages.GetUsedNoteIds(stream, m_todo ? 1 : 0);
        FireProgress(item, 20);
        if (expected == 0)
            return S_OK;
        COrganizerEntry entry(GetLog());
        for (DWORD index = 0; index < kMaxOrganizerEntries; ++index) {
            entry.Clear();
            const HRESULT read = messages.EntryRead(stream, m_entryKind, index, entry);
            if (FAILED(read))
                return read;
            if (read == S_FALSE)
                return S_OK;
            if (FAILED(entry.WriteToXml(xml, element, item)))
                return ReportItemError(*this, items::organizer::EntryNotAdded, GetErrorDescription());
            if (index + 1 < expected)
                FireProgress(item, EntryProgress(index + 1, expected));
            if (IsAborted())
                return S_FALSE;
        }
        return ReportItemError(*this, items::organizer::EndlessList, "", kMaxOrganizerEntries, "", "");
    });
}

HRESULT COrganizer::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                    const CStringW& streamName, LONG)
{
    CScopeTracer trace("COrganizer::RestoreDataItem", GetLog());
    SelectEntryKind(row);
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    CXmlHelper xml(GetLog());
    if (xml.Load(stream) != S_OK)
        return ReportItemError(*this, items::organizer::NotXml);
    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = xml.GetDocumentElement(&root); FAILED(hr) || !root)
        return CDocumentSteps(item, u"COrganizer::RestoreDataItem").Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    xml.SetRoot(root);
    // An abort keeps the entries written so far.
    const HRESULT written = WriteData(xml, item);
    return FAILED(written) ? written : S_OK;
}

HRESULT COrganizer::WriteData(CXmlHelper xml, const CItemIdentity& item)
{
    CScopeTracer trace("COrganizer::WriteData", GetLog());
    COrganizerMessages messages(GetLog());
    Qel::Communication::CStream& stream = *GetDefaultStream();
    if (HRESULT hr = CheckServerVersion(stream, item, messages, kMinimumMajor, kMinimumMinor); FAILED(hr))
        return hr;
    FireProgress(item, 10);

    const CStringW path(ItemElementPath(item.name.view()));
    if (!CheckDocumentVersion(xml, path, CStringW(kDocumentVersion)))
        return ReportItemError(*this, items::organizer::NoDocumentElement, item.name, item.version);
    const std::u16string prefix = std::u16string(path.view()) + u"[@Version=\"" + kDocumentVersion + u"\"]/";
    CComPtr<IXMLDOMNodeList> items;
    ThrowIfFailed(xml.SelectNodes(CStringW(prefix + u"items/item"), &items));
    std::u16string timeZone;  // empty without "time_zone", which the selection answers with E_INVALIDARG
    CComPtr<IXMLDOMNode> zone;
    if (HRESULT hr = xml.SelectSingleNode(CStringW(prefix + u"time_zone"), &zone); hr != E_INVALIDARG)
        ThrowIfFailed(hr);
    if (zone) {
        CComBSTR text;
        ThrowIfFailed(zone->get_text(&text));
        timeZone = text.view();
    }
    LONG count = 0;
    ThrowIfFailed(NotNull(items.p)->get_length(&count));

    // Every entry is read, checked and encoded before the phone's are deleted, so that a
    // document that fails leaves them as they were. An entry of another type, which would be
    // dropped, and a value that does not fit its field refuse the document.
    if (HRESULT hr = messages.CheckTimeZone(timeZone); FAILED(hr))
        return hr;
    std::vector<std::optional<Qel::ServerApi::Cldr::CEntryWriteReq>> writes;
    writes.reserve(static_cast<std::size_t>(count));
    COrganizerEntry entry(GetLog());
    for (LONG index = 0; index < count; ++index) {
        entry.Clear();
        if (FAILED(entry.ReadFromXml(xml, items, index, m_entryKind)))
            return ReportItemError(*this, items::organizer::ItemNotRead, GetErrorDescription());
        if (HRESULT hr = messages.CheckEntry(m_entryKind, entry, static_cast<DWORD>(index + 1)); FAILED(hr))
            return hr;
        writes.push_back(messages.MakeEntryWrite(m_entryKind, timeZone, entry));
    }

    if (HRESULT hr = messages.DeleteAllNotes(stream, m_entryKind); FAILED(hr))
        return hr;
    FireProgress(item, 20);
    for (std::size_t index = 0; index < writes.size(); ++index) {
        if (writes[index])
            if (HRESULT hr = messages.SendEntryWrite(stream, *writes[index]); FAILED(hr))
                return hr;
        if (index + 1 < writes.size())
            FireProgress(item, EntryProgress(index + 1, writes.size()));
        if (IsAborted())
            return S_FALSE;
    }
    return S_OK;
}
