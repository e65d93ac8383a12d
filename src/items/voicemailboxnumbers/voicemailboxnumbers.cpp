#include "items/voicemailboxnumbers/voicemailboxnumbers.h"

#include <string>
#include <vector>

#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "vorn/vorn_voicemailbox/vornvoicemailbox.h"

namespace {


// The element of each line, by the line number the voice-mailbox service uses.
constexpr const char16_t* kLineElements[] = {u"PrimaryLine", u"AlternativeLine", u"Fax", u"Data", u"Video"};
constexpr int kLines = 5;

const char16_t* LineElement(int line) { return kLineElements[line - 1]; }

}  // namespace

HRESULT CVoiceMailBoxNumbers::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                             const CStringW& streamName, LONG)
{
    CScopeTracer trace("CVoiceMailBoxNumbers::BackupDataItem", GetLog());
    CVornVoicemailbox service(GetLog());
    if (HRESULT hr = AttachMessageLink(service); FAILED(hr))
        return hr;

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

HRESULT CVoiceMailBoxNumbers::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                              const CStringW& streamName, LONG)
{
    CScopeTracer trace("CVoiceMailBoxNumbers::RestoreDataItem", GetLog());
    CVornVoicemailbox service(GetLog());
    if (HRESULT hr = AttachMessageLink(service); FAILED(hr))
        return hr;

    // The whole document is read and every line converted before the first is written.
    // The version is compared as a number ("1", "1.00" match); another item's document is refused.
    CStoredDocument stored(item, u"CVoiceMailBoxNumbers::RestoreDataItem");
    if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog(), {}, true); FAILED(hr))
        return hr;
    std::vector<std::string> lines(kLines);  // the hex form of each line; empty: the phone keeps it
    for (int line = 1; line <= kLines; ++line) {
        CStringW text;
        bool found = false;
        if (HRESULT hr = stored.SelectText(CStringW(LineElement(line)), text, found); FAILED(hr))
            return hr;
        if (!found)
            continue;  // no element: the phone keeps the line's number
        if (HRESULT hr = ConvertLine(item, line, text, lines[line - 1]); FAILED(hr))
            return hr;
    }
    for (int line = 1; line <= kLines; ++line)
        if (!lines[line - 1].empty() && service.VornVoiceMailboxNumberWrite(line, lines[line - 1].c_str()) != 0)
            return ReportItemError(*this, DataItemError::PhoneServiceFailed, service.GetErrorText());
    return S_OK;
}

HRESULT CVoiceMailBoxNumbers::ConvertLine(const CItemIdentity& item, int line, const CStringW& stored, std::string& hex)
{
    CVoiceMailboxNumber number;
    const CStringA narrow(stored);  // through the ANSI code page, one byte per character
    if (!number.SetNumber(narrow.GetString()))  // a number the line cannot hold is refused, never dropped
        return ReportItemError(*this, VoiceMailBoxError::NumberTooLong, item.name.view(), item.version.view(),
                               std::u16string_view(LineElement(line)), static_cast<DWORD>(narrow.GetLength()),
                               static_cast<DWORD>(CVoiceMailboxNumber::kMaxCharacters));
    std::string text(4 * number.NumberBytes().size() + 1, '\0');
    number.GetNumberAsHex(text.data(), text.size());
    hex = text.c_str();  // empty for an empty element: the line stays as it is
    return S_OK;
}
