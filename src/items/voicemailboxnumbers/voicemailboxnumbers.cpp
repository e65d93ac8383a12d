#include "items/voicemailboxnumbers/voicemailboxnumbers.h"

#include <string>
#include <vector>

#include "framework/wholedocument.h"
#include "kxapi/link.h"
#include "vorn/vorn_voicemailbox/vornvoicemailbox.h"

namespace {

constexpr char16_t kItemName[] = u"VoiceMailBoxNumbers";
constexpr char16_t kServedVersion[] = u"1.0";
constexpr char16_t kClassInsert[] = u"CVoiceMailBoxNumbers";
// The version stands unquoted: the attribute is compared as a number ("1", "1.00" match).
constexpr char16_t kLinePath[] = u"/SettingsData/VoiceMailBoxNumbers[@Version=1.0]/";

// The element of each line, by the line number the voice-mailbox service uses.
constexpr const char16_t* kLineElements[] = {u"PrimaryLine", u"AlternativeLine", u"Fax", u"Data", u"Video"};
constexpr int kLines = 5;

const char16_t* LineElement(int line) { return kLineElements[line - 1]; }

}  // namespace

HRESULT CVoiceMailBoxNumbers::ConnectService(const CItemIdentity& item, CVornVoicemailbox& service, LONG& attached)
{
    if (HRESULT hr = CheckServedPair(GetLog(), kClassInsert, item, {{kItemName, kServedVersion}}); FAILED(hr))
        return hr;
    CComPtr<IKvtConnection> kvt;
    if (HRESULT hr = MessageLink(kvt); FAILED(hr))
        return hr;
    attached = service.SetIKvtConnection(kvt);
    return S_OK;
}

HRESULT CVoiceMailBoxNumbers::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CVoiceMailBoxNumbers::BackupDataItem", GetLog());
    CVornVoicemailbox service(GetLog());
    LONG attached = 0;
    if (HRESULT hr = ConnectService(item, service, attached); FAILED(hr))
        return hr;
    if (attached < 0)
        return attached;

    CWholeDocument document(GetLog(), item, u"CVoiceMailBoxNumbers::BackupDataItem");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    // Every line is read before anything is stored.
    std::vector<std::u16string> numbers(kLines);
    for (int line = 1; line <= kLines; ++line) {
        CVoiceMailboxNumber number;
        if (service.VornVoiceMailboxNumberRead(line, &number) != 0)
            return ReportItemError(*this, DataItemError::PhoneServiceFailed, service.GetErrorText());
        number.AppendNumberTo(numbers[line - 1]);
    }
    for (int line = 1; line <= kLines; ++line)
        if (const std::u16string& text = numbers[line - 1]; !text.empty())
            if (HRESULT hr = document.AppendTextElement(CStringW(LineElement(line)), CStringW(text)); FAILED(hr))
                return hr;
    return document.Save(storage, streamName);
}

HRESULT CVoiceMailBoxNumbers::RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CVoiceMailBoxNumbers::RestoreDataItem", GetLog());
    CVornVoicemailbox service(GetLog());
    LONG attached = 0;  // a link that cannot be attached fails the first write
    if (HRESULT hr = ConnectService(item, service, attached); FAILED(hr))
        return hr;

    const CDocumentSteps steps(item, u"CVoiceMailBoxNumbers::RestoreDataItem");
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    CXmlHelper xml(GetLog());
    if (HRESULT hr = xml.Load(stream); FAILED(hr))
        return steps.Report(DocumentError::NotLoaded, hr);

    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = xml.GetDocumentElement(&root); FAILED(hr) || !root)
        return steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    for (int line = 1; line <= kLines; ++line) {
        CComPtr<IXMLDOMNode> node;
        const CComBSTR path(std::u16string(kLinePath) + LineElement(line));
        if (HRESULT hr = root->selectSingleNode(path, &node); FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);  // a failed search is no missing element
        if (!node)
            continue;  // no element: the phone keeps the line's number
        CComBSTR stored;
        if (HRESULT hr = node->get_text(&stored); FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);
        if (HRESULT hr = RestoreLine(item, service, line, CStringW(stored.view())); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CVoiceMailBoxNumbers::RestoreLine(const CItemIdentity& item, CVornVoicemailbox& service, int line,
                                          const CStringW& stored)
{
    CVoiceMailboxNumber number;
    const CStringA narrow(stored);  // through the ANSI code page, one byte per character
    if (!number.SetNumber(narrow.GetString()))  // a number the line cannot hold is refused, never dropped
        return ReportItemError(*this, VoiceMailBoxError::NumberTooLong, item.name.view(), item.version.view(),
                               std::u16string_view(LineElement(line)), static_cast<DWORD>(narrow.GetLength()),
                               static_cast<DWORD>(CVoiceMailboxNumber::kMaxCharacters));
    std::string hex(4 * number.NumberBytes().size() + 1, '\0');
    number.GetNumberAsHex(hex.data(), hex.size());
    if (hex[0] == 0)
        return S_OK;  // an empty element leaves the line as it is
    if (service.VornVoiceMailboxNumberWrite(line, hex.c_str()) != 0)
        return ReportItemError(*this, DataItemError::PhoneServiceFailed, service.GetErrorText());
    return S_OK;
}
