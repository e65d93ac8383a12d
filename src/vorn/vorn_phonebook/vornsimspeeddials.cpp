#include "vorn/vorn_phonebook/vornsimspeeddials.h"

#include <array>
#include <string>

#include "document/settingsdocument.h"
#include "platform/bstr.h"
#include "vorn/vorn_phonebook/phonebookxml.h"
#include "platform/comptr.h"

namespace {

constexpr BYTE kSpeedDialKind = 0x02;
constexpr BYTE kSpeedDialBlock = 0x1A;
constexpr BYTE kNumberBlock = 0x0B;
constexpr BYTE kSpeedDialValue = 2;
constexpr BYTE kMemoryEmpty = 0x30;  // the server's status of an empty memory
constexpr BYTE kNoKey = 0xFF;
constexpr WORD kNoValue = 0xFFFF;
constexpr WORD kLastKeyLocation = 0xFE;  // the key is the location's low byte
constexpr WORD kLargestReferenceId = 0xFF;  // one byte of it travels
constexpr WORD kEntryLength = 32;
// Reply data offsets.
constexpr std::size_t kLocation = 10;
constexpr std::size_t kFieldCount = 19;
constexpr std::size_t kFieldType = 20;
constexpr std::size_t kValue = 25;
constexpr std::size_t kSimLocation = 26;
constexpr std::size_t kMemory = 32;
constexpr std::size_t kReferenceId = 34;

constexpr char16_t kDeclaration[] = u"version='1.0' encoding='UTF-8'";
constexpr char16_t kItemName[] = u"SimSpeedDials";
constexpr char16_t kItemVersion[] = u"1.0";
constexpr char16_t kRecordElement[] = u"SpeedDial";
constexpr const char16_t* kChildren[] = {u"SpeedKey", u"SimLocation", u"ReferenceID"};
constexpr char16_t kMemoryChild[] = u"Memory";

// A decimal number of at most `largest`, blanks around it allowed; none for any other text.
std::optional<DWORD> DecimalValue(std::u16string_view text, DWORD largest)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    unsigned long long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    if (value > largest)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

HRESULT AppendTextChild(IXMLDOMDocument* document, IXMLDOMElement* parent, const char16_t* name, DWORD value)
{
    CComPtr<IXMLDOMElement> element;
    if (HRESULT hr = document->createElement(CComBSTR(name), &element); FAILED(hr) || !element)
        return FAILED(hr) ? hr : E_POINTER;
    const std::string digits = std::to_string(value);
    if (HRESULT hr = element->put_text(CComBSTR(std::u16string(digits.begin(), digits.end()))); FAILED(hr))
        return hr;
    CComPtr<IXMLDOMNode> appended;
    return parent->appendChild(element, &appended);
}

}  // namespace

CVornSimSpeedDials::CVornSimSpeedDials(IDLogInterface* log) : CMsgBase(log), CMsgPhonebook(log) {}

LONG CVornSimSpeedDials::Failed(const char* piece, LONG code)
{
    AppendError("CVornSimSpeedDials::%s;VORN=0x%lx", piece, code);
    return code;
}

LONG CVornSimSpeedDials::VornSimSpeedDialsBackupToXml(IXMLDOMDocument* document)
{
    if (!document)
        return E_INVALIDARG;
    const CComPtr<IXMLDOMDocument> held(document);
    if (const LONG result = VornSimSpeedDialKeysRead(); result != 0)
        return result;
    return WriteSpeedDialsXml(document);
}

LONG CVornSimSpeedDials::VornSimSpeedDialsRestoreFromXml(IXMLDOMDocument* document)
{
    if (!document)
        return E_INVALIDARG;
    const CComPtr<IXMLDOMDocument> held(document);
    if (const LONG result = ReadSpeedDialsXml(document); result != 0)
        return result;
    return VornSimSpeedDialKeysWrite();
}

