#include "vorn/vorn_messagingsettings/vornmessaging.h"

#include <optional>
#include <string_view>
#include <vector>

#include "comm/streamerror.h"
#include "document/settingsdocument.h"
#include "document/xmlhelper.h"
#include "serverapi/errors.h"
#include "trav/travstatus.h"

namespace {

using namespace Qel::ServerApi;
using Qel::Communication::CStream;

// What tells the two lists apart; everything else is shared.
struct Shortcuts {
    using Newer = SrvMessaging::CMessagingSbMmsShortcut;
    using Older = Messaging::CSbMmsShortcut;
    static constexpr char kSave[] = "SavePreprogrammedDestinationAddresses";
    static constexpr char kRestore[] = "RestorePreprogrammedDestinationAddresses";
    static constexpr char16_t kElement[] = u"PreprogrammedMMSDestinationAddresses";
    static constexpr DWORD kSelector = 0x0200;
    static constexpr bool kAtMostOne = false;

    static DWORD Count(const SrvMessaging::CMessagingGetShortcutResp& r) { return r.GetMessagingSbMmsShortcutCount(); }
    static const Newer& At(const SrvMessaging::CMessagingGetShortcutResp& r, DWORD i) { return r.GetMessagingSbMmsShortcut(i); }
    static void Add(SrvMessaging::CMessagingSetShortcutReq& r, const Newer& block) { r.AddMessagingSbMmsShortcut(block); }
    template <class OlderMessage>
    static DWORD Count(const OlderMessage& r) { return r.GetSbMmsShortcutCount(); }
    template <class OlderMessage>
    static const Older& At(const OlderMessage& r, DWORD i) { return r.GetSbMmsShortcut(i); }
    template <class OlderMessage>
    static void Add(OlderMessage& r, const Older& block) { r.AddSbMmsShortcut(block); }
};

struct Postcards {
    using Newer = SrvMessaging::CMessagingSbMmsPostcard;
    using Older = Messaging::CSbMmsPostcard;
    static constexpr char kSave[] = "SavePreprogrammedDestinationAddressesForMMSPostcards";
    static constexpr char kRestore[] = "RestorePreprogrammedDestinationAddressesForMMSPostcards";
    static constexpr char16_t kElement[] = u"PostcardServiceAddresses";
    static constexpr DWORD kSelector = 0x0400;
    static constexpr bool kAtMostOne = true;

    static DWORD Count(const SrvMessaging::CMessagingGetShortcutResp& r) { return r.GetMessagingSbMmsPostcardCount(); }
    static const Newer& At(const SrvMessaging::CMessagingGetShortcutResp& r, DWORD i) { return r.GetMessagingSbMmsPostcard(i); }
    static void Add(SrvMessaging::CMessagingSetShortcutReq& r, const Newer& block) { r.AddMessagingSbMmsPostcard(block); }
    template <class OlderMessage>
    static DWORD Count(const OlderMessage& r) { return r.GetSbMmsPostcardCount(); }
    template <class OlderMessage>
    static const Older& At(const OlderMessage& r, DWORD i) { return r.GetSbMmsPostcard(i); }
    template <class OlderMessage>
    static void Add(OlderMessage& r, const Older& block) { r.AddSbMmsPostcard(block); }
};

enum class Generation { Older, Newer, NewerLongRead };

constexpr BYTE kFirstNewerMajor = 12;
constexpr BYTE kFirstLongReadMajor = 15;
constexpr BYTE kGetShortcutRespId = 0x54;
constexpr BYTE kSetShortcutRespId = 0x52;
constexpr DWORD kNewerEntryField = 1;
constexpr DWORD kOlderEntryField = 0;
constexpr DWORD kNewerStatusOk = 1;
constexpr std::size_t kMaxTitle = 40;
constexpr std::size_t kMaxAddress = 60;
constexpr std::size_t kFirstBudget = 12;
constexpr std::size_t kMaxBudget = 1024;
constexpr std::size_t kMessageIdAt = 9;

Generation GenerationOf(BYTE major)
{
    return major >= kFirstLongReadMajor ? Generation::NewerLongRead
           : major >= kFirstNewerMajor  ? Generation::Newer
                                        : Generation::Older;
}

// A DOM result as a code: 0 for S_OK, a success other than S_OK the file error.
LONG DomCode(HRESULT hr) { return hr == S_OK ? 0 : SUCCEEDED(hr) ? VornStatus::FileError : hr; }

struct Entry {
    std::u16string title;
    std::u16string address;
};

template <class Block>
Block MakeBlock(const Entry& entry)
{
    Block block;
    block.SetAddress(entry.address);
    block.SetAlphaTag(entry.title);
    return block;
}

// The two operations of one list, over a service and the streams of one call.
template <class List>
class CListOperations {
public:
    CListOperations(CVornMessaging& service, IUnknown* itemStream, CStream* stream)
        : m_service(service), m_itemStream(itemStream), m_stream(stream)
    {
    }

