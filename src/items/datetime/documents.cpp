// The settings documents of the date and time item: the converters between the phone's clock
// settings and the document text, and the XML steps they share.
#include <map>
#include <span>
#include <string>

#include "framework/itemprogress.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "items/datetime/datetime.h"
#include "messages/items/datetime.h"
#include "platform/codepage.h"
#include "platform/format.h"
#include "vorn/vorn_time/timetext.h"
#include "vorn/vorn_time/vorntime.h"

namespace {

using Qel::ServerApi::CIsiVersion;

constexpr BYTE kClockServer = 0x19;
constexpr CIsiVersion kMinimumClockVersion{16, 0};
constexpr char kClockServerName[] = "PN_TIME";
constexpr int kFieldDepth = 3;

// Element name to stored word; a value without a word is never put in.
using Words = std::map<std::string, std::string>;

struct Field {
    const char* element;
    LONG (*toText)(DWORD, std::string&);
    LONG (*fromText)(const std::string&, LONG&);
    LONG (CVornTime::*write)(BYTE);
};

constexpr Field kAutomaticUpdate{"AutomaticUpdate", AutomaticUpdateToText, AutomaticUpdateFromText, nullptr};
constexpr Field kTimeFormat{"TimeFormat", TimeFormatToText, TimeFormatFromText, &CVornTime::VornTimeFormatWrite};
constexpr Field kClockType{"ClockType", ClockTypeToText, ClockTypeFromText, &CVornTime::VornClockTypeWrite};
constexpr Field kClockVisible{"ClockVisible", VisibleToText, VisibleFromText, &CVornTime::VornClockVisibleWrite};
constexpr Field kDateFormat{"DateFormat", DateFormatToText, DateFormatFromText, &CVornTime::VornDateFormatWrite};
constexpr Field kDateSeparator{"DateSeparator", DateSeparatorToText, DateSeparatorFromText,
                               &CVornTime::VornDateSeparatorWrite};
constexpr Field kDateVisible{"DateVisible", VisibleToText, VisibleFromText, &CVornTime::VornDateVisibleWrite};

// The display fields in document order, and in the order they are read from a document and
// written to the phone.
constexpr const Field* kDocumentOrder[] = {&kTimeFormat, &kClockType, &kClockVisible, &kDateFormat, &kDateSeparator, &kDateVisible};
constexpr const Field* kWriteOrder[] = {&kClockType, &kTimeFormat, &kDateFormat, &kDateSeparator, &kClockVisible, &kDateVisible};

void WarnIgnored(IDLogInterface* log, const Field& field)
{
    WriteText(log, kLogLevelWarning, (std::string("Unsupported value for ") + field.element + ", field ignored").c_str());
}

// The phone's value as its word into `words`, or the warning.
void PutWord(IDLogInterface* log, Words& words, const Field& field, WORD value)
{
    std::string word;
    if (field.toText(value, word) == 0 && !word.empty())
        words[field.element] = word;
    else
        WarnIgnored(log, field);
}

std::string VersionText(const CIsiVersion& version)
{
    return platform::format("%03d.%03d", static_cast<int>(version.GetMajor()), static_cast<int>(version.GetMinor()));
}

// The frame every document starts from.
CComBSTR TemplateText(const CItemIdentity& item)
{
    return CComBSTR(SettingsFrameText(u"version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"", item));
}

// The document of `words`, the fields in `order`, as text: the converters' last steps.
HRESULT DocumentText(CDataItemDateTime& item, CXmlHelper& xml, Words& words, std::span<const Field* const> order,
                     CComBSTR& text, const CDocumentSteps& steps)
{
    const CItemIdentity& identity = steps.Item();
    if (HRESULT created = item.XmlHelperCreateDocument(xml, identity); FAILED(created))
        return steps.Report(DocumentError::NotCreated, created);
    CComPtr<IXMLDOMNode> element;
    HRESULT hr = item.XmlHelperGetDataItemNode(xml, identity, element);
    for (const Field* field : order)
        if (SUCCEEDED(hr) && words.count(field->element))
            hr = item.XmlHelperInsertNodeWithText(xml, element, CStringW(), CStringW(field->element),
                                                  CStringA(words[field->element].c_str()), identity);
    if (SUCCEEDED(hr))
        hr = xml.IndentNode(element, kFieldDepth);
    if (FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    if (HRESULT saved = item.XmlHelperSaveToString(xml, text, identity); FAILED(saved))
        return steps.Report(DocumentError::NotSaved, saved);
    return S_OK;
}

}  // namespace

HRESULT CDataItemDateTime::CheckClockServerVersion(const CItemIdentity& item)
{
    CIsiVersion version;
    ThrowIfFailed(GetServerIsiVersion(kClockServer, version));
    if (version < kMinimumClockVersion)
        return ReportItemError(*this, DataItemError::ServerVersionTooLow, item.name, item.version, kClockServerName,
                               VersionText(version), VersionText(kMinimumClockVersion));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The converters

template <class Body>
HRESULT CDataItemDateTime::Convert(const char* method, const CItemIdentity& item, Body&& body)
{
    const std::string name = std::string("CDataItemDateTime::") + method;
    CScopeTracer trace(name, GetLog());
    return Guarded([&]() -> HRESULT {
        const CDocumentSteps steps(item, platform::to_wide(name));
        CVornTime service(GetLog());
        CXmlHelper xml(GetLog());
        if (HRESULT hr = ConnectService(service); FAILED(hr))
            return hr;
        return body(steps, service, xml);
    });
}

HRESULT CDataItemDateTime::DateTimeSettingsToString(CComBSTR& text, const CItemIdentity& item)
{
    text.Empty();
    return Convert("DateTimeSettingsToString", item, [&](const auto& steps, auto& service, auto& xml) -> HRESULT {
        ClockSettingsRecord settings{};
        if (const LONG status = service.VornReadClockSettings(&settings); status != 0) {
            WriteText(GetLog(), 1, service.GetErrorText());
            ThrowIfFailed(status);
        }
        Words words;
        PutWord(GetLog(), words, kAutomaticUpdate, settings.back());

        constexpr const Field* kFields[] = {&kAutomaticUpdate};
        return DocumentText(*this, xml, words, kFields, text, steps);
    });
}

HRESULT CDataItemDateTime::DateTimeUiSettingsToString(CComBSTR& text, const CItemIdentity& item)
{
    text.Empty();
    return Convert("DateTimeUiSettingsToString", item, [&](const auto& steps, auto& service, auto& xml) -> HRESULT {
        if (HRESULT hr = CheckClockServerVersion(item); FAILED(hr))
            return hr;

        Words words;
        WORD first = 0, second = 0;
        const auto read = [&](LONG status) {
            if (status != 0)
                WriteText(GetLog(), 1, service.GetErrorText());
            return status;
        };
        if (const LONG status = read(service.VornTimeFormatAndClockTypeRead(&first, &second)); status != 0)
            return steps.Report(items::datetime::PhoneReadFailed, status);
        PutWord(GetLog(), words, kClockType, second);
        PutWord(GetLog(), words, kTimeFormat, first);
        if (const LONG status = read(service.VornDateFormatAndSeparatorRead(&first, &second)); status != 0)
            return steps.Report(items::datetime::PhoneReadFailed, status);
        PutWord(GetLog(), words, kDateFormat, first);
        PutWord(GetLog(), words, kDateSeparator, second);
        if (const LONG status = read(service.VornClockVisibleRead(&first)); status != 0)
            return steps.Report(items::datetime::PhoneReadFailed, status);
        PutWord(GetLog(), words, kClockVisible, first);
        if (const LONG status = read(service.VornDateVisibleRead(&first)); status != 0)
            return steps.Report(items::datetime::PhoneReadFailed, status);
        PutWord(GetLog(), words, kDateVisible, first);

        return DocumentText(*this, xml, words, kDocumentOrder, text, steps);
    });
}

HRESULT CDataItemDateTime::DateTimeSettingsFromString(const CComBSTR& text, const CItemIdentity& item)
{
    return Convert("DateTimeSettingsFromString", item, [&](const auto& steps, auto& service, auto& xml) -> HRESULT {
        if (HRESULT hr = XmlHelperLoadFromString(xml, text, item); FAILED(hr))
            return steps.Report(DocumentError::NotLoaded, hr);
        CComPtr<IXMLDOMNode> element;
        CComBSTR stored;
        HRESULT hr = XmlHelperGetDataItemNode(xml, item, element);
        if (SUCCEEDED(hr))
            hr = XmlHelperGetNodeText(element, CStringW(u"./AutomaticUpdate"), stored, item);
        if (SUCCEEDED(hr) && stored.Length() == 0)
            hr = E_INVALIDARG;  // a document without the one setting restores nothing
        if (FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);

        const std::string word(CStringA(CStringW(stored.view())).GetString());
        LONG value = -1;
        if (kAutomaticUpdate.fromText(word, value) != 0) {
            WarnIgnored(GetLog(), kAutomaticUpdate);
            return ReportItemError(*this, items::datetime::UnknownWord, item.name, item.version, kAutomaticUpdate.element,
                                   word);
        }
        if (const LONG status = service.VornAutomaticUpdateWrite(static_cast<WORD>(value)); status != 0) {
            WriteText(GetLog(), 1, service.GetErrorText());
            return steps.Report(items::datetime::PhoneWriteFailed, status);
        }
        return S_OK;
    });
}

HRESULT CDataItemDateTime::DateTimeUiSettingsFromString(const CComBSTR& text, const CItemIdentity& item)
{
    return Convert("DateTimeUiSettingsFromString", item, [&](const auto& steps, auto& service, auto& xml) -> HRESULT {
        if (HRESULT hr = XmlHelperLoadFromString(xml, text, item); FAILED(hr))
            return steps.Report(DocumentError::NotLoaded, hr);
        CComPtr<IXMLDOMNode> element;
        if (HRESULT hr = XmlHelperGetDataItemNode(xml, item, element); FAILED(hr))
            return hr;
        // A missing or empty element leaves its setting as the phone has it.
        Words words;
        for (const Field* field : kWriteOrder) {
            CComBSTR stored;
            const HRESULT hr = XmlHelperGetNodeText(element, CStringW(u"./") + CStringW(field->element), stored, item);
            if (FAILED(hr))
                return steps.Report(DocumentError::NotRead, hr);
            if (stored.Length() > 0)
                words[field->element] = CStringA(CStringW(stored.view())).GetString();
        }
        if (HRESULT hr = CheckClockServerVersion(item); FAILED(hr))
            return hr;

        // Every word is a value before the first is written: a document that holds one that
        // is none restores nothing.
        std::map<const Field*, LONG> values;
        for (const Field* field : kWriteOrder) {
            const auto word = words.find(field->element);
            if (word == words.end())
                continue;
            if (field->fromText(word->second, values[field]) != 0) {
                WarnIgnored(GetLog(), *field);
                return ReportItemError(*this, items::datetime::UnknownWord, item.name, item.version, field->element,
                                       word->second);
            }
        }
        for (const Field* field : kWriteOrder) {
            const auto value = values.find(field);
            if (value == values.end())
                continue;
            if (const LONG status = (service.*field->write)(static_cast<BYTE>(value->second)); status != 0) {
                WriteText(GetLog(), 1, service.GetErrorText());
                return steps.Report(items::datetime::PhoneWriteFailed, status);
            }
        }
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// The XML steps

HRESULT CDataItemDateTime::XmlHelperCreateDocument(CXmlHelper& xml, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperCreateDocument");
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = xml.EmptyDocument(&document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    return steps.Check(DocumentError::NotLoaded, LoadText(xml, TemplateText(item)));
}

HRESULT CDataItemDateTime::XmlHelperLoadFromString(CXmlHelper& xml, const CComBSTR& text, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperLoadFromString");
    return steps.Check(DocumentError::NotLoaded, LoadText(xml, text));
}

HRESULT CDataItemDateTime::LoadText(CXmlHelper& xml, const CComBSTR& text)
{
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = xml.EmptyDocument(&document); FAILED(hr) || !document)
        return FAILED(hr) ? hr : E_POINTER;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (HRESULT hr = document->loadXML(text, &loaded); FAILED(hr) || loaded != VARIANT_TRUE)
        return FAILED(hr) ? hr : E_FAIL;
    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = document->get_documentElement(&root); FAILED(hr) || !root)
        return FAILED(hr) ? hr : E_FAIL;
    xml.SetRoot(root);
    return S_OK;
}

HRESULT CDataItemDateTime::XmlHelperSaveToString(CXmlHelper& xml, CComBSTR& text, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperSaveToString");
    text.Empty();
    CComPtr<IXMLDOMElement> root;
    CComPtr<IXMLDOMDocument> document;
    HRESULT hr = xml.GetDocumentElement(&root);
    if (SUCCEEDED(hr))
        hr = root ? root->get_ownerDocument(&document) : E_POINTER;
    if (SUCCEEDED(hr))
        hr = document ? document->get_xml(&text) : E_POINTER;
    return steps.Check(DocumentError::NotSaved, hr);
}

HRESULT CDataItemDateTime::XmlHelperGetDataItemNode(CXmlHelper& xml, const CItemIdentity& item, CComPtr<IXMLDOMNode>& node)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperGetDataItemNode");
    node.Release();
    const CStringW xpath(ItemElementPath(item.name.view()) + u"[@Version=\"" + std::u16string(item.version.view()) + u"\"]");
    const HRESULT hr = xml.SelectSingleNode(xpath, &node);
    if (hr == E_INVALIDARG || (SUCCEEDED(hr) && !node))
        return ReportDataItemsError(DocumentError::ItemElementMissing, item.name, item.version);
    return steps.Check(DocumentError::NotRead, hr);
}

HRESULT CDataItemDateTime::XmlHelperGetNodeText(IXMLDOMNode* node, const CStringW& path, CComBSTR& text, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperGetNodeText");
    text.Empty();
    ThrowUnhandledIfFalse(node != nullptr, E_INVALIDARG);  // pRoot is invalid
    CComPtr<IXMLDOMNode> textNode;
    HRESULT hr = node->selectSingleNode(CComBSTR(path + CStringW(u"/text()")), &textNode);
    if (SUCCEEDED(hr) && !textNode)
        return S_FALSE;  // no text there: the caller's to judge
    if (SUCCEEDED(hr))
        hr = textNode->get_text(&text);
    return steps.Check(DocumentError::NotRead, hr);
}

HRESULT CDataItemDateTime::XmlHelperInsertNodeWithText(CXmlHelper& xml, IXMLDOMNode* node, const CStringW& path,
                                                       const CStringW& name, const CStringA& text, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::XmlHelperInsertNodeWithText");
    ThrowUnhandledIfFalse(node != nullptr, E_INVALIDARG);  // pRoot is invalid
    CComPtr<IXMLDOMNode> element;
    HRESULT hr = xml.InsertNodeAtPath(node, path, name, &element);
    if (SUCCEEDED(hr))
        hr = element ? xml.SetNodeValue(element, text) : E_POINTER;
    return steps.Check(DocumentError::NotWritten, hr);
}
