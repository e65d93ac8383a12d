#include "items/radiochannels/radiochannels.h"

#include <cstdint>
#include <string>
#include <vector>

#include "comm/stream.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/codepage.h"
#include "serverapi/radio.h"

namespace items::radiochannels {

namespace {

using namespace Qel::ServerApi::Radio;

constexpr char16_t kRestoreMethod[] = u"CRadioChannels::RestoreDataItem";

constexpr DWORD kEmptySlot = 0xFF;
constexpr DWORD kStereo = 10;
constexpr DWORD kMono = 9;
constexpr DWORD kSavedField1 = 18;
// A save carries the channel's index and the index + 1 in 8 bits each, and the set that lists
// the channels their numbers, below the empty slot: 255 channels at most.
constexpr std::size_t kMaxChannels = 255;
// What a channel block's 8-bit length holds of a name, and a code block's count of a code.
constexpr std::size_t kMaxNameUnits = 120;
constexpr std::size_t kMaxCodeUnits = 255;

struct Channel {
    bool mono = false;
    std::int32_t frequency = 0;
    std::u16string name;
    std::u16string code;  // empty: none
};

// The channel numbers a backup reads, in order, each once, empty slots left out: the channels
// of every set but the last of several (of two sets, the first set's), of one set its own.
std::vector<DWORD> ChannelNumbers(const CSetReadResp& sets)
{
    const DWORD count = sets.GetSetInfoCount();
    const DWORD visited = count > 1 ? count - 1 : count;
    std::vector<bool> seen(256, false);
    std::vector<DWORD> numbers;
    for (DWORD s = 0; s < visited; ++s) {
        const CSetInfo& set = sets.GetSetInfo(s);
        for (DWORD c = 0; c < set.GetChannelsCount(); ++c) {
            const DWORD number = set.GetChannels(c) & 0xFF;
            if (number == kEmptySlot || seen[number])
                continue;
            seen[number] = true;
            numbers.push_back(number);
        }
    }
    return numbers;
}

// A child of a stored channel element; other children are passed over. False for a value
// that does not fit its field (a frequency of other than digits, a mode of neither word).
bool TakeField(std::u16string_view name, std::u16string_view value, Channel& channel)
{
    if (name == u"Name") {
        channel.name = value;
    } else if (name == u"Frequency") {
        LONGLONG frequency = 0;
        if (!ParseStoredInteger(value, 0, INT32_MAX, frequency))
            return false;
        channel.frequency = static_cast<std::int32_t>(frequency);
    } else if (name == u"MonoMode") {
        if (value != u"true" && value != u"false")
            return false;
        channel.mono = value == u"true";
    } else if (name == u"QuorvaID") {
        channel.code = value;
    }
    return true;
}

CStringA DecimalText(std::int32_t value) { return CStringA(std::to_string(value).c_str()); }

// The stored channel elements as records; every one checked against what the phone can take.
template <class Item>
HRESULT ReadChannels(Item& item, const CStoredDocument& stored, const CItemIdentity& identity, std::vector<Channel>& channels)
{
    CComPtr<IXMLDOMNodeList> nodes;
    if (HRESULT hr = stored.SelectNodes(CStringW(u"Channel"), nodes); FAILED(hr))
        return hr;
    LONG count = 0;
    if (HRESULT hr = nodes->get_length(&count); FAILED(hr))
        return stored.Steps().Report(DocumentError::NotRead, hr);
    if (static_cast<std::size_t>(count) > kMaxChannels)
        return ReportItemError(item, TooManyChannels, static_cast<DWORD>(count), static_cast<DWORD>(kMaxChannels));
    for (LONG k = 0; k < count; ++k) {
        CComPtr<IXMLDOMNode> element;
        if (HRESULT hr = nodes->get_item(k, &element); FAILED(hr) || !element)
            return stored.Steps().Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
        Channel channel;
        CComPtr<IXMLDOMNode> child;
        HRESULT hr = element->get_firstChild(&child);
        while (SUCCEEDED(hr) && child) {
            DOMNodeType type = NODE_INVALID;
            CComBSTR name, text;
            hr = child->get_nodeType(&type);
            if (SUCCEEDED(hr) && type == NODE_ELEMENT)
                hr = child->get_nodeName(&name);
            if (SUCCEEDED(hr) && type == NODE_ELEMENT)
                hr = child->get_text(&text);
            if (FAILED(hr))
                break;
            if (type == NODE_ELEMENT && !TakeField(name.view(), text.view(), channel))
                return ReportBadValue(item.GetLog(), identity,
                                      u"Channel " + platform::to_wide(std::to_string(k + 1)) + u" " + std::u16string(name.view()),
                                      text.view());
            CComPtr<IXMLDOMNode> next;
            hr = child->get_nextSibling(&next);
            child = next;
        }
        if (FAILED(hr))
            return stored.Steps().Report(DocumentError::NotRead, hr);
        if (channel.name.size() > kMaxNameUnits)
            return ReportItemError(item, NameTooLong, static_cast<DWORD>(k + 1), static_cast<DWORD>(kMaxNameUnits));
        if (channel.code.size() > kMaxCodeUnits)
            return ReportItemError(item, CodeTooLong, static_cast<DWORD>(k + 1), static_cast<DWORD>(kMaxCodeUnits));
        channels.push_back(std::move(channel));
    }
    return S_OK;
}

}  // namespace

}  // namespace items::radiochannels