    LONG Save()
    {
        if (!m_itemStream || !m_stream)
            return m_service.Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", List::kSave, E_POINTER);
        return m_service.Guarded([&]() -> LONG {
            std::vector<Entry> entries;
            // Only a whole list is saved: a failure leaves the stream without a document.
            LONG code = ReadEntries(entries);
            if (code == 0)
                code = WriteDocument(entries);
            return Scoped(code, "; writing to the XML file failed");
        });
    }

    LONG Restore()
    {
        if (!m_itemStream || !m_stream)
            return m_service.Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", List::kRestore, E_POINTER);
        m_restoring = true;
        return m_service.Guarded([&]() -> LONG {
            return Scoped(RestoreSteps(), "; reading/loading data from the (XML) file failed");
        });
    }

private:
    const char* Name() const { return m_restoring ? List::kRestore : List::kSave; }

    // A failure with the operation's scope text after the failing step's own, unless the
    // step was one of the operation's checks, which end it with their text alone.
    LONG Scoped(LONG code, const char* scopeText)
    {
        if (code != 0 && !m_checked)
            m_service.AppendError("%s%s;VORN=0x%lx", Name(), scopeText, code);
        return code;
    }

    // A check that failed: its code and text.
    LONG Checked(LONG code, const char* text)
    {
        m_checked = true;
        return m_service.Refuse(code, "%s%s;VORN=0x%lx", Name(), text, code);
    }

    // The phone's entries of the list, each checked for the field its generation answers.
    LONG ReadEntries(std::vector<Entry>& entries)
    {
        BYTE major = 0;
        BYTE minor = 0;
        if (const LONG code = m_service.VornGetServerISIVersion(m_stream, &major, &minor); code != 0)
            return code;
        switch (GenerationOf(major)) {
        case Generation::NewerLongRead: {
            SrvMessaging::CMessagingGetShortcutReq_015_000 request;
            request.SetField1(List::kSelector);
            return ReadNewer(request, entries);
        }
        case Generation::Newer: {
            SrvMessaging::CMessagingGetShortcutReq_000_000 request;
            request.SetField1(List::kSelector);
            return ReadNewer(request, entries);
        }
        case Generation::Older: break;
        }
        Messaging::CReadSettingsReq request;  // one empty block names the list to read
        List::Add(request, MakeBlock<typename List::Older>({}));
        Messaging::CReadSettingsResp response;
        if (const LONG code = m_service.VornReadShortcuts(m_stream, request, response); code != 0)
            return code;
        return TakeEntries(response, kOlderEntryField, entries);
    }

    template <class Request>
    LONG ReadNewer(Request& request, std::vector<Entry>& entries)
    {
        SrvMessaging::CMessagingGetShortcutResp response;
        if (const LONG code = m_service.VornReadShortcuts(m_stream, request, response); code != 0)
            return code;
        return TakeEntries(response, kNewerEntryField, entries);
    }

    template <class Response>
    LONG TakeEntries(const Response& response, DWORD field, std::vector<Entry>& entries)
    {
        for (DWORD i = 0; i < List::Count(response); ++i) {
            const auto& block = List::At(response, i);
            if (block.GetField1() != field)
                return Checked(VornStatus::General, "; reading from the phone failed");
            entries.push_back({block.GetAlphaTag(), block.GetAddress()});
        }
        return 0;
    }

    // The document with the layout text nodes, saved into the item stream.
    LONG WriteDocument(const std::vector<Entry>& entries)
    {
        CXmlHelper xml(nullptr);
        CComPtr<IXMLDOMElement> item;
        if (const HRESULT hr = CreateFrame(xml, item); hr != S_OK) {
            const LONG code = DomCode(hr);
            return Checked(code, "; creating an XML file failed");
        }
        HRESULT hr = S_OK;
        for (const Entry& entry : entries) {
            CComPtr<IXMLDOMElement> element;
            if (hr == S_OK)
                hr = Layout(xml, item, u"\n\t");
            if (hr == S_OK)
                hr = xml.CreateElement(u"Entry", &element);
            if (hr == S_OK)
                hr = xml.AppendChild(item, element);
            if (hr == S_OK)
                hr = AppendText(xml, element, u"Title", entry.title);
            if (hr == S_OK)
                hr = AppendText(xml, element, u"Address", entry.address);
            if (hr == S_OK)
                hr = Layout(xml, element, u"\n\t");
        }
        if (hr == S_OK && !entries.empty())
            hr = Layout(xml, item, u"\n");
        if (hr == S_OK)
            hr = xml.SaveToStream(Stream());
        return DomCode(hr);
    }

