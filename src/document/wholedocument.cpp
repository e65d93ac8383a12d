/*
 * Writes and reads items whose stream holds one whole XML document. For writing, Create builds the
 * frame, the Append methods hang elements under the item element or a given parent, and Save puts
 * the tree into a new stream. For reading, Load parses the stream, RequireItemElement picks the
 * item element, and the Select methods then search from it. Failed document steps are reported
 * through m_steps with a code for the step, while failures to create or open the storage stream
 * are thrown.
 */
#include "document/wholedocument.h"

#include <algorithm>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "document/hostservice.h"
#include "document/settingsdocument.h"
#include "document/stream.h"
#include "platform/codepage.h"
#include "platform/com.h"

// The pair must equal one in `served`; an empty list refuses every item.
HRESULT CheckServedPair(IDLogInterface* log, std::u16string_view classInsert, const CItemIdentity& item,
                        std::initializer_list<CItemIdentity> served)
{
    return std::ranges::find(served, item) != served.end() ? S_OK : RefuseServedPair(log, classInsert, item);
}

// Adds the item's name and version and the method to the report, so callers pass just the step's
// code and the failure beneath it.
HRESULT CDocumentSteps::Report(HRESULT code, HRESULT failure) const
{
    return ReportDataItemsError(code, m_item.name, m_item.version, m_method, failure);
}

// COM must be initialized on the calling thread. The old document is released first, so after a
// failure the caller does not go on holding it.
HRESULT CreateDomDocument(CComPtr<IXMLDOMDocument2>& document)
{
    document.Release();
    return CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                            reinterpret_cast<void**>(&document));
}

CComPtr<IStream> CreateDocumentStream(IStorage* storage, const CStringW& name)
{
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->CreateStream(name, kWholeDocumentWriteMode, 0, 0, &stream));
    // Covers a call that reports success but hands back no stream.
    NotNull(stream.p);
    return stream;
}

CComPtr<IStream> OpenDocumentStream(IStorage* storage, const CStringW& name)
{
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->OpenStream(name, nullptr, kWholeDocumentReadMode, 0, &stream));
    NotNull(stream.p);
    return stream;
}

// Dropping the old elements first means that after a failure the Append methods find no default
// target and report NotWritten, instead of adding to an earlier tree.
HRESULT CWholeDocument::Create()
{
    m_itemElement.Release();
    m_root.Release();
    SettingsFrame frame;
    if (HRESULT hr = AddSettingsFrame(m_xml, platform::to_wide(kWholeDocumentDeclaration), m_steps.Item(), frame); FAILED(hr))
        // Without its declaration or root there is no document; an item element that cannot
        // be made or named is a step of writing it.
        return m_steps.Report(frame.RootMade() ? DocumentError::NotWritten : DocumentError::NotCreated, hr);
    m_root = frame.root;
    m_itemElement = frame.item;
    return S_OK;
}

// Null `text` makes an element without setting a value; an empty string still goes through
// SetNodeValue. The element is filled before it is attached, so a failure to set the text leaves
// the tree unchanged.
template <class Text>
HRESULT CWholeDocument::AppendWithText(const CStringW& name, const Text* text, IXMLDOMElement* parent, IXMLDOMElement** made)
{
    IXMLDOMElement* target = parent ? parent : m_itemElement.p;
    if (!target)
        return m_steps.Report(DocumentError::NotWritten, E_POINTER);  // no frame to add to
    CComPtr<IXMLDOMElement> element;
    HRESULT hr = m_xml.CreateElement(name, &element);
    if (SUCCEEDED(hr) && text)
        hr = m_xml.SetNodeValue(element, *text);
    if (SUCCEEDED(hr))
        hr = m_xml.AppendChild(target, element);
    if (FAILED(hr))
        return m_steps.Report(DocumentError::NotWritten, hr);
    // Detach passes the reference to the caller, who must release it. On failure `made` is not
    // touched.
    if (made)
        *made = element.Detach();
    return S_OK;
}

HRESULT CWholeDocument::AppendElement(const CStringW& name, IXMLDOMElement* parent, IXMLDOMElement** made)
{
    // Text is named here because it cannot be deduced from nullptr.
    return AppendWithText<CStringW>(name, nullptr, parent, made);
}

HRESULT CWholeDocument::AppendTextElement(const CStringW& name, const CStringW& text, IXMLDOMElement* parent,
                                          IXMLDOMElement** made)
{
    return AppendWithText(name, &text, parent, made);
}

