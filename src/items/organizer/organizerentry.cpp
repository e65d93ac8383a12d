#include "items/organizer/organizerentry.h"

#include <algorithm>
#include <array>

#include "base/exceptions.h"
#include "document/hostservice.h"
#include "document/wholedocument.h"
#include "platform/codepage.h"

namespace {

using namespace OrganizerKey;

// The keys written as the element's own text.
const std::array<const std::u16string*, 10> kTextKeys = {&kCategory, &kDescription, &kEnd, &kException, &kRepeatCount,
                                                         &kPriority, &kRule,        &kStart, &kStatus,   &kSummary};
// The keys after "type", in the order of the document.
const std::array<const std::u16string*, 13> kDocumentOrder = {
    &kAudioAlarm, &kCategory, &kDescription, &kDisplayAlarm, &kEnd,    &kException, &kLocation,
    &kRepeatCount, &kPriority, &kRule,       &kStart,        &kStatus, &kSummary};

constexpr char16_t kDateTimeValue[] = u"datetime_value";
constexpr char16_t kTodoRow[] = u"TodoItems";
constexpr char16_t kServedVersion[] = u"Rv20_SRV_VER_3_6_OR_LATER";

bool IsTextKey(std::u16string_view name)
{
    return std::ranges::any_of(kTextKeys, [&](const std::u16string* key) { return *key == name; });
}

bool IsAlarmKey(std::u16string_view name) { return name == kAudioAlarm || name == kDisplayAlarm; }

// The node's first child element `name`; null when it has none. Compared by name, so that
// no stored name becomes part of a query.
CComPtr<IXMLDOMNode> ChildNamed(IXMLDOMNode* node, std::u16string_view name)
{
    CComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(node->get_childNodes(&children));
    LONG count = 0;
    ThrowIfFailed(NotNull(children.p)->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> child;
        ThrowIfFailed(children->get_item(i, &child));
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(NotNull(child.p)->get_nodeType(&type));
        if (type != NODE_ELEMENT)
            continue;
        CComBSTR childName;
        ThrowIfFailed(child->get_nodeName(&childName));
        if (childName.view() == name)
            return child;
    }
    return nullptr;
}

std::u16string TextOf(IXMLDOMNode* node)
{
    CComBSTR text;
    ThrowIfFailed(node->get_text(&text));
    return std::u16string(text.view());
}

}  // namespace

std::u16string OrganizerTypeText(LONG kind)
{
    switch (kind) {
    case kOrganizerEvent: return u"EVENT";
    case kOrganizerTodo: return u"TODO";
    case kOrganizerJournal: return u"JOURNAL";
    default: return {};
    }
}

std::u16string COrganizerEntry::GetValue(const std::u16string& key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::u16string() : found->second;
}

HRESULT COrganizerEntry::WriteToXml(CXmlHelper xml, IXMLDOMElement* parent, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"COrganizerEntry::WriteToXml");
    return GuardedCall(m_log, [&]() -> HRESULT {
        const auto step = [&](HRESULT hr) { ThrowIfFailed(steps.Check(DocumentError::NotWritten, hr)); };
        NotNull(parent);
        // A document holds one zone: the first entry's that has one; a later one is dropped.
        if (HasValue(kTimeZone)) {
            if (const CComPtr<IXMLDOMNode> zone = ChildNamed(parent, kTimeZone); !zone) {
                CComPtr<IXMLDOMElement> element;
                step(xml.CreateElement(CStringW(kTimeZone), &element));
                step(xml.SetNodeValue(element, CStringW(GetValue(kTimeZone))));
                step(xml.AppendChild(parent, element));
            } else if (TextOf(zone) != GetValue(kTimeZone) && m_log) {
                m_log->Write(kLogLevelDump, CLogRecord("COrganizerEntry::WriteToXml: the time zone " +
                                                       platform::wide_to_utf8(GetValue(kTimeZone)) +
                                                       " of an entry is dropped: the document holds " +
                                                       platform::wide_to_utf8(TextOf(zone))));
            }
            EraseValue(kTimeZone);
        }
        CComPtr<IXMLDOMNode> items = ChildNamed(parent, u"items");
        if (!items) {
            CComPtr<IXMLDOMElement> made;
            step(xml.CreateElement(CStringW(u"items"), &made));
            step(xml.AppendChild(parent, made));
            items = made;
        }
        CComPtr<IXMLDOMElement> entry;
        step(xml.CreateElement(CStringW(u"item"), &entry));
        step(xml.AppendChild(items, entry));
        if (HasValue(kType)) {
            CComPtr<IXMLDOMElement> type;
            step(xml.CreateElement(CStringW(kType), &type));
            step(xml.SetNodeValue(type, CStringW(GetValue(kType))));
            step(xml.AppendChild(entry, type));
            EraseValue(kType);
        }
        for (const std::u16string* key : kDocumentOrder)
            AddElementToXml(*key, xml, entry, item);
        return S_OK;
    });
}