    // The declaration, SettingsData and the list's element of version 1.0.
    static HRESULT CreateFrame(CXmlHelper& xml, CComPtr<IXMLDOMElement>& item)
    {
        const CItemIdentity list{CStringW(List::kElement), CStringW(u"1.0")};
        SettingsFrame frame;
        const HRESULT hr = AddSettingsFrame(xml, u"version='1.0' encoding='UTF-8'", list, frame);
        item = frame.item;
        return hr;
    }

    // "\n\t\t", then the element with its text.
    static HRESULT AppendText(CXmlHelper& xml, IXMLDOMElement* parent, const OLECHAR* name, const std::u16string& text)
    {
        CComPtr<IXMLDOMElement> element;
        HRESULT hr = Layout(xml, parent, u"\n\t\t");
        if (hr == S_OK)
            hr = xml.CreateElement(name, &element);
        if (hr == S_OK)
            hr = xml.SetNodeValue(element, CStringW(text));
        if (hr == S_OK)
            hr = xml.AppendChild(parent, element);
        return hr;
    }

    static HRESULT Layout(CXmlHelper& xml, IXMLDOMElement* parent, const OLECHAR* text)
    {
        BSTR layout = SysAllocString(text);
        if (!layout)
            return E_OUTOFMEMORY;  // a null BSTR would be taken for the empty text
        return xml.InsertTextBefore(parent, nullptr, layout);
    }

    IStream* Stream() const { return static_cast<IStream*>(m_itemStream); }

    LONG RestoreSteps()
    {
        BYTE major = 0;
        BYTE minor = 0;
        if (const LONG code = m_service.VornGetServerISIVersion(m_stream, &major, &minor); code != 0)
            return code;
        std::vector<Entry> entries;
        if (const LONG code = ReadDocument(entries); code != 0)
            return code;
        if (entries.empty())
            return 0;  // nothing to write: only the version query went to the phone
        if (GenerationOf(major) == Generation::Older)
            return WriteOlder(entries);
        SrvMessaging::CMessagingSetShortcutReq request;
        for (const Entry& entry : entries)
            List::Add(request, MakeBlock<typename List::Newer>(entry));
        SrvMessaging::CMessagingSetShortcutResp response;
        return m_service.VornWriteShortcuts(m_stream, request, response);
    }

    LONG WriteOlder(const std::vector<Entry>& entries)
    {
        Messaging::CWriteSettingsReq request;
        for (const Entry& entry : entries)
            List::Add(request, MakeBlock<typename List::Older>(entry));
        Messaging::CWriteSettingsResp response;
        if (const LONG code = m_service.VornWriteShortcuts(m_stream, request, response); code != 0)
            return code;
        // The answer holds the entries sent, each taken with the field 0.
        bool taken = List::Count(response) == entries.size();
        for (DWORD i = 0; taken && i < List::Count(response); ++i)
            taken = List::At(response, i).GetField1() == kOlderEntryField;
        if (!taken)
            return Checked(VornStatus::General, "; writing to the phone failed");
        return 0;
    }

