// The push-to-talk groups of memory 0x18 and their document:
//
//     <?xml version="1.0" standalone="yes"?>
//     <SettingsData><ItemName Version="1.0">
//       <Group><GroupName>..</GroupName><SIPAddress>..</SIPAddress><NickInGroup>..</NickInGroup>
//              <Flags>-1</Flags><Status>1</Status><GroupGraphic>0043003A..</GroupGraphic></Group> ...
//     </ItemName></SettingsData>
//
// Flags and Status are signed decimal numbers; GroupGraphic is the graphic's phone path, each
// UCS-2 character as four upper-case hexadecimal digits, high byte first, and empty for a
// group without graphic. Within a "Group" the first child of each name is taken.
//
// The restore takes the "Group" elements of the item's own element only (SettingsData/<item>
// with its Version): another document would empty the phone's groups.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "vorn/vorn_phonebook/phonebookxml.h"
#include "platform/clock.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr char16_t kDeclaration[] = u"version='1.0' standalone='yes'";
constexpr char16_t kGroupElement[] = u"Group";
constexpr const char16_t* kChildren[] = {u"GroupName", u"SIPAddress", u"NickInGroup", u"Flags", u"Status", u"GroupGraphic"};
enum Child { kName, kSip, kNickname, kFlags, kStatus, kGraphic, kChildCount };

constexpr std::size_t kGroupTextCharacters = 256;  // the read buffers, the terminator included
constexpr std::size_t kHexDigitsPerCharacter = 4;
// The File2 statuses of a file the server does not know: "Fail", "No such a file or directory".
constexpr BYTE kFile2Failed = 0x01;
constexpr BYTE kFile2NoSuchFile = 0x06;

// One group as the document carries it, texts decoded.
struct StoredGroup {
    std::array<std::u16string, kChildCount> texts;
    std::u16string graphicPath;  // empty: no graphic
    DWORD flags = 0;
    DWORD status = 0;
    DWORD graphicId = 0;
};

std::u16string Widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string SignedDecimal(DWORD value) { return Widened(std::to_string(static_cast<LONG>(value))); }