using namespace items::radiochannels;

HRESULT CRadioChannels::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CRadioChannels::BackupDataItem", GetLog());

    CSetReadReq setRequest;
    CSetReadResp sets;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(setRequest, sets));

    CWholeDocument document(GetLog(), item, u"CRadioChannels::BackupDataItem");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    for (const DWORD number : ChannelNumbers(sets)) {
        CChannelReadReq request(number, 0);
        CChannelReadResp reply;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
        const CChannelInfo& info = reply.GetMandatorySubBlock();

        CComPtr<IXMLDOMElement> channel;
        HRESULT hr = document.AppendElement(CStringW(u"Channel"), nullptr, &channel);
        if (SUCCEEDED(hr))
            hr = document.AppendTextElement(CStringW(u"Name"), CStringW(info.GetName()), channel);
        if (SUCCEEDED(hr))
            hr = document.AppendTextElement(CStringW(u"Frequency"), DecimalText(static_cast<std::int32_t>(info.GetFrequency())), channel);
        if (SUCCEEDED(hr))
            hr = document.AppendTextElement(CStringW(u"MonoMode"), CStringA(info.GetAudioMode() == kStereo ? "false" : "true"), channel);
        if (SUCCEEDED(hr) && reply.GetQuorvaChannelInfoCount() > 0)
            hr = document.AppendTextElement(CStringW(u"QuorvaID"), CStringW(reply.GetQuorvaChannelInfo(0).GetQuorvaCode()), channel);
        if (FAILED(hr))
            return hr;
    }
    return document.Save(storage, streamName);
}

HRESULT CRadioChannels::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                        const CStringW& streamName, LONG)
{
    CScopeTracer trace("CRadioChannels::RestoreDataItem", GetLog());

    // The whole document is read and checked before the first channel is saved.
    CStoredDocument stored(item, kRestoreMethod);
    if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog(), {}, true); FAILED(hr))
        return hr;
    std::vector<Channel> channels;
    if (HRESULT hr = ReadChannels(*this, stored, item, channels); FAILED(hr))
        return hr;

    COkResp ok;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const Channel& channel = channels[k];
        CChannelInfo info;
        info.SetField1(kSavedField1);
        info.SetAudioMode(channel.mono ? kMono : kStereo);
        info.SetField3(0);
        info.SetChannelIndex(static_cast<DWORD>(k));
        info.SetField5(static_cast<DWORD>(k + 1));
        info.SetFrequency(static_cast<DWORD>(channel.frequency));
        info.SetName(channel.name);
        CChannelSave2Req save;
        save.SetField1(0);
        save.SetField2(0);
        save.AddChannelInfo(info);
        if (!channel.code.empty()) {
            CQuorvaChannelInfo code;
            code.SetQuorvaCode(channel.code);
            save.AddQuorvaChannelInfo(code);
        }
        ThrowIfFailed(GetDefaultStream()->SendAndWait(save, ok));
    }
    if (channels.empty())
        return S_OK;

    // The one set that lists the restored channels by their new indexes.
    CSetInfo set;
    set.SetField1(0);
    set.SetField2(u"set");
    for (std::size_t k = 0; k < channels.size(); ++k)
        set.AddChannels(static_cast<DWORD>(k));
    CSetUploadReq upload;
    upload.AddSetInfo(set);
    ThrowIfFailed(GetDefaultStream()->SendAndWait(upload, ok));
    return S_OK;
}