    // The stored entries to write, every one checked.
    LONG ReadDocument(std::vector<Entry>& entries)
    {
        CXmlHelper xml(nullptr);
        if (xml.Load(Stream()) != S_OK)
            return Checked(VornStatus::FileError, "; loading an XML file failed");
        CComPtr<IXMLDOMElement> root;
        if (const HRESULT hr = xml.GetDocumentElement(&root); hr != S_OK)
            return DomCode(hr);
        CComBSTR name;
        if (const HRESULT hr = root->get_nodeName(&name); hr != S_OK)
            return DomCode(hr);
        if (name.view() != kSettingsDataName)
            return Checked(VornStatus::NotFound, "; reading 'SettingsData' node from the XML file failed");
        // The list's own element of its version: another item's document is no empty list,
        // which would empty the phone's.
        CComPtr<IXMLDOMNode> own;
        if (xml.SelectSingleNode(CStringW(std::u16string(List::kElement) + u"[@Version=1.0]"), &own) != S_OK || !own)
            return Checked(VornStatus::NotFound, "; reading the list's own element of version 1.0 from the XML file failed");
        CComPtr<IXMLDOMNodeList> nodes;
        const std::u16string path = std::u16string(List::kElement) + u"[@Version=1.0]/Entry";
        if (xml.SelectNodes(CStringW(path), &nodes) != S_OK || !nodes)
            return Checked(VornStatus::FileError, "; reading 'Entry' nodes from the XML file failed");
        LONG count = 0;
        if (const HRESULT hr = nodes->get_length(&count); hr != S_OK)
            return DomCode(hr);
        if (List::kAtMostOne && count > 1) {
            m_checked = true;
            return m_service.Refuse(VornStatus::NotFound, "%s; currently only one MMS postcard shortcut supported; remove the extra item(s) and try again.",
                                    List::kRestore);
        }
        std::size_t budget = kFirstBudget;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IXMLDOMNode> node;
            if (const HRESULT hr = nodes->get_item(i, &node); hr != S_OK)
                return DomCode(hr);
            std::optional<Entry> entry;
            if (const LONG code = ReadEntry(node, entry); code != 0)
                return code;
            if (!entry)
                continue;
            budget += (8 + 2 * (entry->title.size() + entry->address.size()) + 3) / 4 * 4;
            if (budget > kMaxBudget)
                return Checked(VornStatus::NotFound, "; would require too long ISI message -> not possible to write shortcuts to the phone");
            entries.push_back(std::move(*entry));
        }
        return 0;
    }

    // One Entry: none for one without children, or for the place-holder of an empty list.
    LONG ReadEntry(IXMLDOMNode* node, std::optional<Entry>& entry)
    {
        VARIANT_BOOL children = VARIANT_FALSE;
        if (const HRESULT hr = node->hasChildNodes(&children); FAILED(hr))
            return hr;
        if (children != VARIANT_TRUE)
            return 0;
        Entry read;
        if (const LONG code = ReadChild(node, u"Title", kMaxTitle, "; more than one alpha tag nodes found in an entry", "; title too long", read.title);
            code != 0)
            return code;
        if (const LONG code = ReadChild(node, u"Address", kMaxAddress, "; more than one address nodes found in an entry", "; address too long",
                                        read.address);
            code != 0)
            return code;
        if (!read.title.empty() || !read.address.empty())
            entry = std::move(read);
        return 0;
    }

    LONG ReadChild(IXMLDOMNode* entry, const OLECHAR* name, std::size_t maxLength, const char* notOne, const char* tooLong,
                   std::u16string& text)
    {
        CComPtr<IXMLDOMNodeList> found;
        if (const HRESULT hr = entry->selectNodes(CComBSTR(name), &found); hr != S_OK || !found)
            return FAILED(hr) ? hr : VornStatus::FileError;
        LONG count = 0;
        if (const HRESULT hr = found->get_length(&count); hr != S_OK)
            return DomCode(hr);
        if (count != 1)
            return Checked(VornStatus::NotFound, notOne);
        CComPtr<IXMLDOMNode> child;
        CComBSTR value;
        if (const HRESULT hr = found->get_item(0, &child); hr != S_OK)
            return DomCode(hr);
        if (const HRESULT hr = child->get_text(&value); hr != S_OK)
            return DomCode(hr);
        text = value.view();
        if (text.size() > maxLength)
            return Checked(VornStatus::NotFound, tooLong);
        return 0;
    }

    CVornMessaging& m_service;
    IUnknown* m_itemStream;
    CStream* m_stream;
    bool m_restoring = false;
    bool m_checked = false;  // a check of the operation set its own code and text
};

}  // namespace

CVornMessaging::CVornMessaging(IDLogInterface* log) : CMsgBase(log)
{
    char label[128];
    FormatSettingLabel(label, "BCD8345D-EFFF-4e37-83A9-A999FACE8D38", "MMS_Shortcuts");
    m_shortcutsLabel = label;
    FormatSettingLabel(label, "4D571AEC-901B-4694-B338-15657F767816", "MMS_Postcard_Shortcuts");
    m_postcardsLabel = label;
}

LONG CVornMessaging::SavePreprogrammedDestinationAddresses(IUnknown* itemStream, CStream* stream)
{
    return CListOperations<Shortcuts>(*this, itemStream, stream).Save();
}