std::u16string HexPath(std::u16string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::u16string hex;
    hex.reserve(path.size() * kHexDigitsPerCharacter);
    for (const char16_t c : path)
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += static_cast<char16_t>(kDigits[(c >> shift) & 0xF]);
    return hex;
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The path of a "GroupGraphic" text: each full group of four digits one character, digits
// after the last full group ignored. None for a text that is not hexadecimal, a character 0,
// or a path longer than the phone's paths.
std::optional<std::u16string> PathOfHex(std::u16string_view hex)
{
    std::u16string path;
    for (std::size_t at = 0; at + kHexDigitsPerCharacter <= hex.size(); at += kHexDigitsPerCharacter) {
        char group[kHexDigitsPerCharacter + 1] = {};
        for (std::size_t i = 0; i < kHexDigitsPerCharacter; ++i) {
            if (!IsHexDigit(hex[at + i]))
                return std::nullopt;
            group[i] = static_cast<char>(hex[at + i]);
        }
        const auto c = static_cast<char16_t>(HexTextToNumber(group));
        if (c == 0)
            return std::nullopt;
        path += c;
    }
    for (std::size_t at = hex.size() - hex.size() % kHexDigitsPerCharacter; at < hex.size(); ++at)
        if (!IsHexDigit(hex[at]))
            return std::nullopt;
    if (path.size() > CVornPhoneBook::kMaxGraphicPathCharacters)
        return std::nullopt;
    return path;
}

// A decimal number with leading blanks and a sign, as strtol reads it; 0 without digits. A
// value beyond 32 bits keeps its low 32 bits.
DWORD DecimalOf(const std::u16string& text)
{
    std::string narrow;
    for (const char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return static_cast<DWORD>(std::strtoll(narrow.c_str(), nullptr, 10));
}

HRESULT AppendChild(IXMLDOMDocument* document, IXMLDOMElement* parent, const char16_t* name, std::u16string_view text,
                    IXMLDOMElement** made = nullptr)
{
    CComPtr<IXMLDOMElement> element;
    if (HRESULT hr = document->createElement(CComBSTR(name), &element); FAILED(hr) || !element)
        return FAILED(hr) ? hr : E_POINTER;
    if (!text.empty())
        if (HRESULT hr = element->put_text(CComBSTR(text)); FAILED(hr))
            return hr;
    if (HRESULT hr = parent->appendChild(element, nullptr); FAILED(hr))
        return hr;
    if (made)
        *made = element.Detach();
    return S_OK;
}

HRESULT AppendGroup(IXMLDOMDocument* document, IXMLDOMElement* item, const std::array<std::u16string, kChildCount>& texts)
{
    CComPtr<IXMLDOMElement> group;
    if (HRESULT hr = AppendChild(document, item, kGroupElement, {}, &group); FAILED(hr))
        return hr;
    for (int child = 0; child < kChildCount; ++child)
        if (HRESULT hr = AppendChild(document, group, kChildren[child], texts[child]); FAILED(hr))
            return hr;
    return S_OK;
}

// The names of the document's children are ASCII.
std::string Ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// 0x80041029: the document cannot be saved into the stream.
constexpr LONG kNotSaved = VornStatus::LabelNotFound;

// The phone path of the graphic `id` (0: none) into `path`; a path the document cannot
// carry is refused.
LONG GraphicPath(CVornPhoneBook& book, CVornMinFile2& file2, DWORD id, std::u16string& path)
{
    path.clear();
    if (id == 0)
        return 0;
    std::unique_ptr<WCHAR16[]> found;
    if (CVornMinFile2::IsFile2ItemId(id)) {
        file2.Clear();
        if (file2.VornFile2GetPathFromItemId(id, found) != 0) {
            book.AppendError("%s", file2.GetErrorText());
            found.reset();
        }
    } else if (book.VornGetPathFromItemId(id, found) != 0) {
        found.reset();
    }
    if (!found) {
        book.AppendError("CVornPhoneBook::VornSaveAllpoCDatafromPhone; VORN = %0x", VornStatus::FileError);
        return VornStatus::FileError;
    }
    path = found.get();
    if (path.size() > CVornPhoneBook::kMaxGraphicPathCharacters) {
        book.AppendError("CVornPhoneBook::VornSaveAllpoCDatafromPhone (graphic 0x%lx: its path of %u characters is longer "
                         "than 255); VORN = %0x",
                         static_cast<unsigned long>(id), static_cast<unsigned>(path.size()), VornStatus::FileError);
        return VornStatus::FileError;
    }
    return 0;
}

// Whether a File2 status of the id request says that the server does not know the file:
// such a file is then asked of FMAN.
bool UnknownToFile2(BYTE status) { return status == kFile2Failed || status == kFile2NoSuchFile; }

// The phone's id of the graphic at `path` into `id`: the File2 id of a File2 path, asked twice
// with a pause between, else the FMAN id in the phonebook's folder. Only a path File2 does not
// take, or a file its server says it does not know, is asked of FMAN: a failed exchange or
// another refusal would give the group another id than the one it had. A graphic the phone
// does not have fails the restore, naming the path: a group is never written without the
// graphic it had.
LONG GraphicId(CVornPhoneBook& book, CVornMinFile2& file2, const std::u16string& path, DWORD& id)
{
    id = 0;
    file2.Clear();
    BYTE isFile2 = 0;
    file2.IsFile2Path(path.c_str(), &isFile2);
    BYTE status = FILE2_OK;
    const LONG asked = isFile2 ? file2.MsgMinFile2GetItemIdFromPath(path.c_str(), &id, &status) : E_INVALIDARG;
    if (asked == 0) {
        Sleep(CVornPhoneBook::kFile2IdPauseMs);
        status = FILE2_OK;
        if (file2.MsgMinFile2GetItemIdFromPath(path.c_str(), &id, &status) == 0 && status == FILE2_OK)
            return 0;
        book.AppendError("%s", file2.GetErrorText());
    } else if (isFile2 && !UnknownToFile2(status)) {
        book.AppendError("%s", file2.GetErrorText());
    } else if (book.VornGetItemIdFromPath(CVornMinimalFileManager::kPhonebookFolder, path.c_str(), &id) == 0) {
        return 0;
    }
    id = 0;
    book.AppendError("CVornPhoneBook::VornSaveAllpoCDatafromPhone (the group graphic '%s' cannot be found on the phone); "
                     "VORN = %0x",
                     platform::wide_to_utf8(path).c_str(), VornStatus::FileError);
    return VornStatus::FileError;
}

// Refuses the document: nothing on the phone has changed.
LONG Refused(CVornPhoneBook& book, const char* why, long group, const char* what = "")
{
    book.AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (Group %ld: %s%s);VORN=%0x", group, what, why,
                     VornStatus::XmlNotRead);
    return VornStatus::XmlNotRead;
}

// One "Group" element, read whole and converted.
LONG ReadGroup(CVornPhoneBook& book, IXMLDOMNode* element, long number, StoredGroup& group)
{
    for (int child = 0; child < kChildCount; ++child) {
        std::optional<std::u16string> text;
        if (FAILED(ChildText(element, kChildren[child], text)))
            return VornStatus::XmlNotLoaded;
        if (!text)
            return Refused(book, " is missing", number, Ascii(kChildren[child]).c_str());
        group.texts[child] = std::move(*text);
    }
    for (const int child : {kName, kSip, kNickname})
        if (group.texts[child].size() > CMsgPhoneBook::kMaxGroupTextCharacters)
            return Refused(book, " is longer than 126 characters", number, Ascii(kChildren[child]).c_str());
    const std::optional<std::u16string> path = PathOfHex(group.texts[kGraphic]);
    if (!path)
        return Refused(book, "GroupGraphic is no path of 1 to 255 characters in hexadecimal digits", number);
    group.graphicPath = *path;
    group.flags = DecimalOf(group.texts[kFlags]);
    group.status = DecimalOf(group.texts[kStatus]);
    return 0;
}

// Every "Group" of the item's own element of the document in `stream`, in document order.
LONG ReadGroupsDocument(CVornPhoneBook& book, IStream* stream, const char16_t* itemName, const char16_t* version,
                        std::vector<StoredGroup>& groups)
{
    CComPtr<IXMLDOMDocument2> document;
    if (FAILED(CreateDomDocument(document)) || !document)
        return VornStatus::XmlDocumentNotCreated;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded)) || loaded != VARIANT_TRUE) {
        book.AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (the stream holds no XML document);VORN=%0x", E_FAIL);
        return E_FAIL;
    }
    CComPtr<IXMLDOMNode> own;
    const HRESULT found = FindItemElement(document, itemName, version, false, own);
    if (found == S_FALSE) {
        book.AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (the document holds no SettingsData/%s element of "
                         "Version %s: it is no push-to-talk groups document);VORN=%0x",
                         platform::wide_to_utf8(itemName).c_str(), platform::wide_to_utf8(version).c_str(),
                         VornStatus::XmlNotRead);
        return VornStatus::XmlNotRead;
    }
    CComPtr<IXMLDOMNodeList> elements;
    LONG length = 0;
    if (FAILED(found) || FAILED(own->selectNodes(CComBSTR(kGroupElement), &elements)) || !elements ||
        FAILED(elements->get_length(&length)) || length < 0) {
        book.AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (the Group elements cannot be read);VORN=%0x",
                         VornStatus::XmlNotLoaded);
        return VornStatus::XmlNotLoaded;
    }
    groups.resize(static_cast<std::size_t>(length));
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> element;
        if (FAILED(elements->get_item(i, &element)) || !element)
            return VornStatus::XmlNotLoaded;
        if (const LONG result = ReadGroup(book, element, i + 1, groups[i]); result != 0)
            return result;
    }
    return 0;
}

}  // namespace

