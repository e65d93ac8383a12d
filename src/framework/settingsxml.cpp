// The handler's backup document: written from the records, and read back into records.
#include "framework/handlerbase.h"

#include <algorithm>
#include <optional>

#include "base/exceptions.h"
#include "document/settingsdocument.h"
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

// The settings that ".../Configuration[...]/Group[Name=A]/Setting[Name=B]" queries find, by
// their groups' names from the outermost and their own name, each joined by a zero unit: read
// from the configuration once, at the first stored setting, instead of one query from the
// root per stored setting.
class CHandlerBase::ConfiguredSettings {
public:
    struct Entry {
        CComPtr<IKxConfiguration> node;
        std::vector<std::u16string> groupNames;  // as the record keeps them: the nearest first
        std::u16string name;                     // the text of its first Name
    };

    ConfiguredSettings(IKxConfigurationOfProduct* configuration, std::u16string configurationPath)
        : m_configuration(configuration), m_path(std::move(configurationPath))
    {
    }

    // ".../DataItems/N[@Version=V]/Configuration[SWVersion=S]", the start of each query.
    const std::u16string& Path() const { return m_path; }

    // The settings of the key; on a failed configuration query the code of the failed step:
    // 0x841F1831 (the query), 0x841F1832 (the list's length) or 0x841F1833 (a node).
    HRESULT Find(const std::u16string& key, const std::vector<Entry>*& found)
    {
        if (!m_filled) {
            const HRESULT hr = ForEachNode(m_configuration, m_path, m_listFailed, [&](IKxConfiguration* node) {
                return Collect(node, {}, NamesFrom(node, u"Name"));
            });
            if (FAILED(hr))
                return hr;
            m_filled = true;
        }
        static const std::vector<Entry> kNone;
        const auto entry = m_settings.find(key);
        found = entry == m_settings.end() ? &kNone : &entry->second;
        return S_OK;
    }

private:
    // The texts of the node's Name children, each once, in document order: a predicate
    // [Name=X] holds for any of them.
    HRESULT NamesOf(IKxConfiguration* node, std::vector<std::u16string>& names)
    {
        names.clear();
        return ForEachNode(node, u"Name", m_listFailed, [&](IKxConfiguration* name) {
            CComBSTR text;
            if (SUCCEEDED(name->GetText(CComBSTR(u"."), &text)) &&
                std::find(names.begin(), names.end(), text.view()) == names.end())
                names.emplace_back(text.view());
            return S_OK;
        });
    }

    // The settings and groups below `node`, whose key starts with `prefix`; `groupNames` are
    // the group names of its children, the nearest first.
    HRESULT Collect(IKxConfiguration* node, const std::u16string& prefix, const std::vector<std::u16string>& groupNames)
    {
        const auto collectSetting = [&](IKxConfiguration* setting) {
            std::vector<std::u16string> names;
            const HRESULT hr = NamesOf(setting, names);
            for (const std::u16string& name : names)  // none: no [Name=...] finds it
                m_settings[prefix + name].push_back({setting, groupNames, names.front()});
            return hr;
        };
        const auto collectGroup = [&](IKxConfiguration* group) {
            std::vector<std::u16string> names;
            if (const HRESULT hr = NamesOf(group, names); FAILED(hr) || names.empty())
                return hr;
            std::vector<std::u16string> below{names.front()};
            below.insert(below.end(), groupNames.begin(), groupNames.end());
            for (const std::u16string& name : names)
                if (const HRESULT hr = Collect(group, prefix + name + u'\0', below); FAILED(hr))
                    return hr;
            return S_OK;
        };
        if (const HRESULT hr = ForEachNode(node, u"Setting", m_listFailed, collectSetting); FAILED(hr))
            return hr;
        return ForEachNode(node, u"Group", m_listFailed, collectGroup);
    }

    IKxConfigurationOfProduct* m_configuration;
    std::u16string m_path;
    bool m_filled = false;
    bool m_listFailed = false;  // every failure here is one of a list's steps
    std::unordered_map<std::u16string, std::vector<Entry>> m_settings;
};

