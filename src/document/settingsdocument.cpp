#include "document/settingsdocument.h"

#include "platform/bstr.h"

namespace {

// A new element `name` appended to `parent`.
HRESULT AddElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const CComBSTR& name, CComPtr<IXMLDOMElement>& element,
                   SettingsFrameStep create, SettingsFrameStep append, SettingsFrameStep& failed)
{
    failed = create;
    if (const HRESULT hr = document->createElement(name, &element); FAILED(hr) || !element)
        return FAILED(hr) ? hr : E_POINTER;
    failed = append;
    return parent->appendChild(element, nullptr);
}

}  // namespace

HRESULT AddSettingsFrame(IXMLDOMDocument* document, std::u16string_view declaration, const CItemIdentity& item,
                         SettingsFrame& frame)
{
    frame = SettingsFrame{};
    CComPtr<IXMLDOMProcessingInstruction> instruction;
    HRESULT hr = document->createProcessingInstruction(CComBSTR(u"xml"), CComBSTR(declaration), &instruction);
    if (SUCCEEDED(hr))
        hr = instruction ? document->appendChild(instruction, nullptr) : E_POINTER;
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = AddElement(document, document, CComBSTR(kSettingsDataName), frame.root, SettingsFrameStep::CreateRoot,
                               SettingsFrameStep::AppendRoot, frame.failed)))
        return hr;
    if (FAILED(hr = AddElement(document, frame.root, CComBSTR(item.name.view()), frame.item, SettingsFrameStep::CreateItem,
                               SettingsFrameStep::AppendItem, frame.failed)))
        return hr;
    frame.failed = SettingsFrameStep::SetVersion;
    return frame.item->setAttribute(CComBSTR(u"Version"), CComVariant(item.version.GetString()));
}