LONG CVornPhoneBook::VornSaveAllpoCDatafromPhone(IStream* stream, const char16_t* itemName, const char16_t* version)
{
    if (!stream || !itemName || !version)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatafromPhone(Null Parameter);VORN=%0x", E_POINTER);
    WORD count = 0;
    if (MsgPhoneBookMemoryStatus(kPushToTalkMemory, &count) != 0)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatafromPhone ;VORN=%0x", VornStatus::TravFailed);
    if (count == 0)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatafromPhone (Phonebook server memory problem); VORN = %0x",
                        VornStatus::TravFailed);
    try {
        CComPtr<IXMLDOMDocument2> document;
        if (FAILED(CreateDomDocument(document)) || !document)
            return VornStatus::XmlDocumentNotCreated;
        SettingsFrame frame;
        if (FAILED(AddSettingsFrame(document, kDeclaration, CItemIdentity{CStringW(itemName), CStringW(version)}, frame)))
            return VornStatus::XmlWriteException;

        // Every location may hold a group: the reading ends on the phone's "no more", or when
        // the locations come round to the first again.
        WORD location = kAllLocations;
        WORD previous = 0;
        for (DWORD c = 1; c <= count; ++c) {
            Sleep(kGroupPauseMs);
            std::array<char16_t, kGroupTextCharacters> name{}, sip{}, nickname{};
            DWORD flags = 0, status = 0, graphicId = 0;
            BYTE server = 0;
            if (MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &status, &graphicId, &location,
                                        c == 1 ? 1 : 0, &server) != 0)
                return Appended("CVornPhoneBook::VornSaveAllpoCDatafromPhone ;VORN=%0x", TravStatus::NoMessage);
            if (server == kMemoryEmpty || server == kLocationEmpty || server == kInvalidLocation ||
                location == kAllLocations || (c > 1 && location <= previous))
                break;
            previous = location;

            std::array<std::u16string, kChildCount> texts;
            if (const LONG result = GraphicPath(*this, m_file2, graphicId, texts[kGraphic]); result != 0)
                return result;
            texts[kGraphic] = HexPath(texts[kGraphic]);
            texts[kName] = name.data();
            texts[kSip] = sip.data();
            texts[kNickname] = nickname.data();
            texts[kFlags] = SignedDecimal(flags);
            texts[kStatus] = SignedDecimal(status);
            if (FAILED(AppendGroup(document, frame.item, texts)))
                return VornStatus::XmlWriteException;
        }
        if (FAILED(document->save(CComVariant(static_cast<IUnknown*>(stream)))))
            return kNotSaved;
    } catch (const std::bad_alloc&) {
        return VornStatus::XmlWriteException;
    }
    return 0;
}

