// The handler's backup document: written from the records, and read back into records.
#include "framework/handlerbase.h"

#include <optional>

#include "base/exceptions.h"
#include "platform/com.h"
#include "platform/format.h"

namespace {

constexpr char kWriteDataToXml[] = "CHandlerBase::WriteDataToXml";
constexpr char kReadDataFromXml[] = "CHandlerBase::ReadDataFromXml";
constexpr char kCreateAndAdd[] = "CHandlerBase::CreateAndAddElementToXml";
constexpr char16_t kDeclaration[] = u"version='1.0' encoding='UTF-8' standalone='yes'";

HRESULT CreateDocument(CComPtr<IXMLDOMDocument2>& document)
{
    const HRESULT hr = CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                                        reinterpret_cast<void**>(&document));
    return SUCCEEDED(hr) && !document ? E_POINTER : hr;
}

// Whether XML 1.0 can hold the text, so that the saved document reads back with this text:
// no control characters but tab, line feed and carriage return, no U+FFFE or U+FFFF, and no
// surrogate without its partner.
bool IsXmlText(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The position of a node among its earlier siblings of the same name, from 1; 0 when its name
// cannot be read.
int GetNodePosition(IXMLDOMNode* node)
{
    CComBSTR name;
    if (FAILED(node->get_nodeName(&name)))
        return 0;
    int position = 1;
    CComPtr<IXMLDOMNode> sibling;
    node->get_previousSibling(&sibling);
    while (sibling) {
        CComBSTR siblingName;
        if (SUCCEEDED(sibling->get_nodeName(&siblingName)) && siblingName == name)
            ++position;
        CComPtr<IXMLDOMNode> previous;
        sibling->get_previousSibling(&previous);
        sibling = previous;
    }
    return position;
}

CComBSTR Indentation(int level) { return CComBSTR(u"\n" + std::u16string(2 * static_cast<std::size_t>(level), u' ')); }

HRESULT InsertText(IXMLDOMDocument* document, IXMLDOMNode* parent, IXMLDOMNode* before, int level)
{
    CComPtr<IXMLDOMText> text;
    HRESULT hr = document->createTextNode(Indentation(level), &text);
    if (FAILED(hr))
        return hr;
    if (!text)
        return E_POINTER;
    const CComVariant where = before ? CComVariant(static_cast<IUnknown*>(before)) : CComVariant();
    return parent->insertBefore(text, where, nullptr);
}

// Lays out the subtree of `element`, whose children stand at `level`: a line break and two
// blanks per level before each child element, and after the last one the line of the closing
// tag. Elements without element children (Name, Value) keep their text alone.
HRESULT Indent(IXMLDOMDocument* document, IXMLDOMNode* element, int level)
{
    std::vector<CComPtr<IXMLDOMNode>> children;
    CComPtr<IXMLDOMNode> node;
    element->get_firstChild(&node);
    while (node) {
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT)
            children.push_back(node);
        CComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = next;
    }
    if (children.empty())
        return S_OK;
    for (const auto& child : children) {
        if (const HRESULT hr = InsertText(document, element, child, level); FAILED(hr))
            return hr;
        if (const HRESULT hr = Indent(document, child, level + 1); FAILED(hr))
            return hr;
    }
    return InsertText(document, element, nullptr, level - 1);
}

HRESULT Layout(IXMLDOMDocument* document, IXMLDOMElement* root, IXMLDOMElement* itemElement)
{
    if (const HRESULT hr = Indent(document, root, 1); FAILED(hr))
        return hr;
    // The item element closes on a line of its own also when it holds no setting.
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    if (const HRESULT hr = itemElement->hasChildNodes(&hasChildren); FAILED(hr))
        return hr;
    return hasChildren ? S_OK : InsertText(document, itemElement, nullptr, 1);
}

std::u16string NodeText(IXMLDOMNode* node, HRESULT& hr)
{
    CComBSTR text;
    hr = node->get_text(&text);
    return std::u16string(text.view());
}

}  // namespace