HRESULT CWholeDocument::AppendTextElement(const CStringW& name, const CStringA& text, IXMLDOMElement* parent,
                                          IXMLDOMElement** made)
{
    return AppendWithText(name, &text, parent, made);
}

HRESULT CWholeDocument::SetAttribute(IXMLDOMElement* element, const CStringW& name, const CStringW& value)
{
    return m_steps.Check(DocumentError::NotWritten, m_xml.SetAttribute(name, value, element));
}

// The stream is created before anything is saved, and a storage failure there leaves as an
// exception, not as NotSaved.
HRESULT CWholeDocument::Save(IStorage* storage, const CStringW& streamName)
{
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    return m_steps.Check(DocumentError::NotSaved, m_xml.SaveToStream(stream));
}

namespace {

// The first child element of `parent` named `name` with "Version" = `version`; none when
// there is none or the walk fails.
CComPtr<IXMLDOMElement> VersionedChild(IXMLDOMElement* parent, const CStringW& name, const CStringW& version)
{
    CComPtr<IXMLDOMNode> child;
    if (FAILED(parent->get_firstChild(&child)))
        return {};
    // Looks at direct children only. Names and versions are compared as exact text, so "1.0" does
    // not match "1.00", and the first match in document order wins.
    while (child) {
        DOMNodeType type = NODE_INVALID;
        CComBSTR nodeName;
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT && SUCCEEDED(child->get_nodeName(&nodeName)) &&
            nodeName.view() == name.view()) {
            CComQIPtr<IXMLDOMElement> element(child);
            CComVariant value;
            // A missing attribute answers S_FALSE, which SUCCEEDED would let through, hence the
            // test for S_OK. A null BSTR is an empty string.
            if (element && element->getAttribute(CComBSTR(u"Version"), &value) == S_OK && value.vt == VT_BSTR &&
                std::u16string_view(value.bstrVal ? value.bstrVal : u"") == version.view())
                return CComPtr<IXMLDOMElement>(element.p);
        }
        CComPtr<IXMLDOMNode> next;
        if (FAILED(child->get_nextSibling(&next)))
            return {};
        child = next;
    }
    return {};
}

// The first child element of `parent` named `name` whose "Version" equals `version` as a number.
CComPtr<IXMLDOMElement> NumericVersionedChild(IXMLDOMElement* parent, const CStringW& name, const CStringW& version)
{
    // The name and version are the item's own texts, never stored text.
    CComPtr<IXMLDOMNode> node;
    // The version goes into the XPath without quotes, which makes the comparison numeric: for 1.0
    // the path ends in [@Version=1.0] and also matches "1" or "1.00".
    if (FAILED(parent->selectSingleNode(CComBSTR(name + CStringW(u"[@Version=") + version + CStringW(u"]")), &node)))
        return {};
    CComQIPtr<IXMLDOMElement> element(node);
    return CComPtr<IXMLDOMElement>(element.p);
}

}  // namespace

// A null root, a root of another name and a missing element all end in the same ItemElementMissing
// report. `element` is emptied first, so it is set only on S_OK.
HRESULT RequireItemElement(IXMLDOMElement* root, const CStringW& name, const CStringW& version, IDLogInterface* log,
                           CComPtr<IXMLDOMElement>& element, bool numericVersion)
{
    element.Release();
    CComBSTR rootName;
    if (root && SUCCEEDED(root->get_nodeName(&rootName)) && rootName.view() == std::u16string_view(kSettingsDataName))
        element = numericVersion ? NumericVersionedChild(root, name, version) : VersionedChild(root, name, version);
    if (element)
        return S_OK;
    const platform::MessageInsert inserts[] = {name.view(), version.view()};
    return FormatErrorInfo(DocumentError::ItemElementMissing, 0, GetDataItemsMessageDllPath().c_str(), inserts, log);
}

HRESULT ReportBadValue(IDLogInterface* log, const CItemIdentity& item, std::u16string_view field, std::u16string_view text)
{
    // The inserts are positional, so their order has to stay in step with the message text.
    const platform::MessageInsert inserts[] = {item.name.view(), item.version.view(), field, text};
    return FormatErrorInfo(DocumentError::BadValue, 0, GetDataItemsMessageDllPath().c_str(), inserts, log);
}