LONG CVornPhoneBook::VornSaveAllpoCDatatoPhone(IStream* stream)
{
    return VornSaveAllpoCDatatoPhone(stream, kPushToTalkGroupsItem, u"1.0");
}

LONG CVornPhoneBook::VornSaveAllpoCDatatoPhone(IStream* stream, const char16_t* itemName, const char16_t* version)
{
    if (!stream || !itemName || !version)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone(Null Parameter);VORN=%0x", E_POINTER);
    std::vector<StoredGroup> groups;
    try {
        if (const LONG result = ReadGroupsDocument(*this, stream, itemName, version, groups); result != 0)
            return result;
    } catch (const std::bad_alloc&) {
        return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone;VORN=%0x", VornStatus::OutOfMemory);
    }
    WORD count = 0;
    if (MsgPhoneBookMemoryStatus(kPushToTalkMemory, &count) != 0)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone ;VORN=%0x", VornStatus::TravFailed);
    if (count == 0)
        return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone (Phonebook server memory problem) ;VORN=%0x",
                        VornStatus::TravFailed);
    if (groups.size() > count) {
        AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (%u groups, the phone holds %u);VORN=%0x",
                    static_cast<unsigned>(groups.size()), static_cast<unsigned>(count), VornStatus::XmlNotRead);
        return VornStatus::XmlNotRead;
    }
    for (StoredGroup& group : groups)
        if (!group.graphicPath.empty())
            if (const LONG result = GraphicId(*this, m_file2, group.graphicPath, group.graphicId); result != 0)
                return result;

    BYTE server = 0;
    if (MsgPhoneBookDeleteEntry(kDeleteOperation, kAllLocations, kPushToTalkMemory, 0, &server) != 0) {
        if (server != kMemoryEmpty)
            return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone(Poc Data delete from Phone Failed); VORN = %0x",
                            VornStatus::TravFailed);
        SetError("");  // an empty memory is no failure
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const StoredGroup& group = groups[i];
        WORD location = static_cast<WORD>(i + 1);
        Sleep(kGroupPauseMs);
        if (const LONG result = MsgSavepoCDatatoPhone(group.texts[kName].c_str(), u"", u"", group.texts[kSip].c_str(),
                                                      group.texts[kNickname].c_str(), group.flags, group.status,
                                                      group.graphicId, &location, i == 0 ? 1 : 0, &server);
            result != 0)
            return Appended("CVornPhoneBook::VornSaveAllpoCDatatoPhone (Couldn't save data to phone);VORN=%0x", result);
        if (server != 0) {
            AppendError("CVornPhoneBook::VornSaveAllpoCDatatoPhone (Server return errror);Server Status=%0x, VORN=%0x",
                        static_cast<unsigned>(server), VornStatus::General);
            return VornStatus::General;
        }
    }
    return 0;
}