LONG CVornMessaging::SavePreprogrammedDestinationAddressesForMMSPostcards(IUnknown* itemStream, CStream* stream)
{
    return CListOperations<Postcards>(*this, itemStream, stream).Save();
}

LONG CVornMessaging::RestorePreprogrammedDestinationAddresses(IUnknown* itemStream, CStream* stream)
{
    return CListOperations<Shortcuts>(*this, itemStream, stream).Restore();
}

LONG CVornMessaging::RestorePreprogrammedDestinationAddressesForMMSPostcards(IUnknown* itemStream, CStream* stream)
{
    return CListOperations<Postcards>(*this, itemStream, stream).Restore();
}

LONG CVornMessaging::VornGetServerISIVersion(CStream* stream, BYTE* major, BYTE* minor)
{
    if (!stream || !major || !minor)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", "VornGetServerISIVersion", E_POINTER);
    return Guarded([&]() -> LONG {
        SrvMessaging::CCommIsiVersionGetReq request;
        SrvMessaging::CCommIsiVersionGetResp response;
        const HRESULT hr = stream->SendAndWait(request, response);
        if (hr == Error::ServiceNotIdentified) {
            *major = *minor = 0;  // a server older than the query
            return 0;
        }
        if (FAILED(hr)) {
            const LONG code =
                hr == Error::EntityNotReachable || hr == Error::ServiceNotAuthenticated ? VornStatus::General : VornStatus::TravFailed;
            return Refuse(code, "%s", "VornGetServerISIVersion; reading the ISI version failed");
        }
        *major = static_cast<BYTE>(response.GetIsiVersionZzz());
        *minor = static_cast<BYTE>(response.GetIsiVersionYyy());
        return 0;
    });
}

template <class Request, class Response>
LONG CVornMessaging::NewerExchange(CStream* stream, Request& request, Response& response, BYTE replyId, const char* failureText)
{
    if (!stream)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", failureText, E_POINTER);
    return Guarded([&]() -> LONG {
        const HRESULT hr = stream->SendAndWait(request, response);
        // A reply of another transaction has been decoded all the same; its message id tells
        // whether it answers this request.
        const bool answered = SUCCEEDED(hr) || (hr == Qel::Communication::StreamError::ReplyMismatch && [&] {
                                  const auto bytes = response.GetData();
                                  return bytes->size() > kMessageIdAt && (*bytes)[kMessageIdAt] == replyId;
                              }());
        LONG code = 0;
        if (!answered)
            code = hr == Qel::Communication::StreamError::ReplyMismatch ? VornStatus::General : VornStatus::TravFailed;
        else if (response.GetField1() != kNewerStatusOk)
            code = VornStatus::General;
        if (code != 0)
            return Refuse(code, "%s", failureText);
        return 0;
    });
}

LONG CVornMessaging::OlderExchange(CStream* stream, Qel::Communication::CMessageInterface& request,
                                   Qel::Communication::CMessageInterface& response)
{
    if (!stream)
        return E_POINTER;
    return Guarded([&]() -> LONG {
        ThrowIfFailed(stream->SendAndWait(request, response));
        return 0;
    });
}

LONG CVornMessaging::VornReadShortcuts(CStream* stream, SrvMessaging::CMessagingGetShortcutReq_000_000 request,
                                       SrvMessaging::CMessagingGetShortcutResp& response)
{
    return NewerExchange(stream, request, response, kGetShortcutRespId, "VornReadShortcuts; reading from the phone failed");
}

LONG CVornMessaging::VornReadShortcuts(CStream* stream, SrvMessaging::CMessagingGetShortcutReq_015_000 request,
                                       SrvMessaging::CMessagingGetShortcutResp& response)
{
    return NewerExchange(stream, request, response, kGetShortcutRespId, "VornReadShortcuts; reading from the phone failed");
}

LONG CVornMessaging::VornReadShortcuts(CStream* stream, Messaging::CReadSettingsReq request, Messaging::CReadSettingsResp& response)
{
    return OlderExchange(stream, request, response);
}

LONG CVornMessaging::VornWriteShortcuts(CStream* stream, SrvMessaging::CMessagingSetShortcutReq request,
                                        SrvMessaging::CMessagingSetShortcutResp& response)
{
    return NewerExchange(stream, request, response, kSetShortcutRespId, "VornWriteShortcuts; writing to the phone failed");
}

LONG CVornMessaging::VornWriteShortcuts(CStream* stream, Messaging::CWriteSettingsReq request, Messaging::CWriteSettingsResp& response)
{
    return OlderExchange(stream, request, response);
}
