/*
 * Builds the settings frame either as DOM nodes or as plain text, with the same root name in both.
 * The DOM way is layered: the CXmlHelper overload empties its document and calls the overload for
 * a bare document, which calls AddSettingsRoot and then adds the item element. The step in
 * frame.failed is set ahead of the calls it stands for, so an early return needs no further
 * bookkeeping.
 */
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

HRESULT AddSettingsRoot(IXMLDOMDocument* document, std::u16string_view declaration, SettingsFrame& frame)
{
    // Puts failed back to Declaration, the step of the next two DOM calls, and lets go of elements
    // from an earlier use.
    frame = SettingsFrame{};
    CComPtr<IXMLDOMProcessingInstruction> instruction;
    HRESULT hr = document->createProcessingInstruction(CComBSTR(u"xml"), CComBSTR(declaration), &instruction);
    if (SUCCEEDED(hr))
        hr = instruction ? document->appendChild(instruction, nullptr) : E_POINTER;
    if (FAILED(hr))
        return hr;
    return AddElement(document, document, CComBSTR(kSettingsDataName), frame.root, SettingsFrameStep::CreateRoot,
                      SettingsFrameStep::AppendRoot, frame.failed);
}

HRESULT AddSettingsFrame(IXMLDOMDocument* document, std::u16string_view declaration, const CItemIdentity& item,
                         SettingsFrame& frame)
{
    HRESULT hr = AddSettingsRoot(document, declaration, frame);
    if (SUCCEEDED(hr))
        hr = AddElement(document, frame.root, CComBSTR(item.name.view()), frame.item, SettingsFrameStep::CreateItem,
                        SettingsFrameStep::AppendItem, frame.failed);
    if (FAILED(hr))
        return hr;
    // The step stays at SetVersion after a success too, so failed means something only together
    // with a failing HRESULT.
    frame.failed = SettingsFrameStep::SetVersion;
    return frame.item->setAttribute(CComBSTR(u"Version"), CComVariant(item.version.GetString()));
}

HRESULT AddSettingsFrame(CXmlHelper& xml, std::u16string_view declaration, const CItemIdentity& item, SettingsFrame& frame)
{
    // Needed although AddSettingsRoot resets the frame as well: when EmptyDocument fails, that
    // call is not reached and an earlier outcome would remain.
    frame = SettingsFrame{};
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = xml.EmptyDocument(&document); FAILED(hr) || !document)
        return FAILED(hr) ? hr : E_POINTER;
    if (HRESULT hr = AddSettingsFrame(document, declaration, item, frame); FAILED(hr))
        return hr;
    // Handed over only once the whole frame stands, so a failed call does not make a half-built
    // root the one for selections.
    xml.SetRoot(frame.root);
    return S_OK;
}

std::u16string SettingsFrameText(std::u16string_view declaration, const CItemIdentity& item, std::u16string_view comment)
{
    const std::u16string name(item.name.view());
    std::u16string text = u"<?xml " + std::u16string(declaration) + u"?>\n<" + kSettingsDataName + u">\n  <" + name +
                          u" Version=\"" + std::u16string(item.version.view()) + u"\">\n";
    if (!comment.empty())
        text += u"    <!-- " + std::u16string(comment) + u" -->\n";
    return text + u"  </" + name + u">\n</" + kSettingsDataName + u">";
}

std::u16string ItemElementPath(std::u16string_view itemName)
{
    return u"/" + std::u16string(kSettingsDataName) + u"/" + std::u16string(itemName);
}