// Accepts an optional '-' and then decimal digits only; a '+', a blank or empty text is refused.
// `value` is written only on success. For "-12" the magnitude runs 1, 12 and the result is -12,
// which a minimum of 0 would refuse.
bool ParseStoredInteger(std::u16string_view text, LONGLONG minimum, LONGLONG maximum, LONGLONG& value)
{
    const bool negative = text.starts_with(u'-');
    const std::u16string_view digits = text.substr(negative ? 1 : 0);
    // Eighteen digits stay below 10^18, which a LONGLONG holds, so the loop cannot overflow.
    // Leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 18)
        return false;
    LONGLONG magnitude = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
    }
    const LONGLONG parsed = negative ? -magnitude : magnitude;
    if (parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

HRESULT CStoredDocument::Load(IStorage* storage, const CStringW& streamName)
{
    // The element belongs to the document about to be replaced; keeping it would make later
    // selections search the old tree.
    m_itemElement.Release();
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    if (HRESULT hr = CreateDomDocument(m_document); FAILED(hr) || !m_document)
        return m_steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = m_document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded);
    // Text that does not parse can come back as S_FALSE, a success code, so the flag is tested too
    // and E_FAIL stands in as the cause.
    if (FAILED(hr) || loaded != VARIANT_TRUE)
        return m_steps.Report(DocumentError::NotLoaded, FAILED(hr) ? hr : E_FAIL);
    return S_OK;
}

// The path is relative to Context. No match is an empty list and S_OK, not an error.
HRESULT CStoredDocument::SelectNodes(const CStringW& xpath, CComPtr<IXMLDOMNodeList>& nodes) const
{
    nodes.Release();
    const HRESULT hr = Context()->selectNodes(CComBSTR(xpath), &nodes);
    if (FAILED(hr) || !nodes)
        return m_steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    return S_OK;
}

// No match is S_OK with `found` false, while an element without text gives `found` true and an
// empty string. Callers need the flag to tell the two apart.
HRESULT CStoredDocument::SelectText(const CStringW& xpath, CStringW& text, bool& found) const
{
    found = false;
    text = CStringW();
    CComPtr<IXMLDOMNode> node;
    if (HRESULT hr = Context()->selectSingleNode(CComBSTR(xpath), &node); FAILED(hr))
        return m_steps.Report(DocumentError::NotRead, hr);
    if (!node)
        return S_OK;
    CComBSTR value;
    if (HRESULT hr = node->get_text(&value); FAILED(hr))
        return m_steps.Report(DocumentError::NotRead, hr);
    text = CStringW(value.view());
    found = true;
    return S_OK;
}

// Turns a missing node into an error; a node that is present but empty still passes.
HRESULT CStoredDocument::RequireText(IDLogInterface* log, const CStringW& xpath, CStringW& text) const
{
    bool found = false;
    if (HRESULT hr = SelectText(xpath, text, found); FAILED(hr))
        return hr;
    if (found)
        return S_OK;
    // Named from the document's root, wherever the selection was made.
    const CStringW named = m_itemElement ? CStringW(kSettingsDataName) + CStringW(u"/") + m_steps.Item().name + CStringW(u"/") + xpath : xpath;
    return ReportStreamError(log, StreamError::NoElement, named);
}

// An empty `version` means the item's own. The result lands in m_itemElement, so from here on the
// selections start at that element; after a failure it is empty.
HRESULT CStoredDocument::RequireItemElement(IDLogInterface* log, const CStringW& version, bool numericVersion)
{
    CComPtr<IXMLDOMElement> root;
    if (m_document && FAILED(m_document->get_documentElement(&root)))
        root.Release();
    const CItemIdentity& item = m_steps.Item();
    // The leading :: is needed because the method hides the free function of the same name.
    return ::RequireItemElement(root, item.name, version.IsEmpty() ? item.version : version, log, m_itemElement, numericVersion);
}

// Load must come first, as it clears the item element and supplies the document that is searched.
HRESULT CStoredDocument::LoadItemDocument(IStorage* storage, const CStringW& streamName, IDLogInterface* log, const CStringW& version,
                                          bool numericVersion)
{
    if (HRESULT hr = Load(storage, streamName); FAILED(hr))
        return hr;
    return RequireItemElement(log, version, numericVersion);
}

// The item element once one is selected, otherwise the whole document, so the same relative path
// means different things before and after RequireItemElement. The pointer is not counted: it lasts
// only while the member holds it.
IXMLDOMNode* CStoredDocument::Context() const
{
    if (m_itemElement)
        return m_itemElement;
    return NotNull(m_document.p);
}