CStringW CHandlerBase::GetNodePath(IXMLDOMNode* node)
{
    CStringW path;
    CComPtr<IXMLDOMNode> current = node;
    while (current) {
        CComBSTR name;
        if (FAILED(current->get_nodeName(&name)))
            break;
        path = CStringW(platform::format(u"%s[%i]/", name.view(), GetNodePosition(current))) + path;
        CComPtr<IXMLDOMNode> parent;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(current->get_parentNode(&parent)) || !parent || FAILED(parent->get_nodeType(&type)) ||
            type == NODE_DOCUMENT)
            break;
        current = parent;
    }
    return path;
}

HRESULT CHandlerBase::CreateAndAddElementToXml(const CComBSTR& name, const CComBSTR* text, IXMLDOMDocument* document,
                                               IXMLDOMNode* parent, CComPtr<IXMLDOMElement>& element,
                                               const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        if (!document || !parent)
            return Report(SettingsError::NullArgument, item,
                          "CHandlerBase::CreateAndAddElementToXml: pIDoc/parentElement == NULL");
        CComPtr<IXMLDOMElement> created;
        if (FAILED(document->createElement(name, &created)) || !created)
            return Report(SettingsError::ElementNotCreated, item, name.view(), kCreateAndAdd);
        if (text && (!IsXmlText(text->view()) || FAILED(created->put_text(*text))))
            return Report(SettingsError::TextNotSet, item, name.view(), text->view(), kCreateAndAdd);
        if (FAILED(parent->appendChild(created, nullptr)))
            return Report(SettingsError::ElementNotAppended, item, GetNodePath(parent), name.view(), kCreateAndAdd);
        element = created;
        return S_OK;
    });
}

HRESULT CHandlerBase::WriteDataToXml(CComPtr<IStream> stream, const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        const auto notWritten = [&](HRESULT hr) {
            return Report(DocumentError::NotWritten, item, kWriteDataToXml, static_cast<DWORD>(hr));
        };
        CComPtr<IXMLDOMDocument2> document;
        if (const HRESULT hr = CreateDocument(document); FAILED(hr))
            return Report(DocumentError::NotCreated, item, kWriteDataToXml, static_cast<DWORD>(hr));

        CComPtr<IXMLDOMProcessingInstruction> declaration;
        HRESULT hr = document->createProcessingInstruction(CComBSTR(u"xml"), CComBSTR(kDeclaration), &declaration);
        if (SUCCEEDED(hr))
            hr = declaration ? document->appendChild(declaration, nullptr) : E_POINTER;
        if (FAILED(hr))
            return notWritten(hr);
        CComPtr<IXMLDOMElement> root;
        if (FAILED(hr = CreateAndAddElementToXml(CComBSTR(u"SettingsData"), nullptr, document, document, root, item)))
            return notWritten(hr);
        CComPtr<IXMLDOMElement> itemElement;
        if (FAILED(hr = CreateAndAddElementToXml(CComBSTR(item.name.view()), nullptr, document, root, itemElement, item)))
            return notWritten(hr);
        if (FAILED(hr = itemElement->setAttribute(CComBSTR(u"Version"), CComVariant(item.version.GetString()))))
            return notWritten(hr);

        for (const auto& record : m_settings) {
            CComPtr<IXMLDOMNode> parent;
            if (FAILED(hr = FindOrAddGroups(*record, document, root, itemElement, parent, item)))
                return hr;
            if (FAILED(hr = AddSettingElement(*record, document, parent, item)))
                return hr;
        }

        if (FAILED(hr = Layout(document, root, itemElement)))
            return notWritten(hr);
        if (!stream || FAILED(document->save(CComVariant(static_cast<IUnknown*>(stream.p)))))
            return Report(SettingsError::DocumentNotSaved, item, kWriteDataToXml);
        return S_OK;
    });
}

