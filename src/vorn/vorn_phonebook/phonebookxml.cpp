#include "vorn/vorn_phonebook/phonebookxml.h"

#include "document/settingsdocument.h"
#include "platform/bstr.h"

namespace {

// Whether `element` carries Version = `version` (any, when none is asked).
HRESULT HasVersion(IXMLDOMNode* element, std::optional<std::u16string_view> version, bool& matches)
{
    matches = !version;
    if (!version)
        return S_OK;
    std::optional<std::u16string> text;
    if (HRESULT hr = ChildText(element, u"@Version", text); FAILED(hr))
        return hr;
    matches = text && *text == *version;
    return S_OK;
}

}  // namespace

HRESULT ChildText(IXMLDOMNode* node, const char16_t* name, std::optional<std::u16string>& text)
{
    text.reset();
    CComPtr<IXMLDOMNode> child;
    if (HRESULT hr = node->selectSingleNode(CComBSTR(name), &child); FAILED(hr))
        return hr;
    if (!child)
        return S_OK;
    CComBSTR value;
    if (HRESULT hr = child->get_text(&value); FAILED(hr))
        return hr;
    text = std::u16string(value.view());
    return S_OK;
}

HRESULT FindItemElement(IXMLDOMDocument* document, std::u16string_view item, std::optional<std::u16string_view> version,
                        bool itemAsRoot, CComPtr<IXMLDOMNode>& element)
{
    element.Release();
    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = document ? document->get_documentElement(&root) : E_POINTER; FAILED(hr))
        return hr;
    if (!root)
        return S_FALSE;
    CComBSTR rootName;
    if (HRESULT hr = root->get_nodeName(&rootName); FAILED(hr))
        return hr;
    CComPtr<IXMLDOMNode> found;
    if (rootName.view() == kSettingsDataName) {
        if (HRESULT hr = root->selectSingleNode(CComBSTR(std::u16string(item)), &found); FAILED(hr))
            return hr;
    } else if (itemAsRoot && rootName.view() == item) {
        found = root.p;
    }
    if (!found)
        return S_FALSE;
    bool matches = false;
    if (HRESULT hr = HasVersion(found, version, matches); FAILED(hr))
        return hr;
    if (!matches)
        return S_FALSE;
    element = found;
    return S_OK;
}