LONG CVornSimSpeedDials::VornSimSpeedDialKeysRead()
{
    m_table.clear();
    WORD location = 0;
    WORD previous = 0;
    for (;;) {
        BYTE value = 0, memory = 0, status = 0;
        WORD simLocation = 0, referenceId = 0;
        if (InternalSpeedDialKeyRead(&location, &value, &memory, &simLocation, &referenceId, &status) != 0) {
            if (status == kMemoryEmpty) {
                Clear();
                return 0;
            }
            if (status != 0) {
                AppendError("CVornSimSpeedDials::VornSimSpeedDialKeysRead; InternalSpeedDialKeyRead failed");
                return VornStatus::General;
            }
            AppendError("CVornSimSpeedDials::VornSimSpeedDialKeysRead; InternalSpeedDialKeyRead");
            return VornStatus::TravFailed;
        }
        // The phone comes round to the first key after the last.
        if (location <= previous)
            return 0;
        if (memory == kContactsMemory || memory == kSimMemory) {
            if (location > kLastKeyLocation)
                return Refuse(VornStatus::NoValidAnswer,
                              "CVornSimSpeedDials::VornSimSpeedDialKeysRead: the speed-dial location %d is no key",
                              static_cast<int>(location));
            m_table.push_back({static_cast<BYTE>(location), simLocation, referenceId, memory});
        }
        previous = location;
    }
}

LONG CVornSimSpeedDials::InternalSpeedDialKeyRead(WORD* location, BYTE* value, BYTE* memory, WORD* simLocation,
                                                  WORD* referenceId, BYTE* status)
{
    if (!location || !value || !memory || !simLocation || !referenceId || !status)
        return Refuse(TravStatus::InvalidKeyValue, "CVornSimSpeedDials::InternalSpeedDialKeyRead: NULL parameter(s)");
    *status = 0;
    const bool first = *location == 0;
    if (MsgPhonebookReadEntry(first ? 2 : 4, 1, 0, 1, kSpeedDialKind, kSpeedDialMemory, 0, first ? 0xFFFF : *location,
                              status) != 0) {
        AppendError("CVornSimSpeedDials::InternalSpeedDialKeyRead: MsgPhonebookReadEntry failed");
        return VornStatus::TravFailed;
    }
    // The sub-block may end short of its length: it is read as far as the reader's bytes.
    const CTravReader reply(*m_pResponseTravMsg);
    const auto at = reply.U16(kLocation);
    const auto read = reply.U8(kValue);
    const auto sim = reply.U16(kSimLocation);
    const auto pointed = reply.U8(kMemory);
    const auto reference = reply.U8(kReferenceId);
    if (reply.U8(kFieldCount) != 1 || reply.U8(kFieldType) != kSpeedDialBlock || !at || !read || !sim || !pointed ||
        !reference)
        return Refuse(VornStatus::NoValidAnswer,
                      "CVornSimSpeedDials::InternalSpeedDialKeyRead: MsgPhonebookReadEntry: Unexpected response from server.");
    *location = *at;
    *value = *read;
    *simLocation = *sim;
    *memory = *pointed;
    *referenceId = *reference;
    return 0;
}

LONG CVornSimSpeedDials::VornSimSpeedDialKeysWrite()
{
    for (const SimSpeedDialRecord& record : m_table) {
        BYTE status = 0;
        if (InternalSpeedDialKeyWrite(record.speedKey, kSpeedDialValue, record.memory, record.simLocation,
                                      record.referenceId, &status) != 0) {
            AppendError("CVornSimSpeedDials::VornSimSpeedDialKeysWrite: InternalSpeedDialKeyWrite failed");
            return VornStatus::TravFailed;
        }
    }
    return 0;
}