HRESULT CHandlerBase::FindOrAddGroups(const CInfoBase& record, IXMLDOMDocument* document, IXMLDOMElement* root,
                                      IXMLDOMElement* itemElement, CComPtr<IXMLDOMNode>& parent,
                                      const CItemIdentity& item)
{
    parent = itemElement;
    std::u16string path = u"//SettingsData/" + item.name.str() + u"[@Version=" + XPathLiteral(item.version.view()) + u"]";
    const std::vector<std::u16string> groups = record.GetGroupNames();
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {  // the outermost first
        path += u"/Group[Name=" + XPathLiteral(*group) + u"]";
        CComPtr<IXMLDOMNodeList> found;
        LONG length = 0;
        if (FAILED(root->selectNodes(CComBSTR(path), &found)) || !found || FAILED(found->get_length(&length)))
            return Report(SettingsError::NotSelectable, item, path, kWriteDataToXml, "group");
        if (length > 1)
            return Report(DataItemError::BadArguments, item,
                          "CHandlerBase::WriteDataToXml: more than one occurrence of the same group in the xml file detected");
        if (length == 1) {
            CComPtr<IXMLDOMNode> existing;
            if (FAILED(found->get_item(0, &existing)) || !existing)
                return Report(SettingsError::NodeNotTaken, item, path, kWriteDataToXml, "group");
            parent = existing;
            continue;
        }
        CComPtr<IXMLDOMElement> created;
        CComPtr<IXMLDOMElement> name;
        const CComBSTR groupName(*group);
        HRESULT hr = CreateAndAddElementToXml(CComBSTR(u"Group"), nullptr, document, parent, created, item);
        if (SUCCEEDED(hr))
            hr = CreateAndAddElementToXml(CComBSTR(u"Name"), &groupName, document, created, name, item);
        if (FAILED(hr))
            return Report(DocumentError::NotWritten, item, kWriteDataToXml, static_cast<DWORD>(hr));
        parent = created;
    }
    return S_OK;
}

HRESULT CHandlerBase::AddSettingElement(const CInfoBase& record, IXMLDOMDocument* document, IXMLDOMNode* parent,
                                        const CItemIdentity& item)
{
    std::u16string value;
    if (const HRESULT hr = ValueTextOf(record, item, value); FAILED(hr))
        return hr;
    const CComBSTR name(record.GetName());
    const CComBSTR valueText(value);
    CComPtr<IXMLDOMElement> setting, nameElement, valueElement;
    HRESULT hr = CreateAndAddElementToXml(CComBSTR(u"Setting"), nullptr, document, parent, setting, item);
    if (SUCCEEDED(hr))
        hr = CreateAndAddElementToXml(CComBSTR(u"Name"), &name, document, setting, nameElement, item);
    if (SUCCEEDED(hr))
        hr = CreateAndAddElementToXml(CComBSTR(u"Value"), &valueText, document, setting, valueElement, item);
    return FAILED(hr) ? Report(DocumentError::NotWritten, item, kWriteDataToXml, static_cast<DWORD>(hr)) : S_OK;
}