void COrganizerEntry::AddElementToXml(const std::u16string& key, CXmlHelper& xml, IXMLDOMElement* item,
                                      const CItemIdentity& served)
{
    const CDocumentSteps steps(served, u"COrganizerEntry::AddElementToXml");
    const auto step = [&](HRESULT hr) { ThrowIfFailed(steps.Check(DocumentError::NotWritten, hr)); };
    // To-do entries always carry a category in the document.
    if (key == kCategory && !HasValue(kCategory) && served == CItemIdentity{CStringW(kTodoRow), CStringW(kServedVersion)})
        SetValue(kCategory, u"APPOINTMENT");
    if (!HasValue(key))
        return;
    CComPtr<IXMLDOMElement> element;
    step(xml.CreateElement(CStringW(key), &element));
    if (IsTextKey(key)) {
        step(xml.SetNodeValue(element, CStringW(GetValue(key))));
        step(xml.AppendChild(item, element));
    } else {
        // An alarm's time is its "datetime_value"; any other key's value is "<key>_value".
        step(xml.AppendChild(item, element));
        CComPtr<IXMLDOMElement> value;
        step(xml.CreateElement(CStringW(IsAlarmKey(key) ? std::u16string(kDateTimeValue) : key + u"_value"), &value));
        step(xml.SetNodeValue(value, CStringW(GetValue(key))));
        step(xml.AppendChild(element, value));
    }
    EraseValue(key);
}

HRESULT COrganizerEntry::ReadFromXml(CXmlHelper, IXMLDOMNodeList* items, LONG index, LONG kind)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        CComPtr<IXMLDOMNode> item;
        ThrowIfFailed(NotNull(items)->get_item(index, &item));
        CComPtr<IXMLDOMNodeList> children;
        ThrowIfFailed(NotNull(item.p)->get_childNodes(&children));
        LONG count = 0;
        ThrowIfFailed(NotNull(children.p)->get_length(&count));
        const std::u16string expectedType = OrganizerTypeText(kind);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IXMLDOMNode> child;
            ThrowIfFailed(children->get_item(i, &child));
            DOMNodeType nodeType = NODE_INVALID;
            ThrowIfFailed(NotNull(child.p)->get_nodeType(&nodeType));
            if (nodeType != NODE_ELEMENT)
                continue;  // text, comments: nothing to store
            CComBSTR nameText;
            ThrowIfFailed(child->get_nodeName(&nameText));
            const std::u16string name(nameText.view());
            if (name == kType) {
                const std::u16string type = TextOf(child);
                SetValue(kType, type);
                // An item of another kind is read no further; its type stays for the check
                // that refuses the document.
                if (!expectedType.empty() && type != expectedType)
                    return S_OK;
            } else if (IsTextKey(name)) {
                SetValue(name, TextOf(child));
            } else if (const CComPtr<IXMLDOMNode> value =
                           ChildNamed(child, IsAlarmKey(name) ? std::u16string(kDateTimeValue) : name + u"_value")) {
                SetValue(name, TextOf(value));
            }
        }
        return S_OK;
    });
}