LONG CVornSimSpeedDials::InternalSpeedDialKeyWrite(BYTE speedKey, BYTE value, BYTE memory, WORD simLocation,
                                                   WORD referenceId, BYTE* status)
{
    if (!status)
        return Refuse(TravStatus::InvalidKeyValue, "CVornSimSpeedDials::InternalSpeedDialKeyWrite: NULL parameter(s)");
    std::array<BYTE, kEntryLength> entry{};
    CTravWriter(entry)
        .U8(0x01).U8(0x00).U16(0x10).U8(kSpeedDialKind).U8(kSpeedDialMemory).U16(speedKey).Zeros(7).U8(1)
        .U8(kSpeedDialBlock).U8(0).U16(0x10).U8(0x80).U8(value).U16(simLocation).Zeros(4).U8(memory).U8(kNumberBlock)
        .U8(referenceId & 0xFF).U8(0);
    if (MsgPhonebookWriteEntry(1, entry.data(), kEntryLength, status) != 0) {
        AppendError("CVornSimSpeedDials::InternalSpeedDialKeyWrite: CMsgPhonebook::MsgPhonebookWriteEntry failed");
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornSimSpeedDials::WriteSpeedDialsXml(IXMLDOMDocument* document)
{
    if (!document)
        return E_INVALIDARG;
    SettingsFrame frame;
    HRESULT hr = AddSettingsFrame(document, kDeclaration, CItemIdentity{CStringW(kItemName), CStringW(kItemVersion)}, frame);
    for (auto record = m_table.begin(); SUCCEEDED(hr) && record != m_table.end(); ++record) {
        CComPtr<IXMLDOMElement> speedDial;
        CComPtr<IXMLDOMNode> appended;
        hr = document->createElement(CComBSTR(u"SpeedDial"), &speedDial);
        if (SUCCEEDED(hr))
            hr = speedDial ? frame.item->appendChild(speedDial, &appended) : E_POINTER;
        const DWORD values[] = {record->speedKey, record->simLocation, record->referenceId, record->memory};
        const char16_t* const names[] = {kChildren[0], kChildren[1], kChildren[2], kMemoryChild};
        for (std::size_t i = 0; SUCCEEDED(hr) && i < std::size(values); ++i)
            hr = AppendTextChild(document, speedDial, names[i], values[i]);
    }
    if (FAILED(hr))
        return Failed("WriteSpeedDialsXml", VornStatus::XmlWriteException);
    return 0;
}

LONG CVornSimSpeedDials::ReadSpeedDialsXml(IXMLDOMDocument* document)
{
    if (!document)
        return E_INVALIDARG;
    const auto unread = [&](const char* reason) {
        AppendError("CVornSimSpeedDials::ReadSpeedDialsXml: %s;VORN=0x%lx", reason, VornStatus::XmlNotRead);
        return VornStatus::XmlNotRead;
    };
    CComPtr<IXMLDOMNode> own;
    const HRESULT found = FindItemElement(document, kItemName, kItemVersion, false, own);
    if (FAILED(found))
        return unread("the document element cannot be read");
    if (found == S_FALSE)
        return unread("the document holds no SettingsData/SimSpeedDials element of Version 1.0");
    CComPtr<IXMLDOMNodeList> nodes;
    LONG length = 0;
    if (FAILED(own->selectNodes(CComBSTR(kRecordElement), &nodes)) || !nodes || FAILED(nodes->get_length(&length)))
        return unread("the speed dials cannot be selected");

    // The whole document is read before the table changes.
    std::vector<SimSpeedDialRecord> read;
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> node;
        if (FAILED(nodes->get_item(i, &node)) || !node)
            return unread("a speed dial cannot be read");
        std::array<DWORD, 3> values{};
        const DWORD largest[] = {0xFF, 0xFFFF, 0xFFFF};
        for (std::size_t child = 0; child < values.size(); ++child) {
            std::optional<std::u16string> text;
            if (FAILED(ChildText(node, kChildren[child], text)) || !text)
                return unread("a speed dial lacks its SpeedKey, SimLocation or ReferenceID");
            const auto value = DecimalValue(*text, largest[child]);
            if (!value)
                return unread("a SpeedKey, SimLocation or ReferenceID is no number within its range");
            values[child] = *value;
        }
        // All ones stand for a key that is not set.
        if (values[0] == kNoKey || values[1] == kNoValue || values[2] == kNoValue)
            continue;
        if (values[2] > kLargestReferenceId)
            return unread("a ReferenceID is above 255");
        std::optional<std::u16string> memoryText;
        if (FAILED(ChildText(node, kMemoryChild, memoryText)))
            return unread("a speed dial cannot be read");
        BYTE memory = values[2] == kSimReferenceId ? kSimMemory : kContactsMemory;
        if (memoryText) {
            const auto value = DecimalValue(*memoryText, 0xFF);
            if (value != kContactsMemory && value != kSimMemory)
                return unread("a Memory is neither 5 nor 6");
            memory = static_cast<BYTE>(*value);
        }
        if (read.size() >= kMaxRecords)
            return unread("more speed dials than keys");
        read.push_back({static_cast<BYTE>(values[0]), static_cast<WORD>(values[1]), static_cast<WORD>(values[2]), memory});
    }
    m_table = std::move(read);
    return 0;
}