HRESULT CHandlerBase::ReadDataFromXml(CComPtr<IKxConfigurationOfProduct> configuration, IStream* stream,
                                      const CStringW& softwareVersion, const CItemIdentity& item)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        if (!configuration)
            return Report(SettingsError::NullArgument, item,
                          "CHandlerBase::ReadDataFromXml: pIKxConfigurationOfProduct == NULL");
        CComPtr<IXMLDOMDocument2> document;
        if (const HRESULT hr = CreateDocument(document); FAILED(hr))
            return Report(DocumentError::NotCreated, item, kReadDataFromXml, static_cast<DWORD>(hr));
        // A value of blanks alone is a value too: without this the load would drop its text.
        document->put_preserveWhiteSpace(VARIANT_TRUE);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        if (!stream || document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded) != S_OK ||
            loaded != VARIANT_TRUE)
            return Report(SettingsError::DocumentNotLoaded, item, kReadDataFromXml);
        CComPtr<IXMLDOMElement> root;
        if (HRESULT hr = document->get_documentElement(&root); FAILED(hr) || !root)
            return Report(DocumentError::NotRead, item, kReadDataFromXml, static_cast<DWORD>(FAILED(hr) ? hr : E_POINTER));

        const std::u16string query = u"//" + item.name.str() + u"[@Version=" + XPathLiteral(item.version.view()) + u"]//Setting";
        CComPtr<IXMLDOMNodeList> settings;
        LONG count = 0;
        if (FAILED(root->selectNodes(CComBSTR(query), &settings)) || !settings)
            return Report(SettingsError::NotSelectable, item, query, kReadDataFromXml, "setting");
        if (FAILED(settings->get_length(&count)))
            return Report(SettingsError::TextUnreadable, item, query, kReadDataFromXml, "setting");

        ClearSettings();
        for (LONG index = 0; index < count; ++index) {
            CComPtr<IXMLDOMNode> setting;
            if (FAILED(settings->get_item(index, &setting)) || !setting)
                return Report(SettingsError::NodeNotTaken, item, query, kReadDataFromXml, "setting");
            if (const HRESULT hr = ReadStoredSetting(configuration, setting, softwareVersion, item, query); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT CHandlerBase::ReadStoredSetting(IKxConfigurationOfProduct* configuration, IXMLDOMNode* setting,
                                        const CStringW& softwareVersion, const CItemIdentity& item,
                                        const std::u16string& query)
{
    const CStringW nodePath = GetNodePath(setting);
    // The text of the one node at `relative`; none when there is no node and `optional`.
    const auto textAt = [&](const std::u16string& relative, const char* label, bool optional,
                            std::optional<std::u16string>& text) -> HRESULT {
        const std::u16string path = nodePath.str() + u"/" + relative;
        CComPtr<IXMLDOMNodeList> nodes;
        LONG length = 0;
        if (FAILED(setting->selectNodes(CComBSTR(relative), &nodes)) || !nodes)
            return Report(SettingsError::NotSelectable, item, path, kReadDataFromXml, label);
        if (FAILED(nodes->get_length(&length)))
            return Report(SettingsError::NodeNotTaken, item, query, kReadDataFromXml, "setting");
        if (length == 0 && optional) {
            text.reset();
            return S_OK;
        }
        if (length != 1)
            return Report(SettingsError::NotExactlyOne, item, path, kReadDataFromXml, label);
        CComPtr<IXMLDOMNode> node;
        if (FAILED(nodes->get_item(0, &node)) || !node)
            return Report(SettingsError::NodeNotTaken, item, path, kReadDataFromXml, label);
        HRESULT hr = S_OK;
        text = NodeText(node, hr);
        return FAILED(hr) ? Report(SettingsError::TextUnreadable, item, GetNodePath(node), kReadDataFromXml, label) : S_OK;
    };

    std::optional<std::u16string> name, value;
    if (const HRESULT hr = textAt(u"Name", "setting name", false, name); FAILED(hr))
        return hr;
    if (const HRESULT hr = textAt(u"Value", "setting value", false, value); FAILED(hr))
        return hr;
    // From the innermost group outwards, until a level has no name.
    std::u16string groupPath = u"/";
    for (std::u16string relative = u"../Name";; relative.insert(0, u"../")) {
        std::optional<std::u16string> group;
        if (const HRESULT hr = textAt(relative, "group name", true, group); FAILED(hr))
            return hr;
        if (!group)
            break;
        groupPath.insert(0, u"/Group[Name=" + XPathLiteral(*group) + u"]");
    }

    const std::u16string settingQuery =
        ConfigurationPath(item, softwareVersion) + groupPath + u"Setting[Name=" + XPathLiteral(*name) + u"]";
    CComPtr<IKxConfigurationNodeList> nodes;
    if (FAILED(configuration->SelectNodes(CComBSTR(settingQuery), &nodes)) || !nodes)
        return Report(SettingsError::QueryFailed, item, settingQuery, kReadDataFromXml);
    LONG count = 0;
    if (FAILED(nodes->GetCount(&count)))
        return Report(SettingsError::ListLengthUnreadable, item, settingQuery, kReadDataFromXml);
    if (count != 1)
        return Report(SettingsError::NotExactlyOne, item, settingQuery, kReadDataFromXml, "setting");
    CComPtr<IKxConfiguration> node;
    if (FAILED(nodes->GetItem(0, &node)))
        return Report(SettingsError::ListNodeUnreadable, item, settingQuery, kReadDataFromXml);
    return ReadConfigurationInfoForSingleSetting(node, false, *value, item);
}
