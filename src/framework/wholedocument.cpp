#include "framework/wholedocument.h"

#include <algorithm>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "framework/hostservice.h"
#include "framework/settingsdocument.h"
#include "framework/stream.h"
#include "platform/codepage.h"
#include "platform/com.h"

HRESULT CheckServedPair(IDLogInterface* log, std::u16string_view classInsert, const CItemIdentity& item,
                        std::initializer_list<CItemIdentity> served)
{
    if (std::ranges::find(served, item) != served.end())
        return S_OK;
    const platform::MessageInsert inserts[] = {classInsert, item.name, item.version};
    return FormatErrorInfo(DataItemError::NameVersionNotServed, 0, GetDataItemsMessageDllPath().c_str(), inserts, log);
}

HRESULT CDocumentSteps::Report(HRESULT code, HRESULT failure) const
{
    return ReportDataItemsError(code, m_item.name, m_item.version, m_method, failure);
}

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

HRESULT CWholeDocument::Create()
{
    m_itemElement.Release();
    m_root.Release();
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = m_xml.EmptyDocument(&document); FAILED(hr))
        return m_steps.Report(DocumentError::NotCreated, hr);
    SettingsFrame frame;
    if (HRESULT hr = AddSettingsFrame(document, platform::to_wide(kWholeDocumentDeclaration), m_steps.Item(), frame);
        FAILED(hr)) {
        // Without its declaration or root there is no document; an item element that cannot
        // be made or named is a step of writing it.
        const bool created = frame.failed != SettingsFrameStep::Declaration && frame.failed != SettingsFrameStep::CreateRoot &&
                             frame.failed != SettingsFrameStep::AppendRoot;
        return m_steps.Report(created ? DocumentError::NotWritten : DocumentError::NotCreated, hr);
    }
    m_xml.SetRoot(frame.root);
    m_root = frame.root;
    m_itemElement = frame.item;
    return S_OK;
}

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
    if (made)
        *made = element.Detach();
    return S_OK;
}

HRESULT CWholeDocument::AppendElement(const CStringW& name, IXMLDOMElement* parent, IXMLDOMElement** made)
{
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

HRESULT CWholeDocument::Save(IStorage* storage, const CStringW& streamName)
{
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    return m_steps.Check(DocumentError::NotSaved, m_xml.SaveToStream(stream));
}

HRESULT CStoredDocument::Load(IStorage* storage, const CStringW& streamName)
{
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    if (HRESULT hr = CreateDomDocument(m_document); FAILED(hr) || !m_document)
        return m_steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = m_document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded);
    if (FAILED(hr) || loaded != VARIANT_TRUE)
        return m_steps.Report(DocumentError::NotLoaded, FAILED(hr) ? hr : E_FAIL);
    return S_OK;
}

HRESULT CStoredDocument::SelectNodes(const CStringW& xpath, CComPtr<IXMLDOMNodeList>& nodes) const
{
    nodes.Release();
    const HRESULT hr = NotNull(m_document.p)->selectNodes(CComBSTR(xpath), &nodes);
    if (FAILED(hr) || !nodes)
        return m_steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    return S_OK;
}

HRESULT CStoredDocument::SelectText(const CStringW& xpath, CStringW& text, bool& found) const
{
    found = false;
    text = CStringW();
    CComPtr<IXMLDOMNode> node;
    if (HRESULT hr = NotNull(m_document.p)->selectSingleNode(CComBSTR(xpath), &node); FAILED(hr))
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

HRESULT CStoredDocument::RequireText(IDLogInterface* log, const CStringW& xpath, CStringW& text) const
{
    bool found = false;
    if (HRESULT hr = SelectText(xpath, text, found); FAILED(hr))
        return hr;
    return found ? S_OK : ReportStreamError(log, StreamError::NoElement, xpath);
}
