#include "vorn/vorn_phonebook/phonebookxml.h"

#include "platform/bstr.h"
#include "platform/comptr.h"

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