// The group names of the stored document's elements, each element's taken once: the text of
// its one Name child, or none. Elements are known by their COM identity.
class CHandlerBase::StoredGroupNames {
public:
    const std::optional<std::u16string>* Find(IUnknown* element) const
    {
        const auto found = m_names.find(element);
        return found == m_names.end() ? nullptr : &found->second;
    }
    void Keep(CComPtr<IUnknown> element, std::optional<std::u16string> name)
    {
        m_names.emplace(element.p, std::move(name));
        m_held.push_back(std::move(element));  // so that the identity stays the element's
    }

private:
    std::unordered_map<IUnknown*, std::optional<std::u16string>> m_names;
    std::vector<CComPtr<IUnknown>> m_held;
};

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

// An element of the frame is reported as CreateAndAddElementToXml reports its own: the
// element that was not made, or the node it was not appended to.
HRESULT CHandlerBase::ReportFrameStep(const SettingsFrame& frame, IXMLDOMDocument* document, HRESULT hr,
                                      const CItemIdentity& item)
{
    const bool root = frame.failed == SettingsFrameStep::CreateRoot || frame.failed == SettingsFrameStep::AppendRoot;
    const std::u16string_view name = root ? std::u16string_view(kSettingsDataName) : item.name.view();
    switch (frame.failed) {
    case SettingsFrameStep::CreateRoot:
    case SettingsFrameStep::CreateItem:
        return Report(SettingsError::ElementNotCreated, item, name, kCreateAndAdd);
    case SettingsFrameStep::AppendRoot:
    case SettingsFrameStep::AppendItem: {
        IXMLDOMNode* parent = root ? static_cast<IXMLDOMNode*>(document) : frame.root.p;
        return Report(SettingsError::ElementNotAppended, item, GetNodePath(parent), name, kCreateAndAdd);
    }
    default:
        return hr;
    }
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

        SettingsFrame frame;
        HRESULT hr = AddSettingsFrame(document, kDeclaration, item, frame);
        if (FAILED(hr))
            return notWritten(ReportFrameStep(frame, document, hr, item));
        IXMLDOMElement* root = frame.root;
        IXMLDOMElement* itemElement = frame.item;

        GroupElements groups;
        for (const auto& record : m_settings) {
            CComPtr<IXMLDOMNode> parent;
            if (FAILED(hr = FindOrAddGroups(*record, document, itemElement, groups, parent, item)))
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

HRESULT CHandlerBase::FindOrAddGroups(const CInfoBase& record, IXMLDOMDocument* document, IXMLDOMElement* itemElement,
                                      GroupElements& groups, CComPtr<IXMLDOMNode>& parent, const CItemIdentity& item)
{
    parent = itemElement;
    std::u16string key;
    const std::vector<std::u16string> names = record.GetGroupNames();
    for (auto group = names.rbegin(); group != names.rend(); ++group) {  // the outermost first
        key += *group;
        key += u'\0';
        if (const auto existing = groups.find(key); existing != groups.end()) {
            parent = existing->second;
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
        groups.emplace(key, parent);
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

        // Only the item's own element is read: another item's document, or one without this
        // item's element, is refused before anything is written.
        CComPtr<IXMLDOMElement> own;
        if (const HRESULT hr = RequireItemElement(root, item.name, item.version, m_log, own); FAILED(hr))
            return hr;
        const std::u16string query = u"//" + item.name.str() + u"[@Version=" + XPathLiteral(item.version.view()) + u"]//Setting";
        CComPtr<IXMLDOMNodeList> settings;
        LONG count = 0;
        if (FAILED(own->selectNodes(CComBSTR(u".//Setting"), &settings)) || !settings)
            return Report(SettingsError::NotSelectable, item, query, kReadDataFromXml, "setting");
        if (FAILED(settings->get_length(&count)))
            return Report(SettingsError::TextUnreadable, item, query, kReadDataFromXml, "setting");

        ClearSettings();
        ConfiguredSettings configured(configuration, ConfigurationPath(item, softwareVersion));
        StoredGroupNames groupNames;
        for (LONG index = 0; index < count; ++index) {
            CComPtr<IXMLDOMNode> setting;
            if (FAILED(settings->get_item(index, &setting)) || !setting)
                return Report(SettingsError::NodeNotTaken, item, query, kReadDataFromXml, "setting");
            if (const HRESULT hr = ReadStoredSetting(configured, groupNames, setting, item, query); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT CHandlerBase::ReadStoredSetting(ConfiguredSettings& configured, StoredGroupNames& groupNames,
                                        IXMLDOMNode* setting, const CItemIdentity& item, const std::u16string& query)
{
    // The setting's position path, for error texts only.
    const auto pathTo = [&](const std::u16string& relative) { return GetNodePath(setting).str() + u"/" + relative; };
    // The text of the one node `relative` selects from `from` (the setting, or the element
    // that its path "../.." reaches); none when there is no node and `optional`.
    const auto textAt = [&](IXMLDOMNode* from, const char16_t* selection, const std::u16string& relative,
                            const char* label, bool optional, std::optional<std::u16string>& text) -> HRESULT {
        CComPtr<IXMLDOMNodeList> nodes;
        LONG length = 0;
        if (FAILED(from->selectNodes(CComBSTR(selection), &nodes)) || !nodes)
            return Report(SettingsError::NotSelectable, item, pathTo(relative), kReadDataFromXml, label);
        if (FAILED(nodes->get_length(&length)))
            return Report(SettingsError::NodeNotTaken, item, query, kReadDataFromXml, "setting");
        if (length == 0 && optional) {
            text.reset();
            return S_OK;
        }
        if (length != 1)
            return Report(SettingsError::NotExactlyOne, item, pathTo(relative), kReadDataFromXml, label);
        CComPtr<IXMLDOMNode> node;
        if (FAILED(nodes->get_item(0, &node)) || !node)
            return Report(SettingsError::NodeNotTaken, item, pathTo(relative), kReadDataFromXml, label);
        HRESULT hr = S_OK;
        text = NodeText(node, hr);
        return FAILED(hr) ? Report(SettingsError::TextUnreadable, item, GetNodePath(node), kReadDataFromXml, label) : S_OK;
    };

    std::optional<std::u16string> name, value;
    if (const HRESULT hr = textAt(setting, u"Name", u"Name", "setting name", false, name); FAILED(hr))
        return hr;
    if (const HRESULT hr = textAt(setting, u"Value", u"Value", "setting value", false, value); FAILED(hr))
        return hr;
    // From the innermost group outwards, until a level has no name ("../Name", "../../Name" ...
    // from the setting, each element's name taken once for all the settings below it).
    std::vector<std::u16string> groups;  // the innermost first
    CComPtr<IXMLDOMNode> level;
    setting->get_parentNode(&level);
    for (std::u16string relative = u"../Name"; level; relative.insert(0, u"../")) {
        CComPtr<IUnknown> identity;
        level->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        const std::optional<std::u16string>* known = identity ? groupNames.Find(identity) : nullptr;
        std::optional<std::u16string> group;
        if (known) {
            group = *known;
        } else {
            if (const HRESULT hr = textAt(level, u"Name", relative, "group name", true, group); FAILED(hr))
                return hr;
            if (identity)
                groupNames.Keep(identity, group);
        }
        if (!group)
            break;
        groups.push_back(std::move(*group));
        CComPtr<IXMLDOMNode> parent;
        level->get_parentNode(&parent);
        level = parent;
    }

    std::u16string key;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        key += *group + u'\0';
    key += *name;
    // The configuration query that the stored setting stands for, for error texts only.
    const auto settingQuery = [&] {
        std::u16string groupPath = u"/";
        for (const std::u16string& group : groups)
            groupPath.insert(0, u"/Group[Name=" + XPathLiteral(group) + u"]");
        return configured.Path() + groupPath + u"Setting[Name=" + XPathLiteral(*name) + u"]";
    };
    const std::vector<ConfiguredSettings::Entry>* found = nullptr;
    if (const HRESULT hr = configured.Find(key, found); FAILED(hr)) {
        if (hr == SettingsError::QueryFailed || hr == SettingsError::ListLengthUnreadable)
            return Report(hr, item, settingQuery(), kReadDataFromXml);
        return Report(SettingsError::ListNodeUnreadable, item, settingQuery(), kReadDataFromXml);
    }
    if (found->size() != 1)
        return Report(SettingsError::NotExactlyOne, item, settingQuery(), kReadDataFromXml, "setting");
    const ConfiguredSettings::Entry& entry = found->front();
    return GuardedCall(m_log, [&] { return ReadSetting(entry.node, entry.groupNames, entry.name, false, *value, item); });
}
