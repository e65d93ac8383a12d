// The contact files: a phone file carried in the contacts document as Base64 text, and that
// text stored back as the phone file.
#include <climits>
#include <exception>

#include "base/log.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/base64.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr LONG kFileNotRead = hr(0x8004102B);
constexpr LONG kElementNotMade = hr(0x80041029);
constexpr LONG kFileNotStored = hr(0x8004102C);
constexpr std::size_t kBase64LineLength = 200;

// The host's answers to a store that still leave the file on the phone.
bool IsStored(HRESULT result)
{
    return SUCCEEDED(result) || result == PHONE_FS_E_REPLACED || result == PHONE_FS_E_EXISTS ||
           result == PHONE_FS_E_READ_ONLY;
}

std::optional<std::vector<BYTE>> ReadPhoneFile(IPhoneFileSystem* fileSystem, std::u16string_view path)
{
    CComPtr<IPhoneFileData> data;
    LONG size = 0;
    if (!fileSystem || FAILED(fileSystem->ReadFile(CComBSTR(path), &data)) || !data || FAILED(data->GetSize(&size)) ||
        size < 0)
        return std::nullopt;
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    LONG count = size;
    if (size > 0 && (FAILED(data->GetContents(bytes.data(), &count)) || count != size))
        return std::nullopt;
    return bytes;
}

}  // namespace

LONG CVornPhoneBook::SaveFileDataToXML(const char16_t* valueName, std::u16string_view path, IXMLDOMNode* parent)
{
    const CScopeTracer trace("CVornPhoneBook::SaveFileDataToXML", m_log);
    try {
        const std::optional<std::vector<BYTE>> bytes = ReadPhoneFile(m_fileSystem, path);
        if (!bytes)
            return kFileNotRead;
        CComPtr<IXMLDOMDocument> document;
        CComPtr<IXMLDOMElement> element;
        if (!parent || !valueName || FAILED(parent->get_ownerDocument(&document)) || !document ||
            FAILED(document->createElement(CComBSTR(valueName), &element)) || !element)
            return kElementNotMade;
        const std::string text = Base64Encode(*bytes, kBase64LineLength);
        CComPtr<IXMLDOMNode> appended;
        if ((!text.empty() && FAILED(element->put_text(CComBSTR(std::u16string(text.begin(), text.end()))))) ||
            FAILED(parent->appendChild(element, &appended)))
            return kElementNotMade;
        return 0;
    } catch (LONG code) {
        return code;
    } catch (...) {
        return kFileNotRead;
    }
}

LONG CVornPhoneBook::ReadContactFileValue(const char16_t* valueName, IXMLDOMNode* fileElement, std::vector<BYTE>& bytes)
{
    if (!fileElement || !valueName)
        return kNoContactFileValue;
    // A selection or a text that fails is no missing value: the file would be lost.
    CComPtr<IXMLDOMNode> value;
    if (FAILED(fileElement->selectSingleNode(CComBSTR(valueName), &value)))
        return kContactFileValueNotRead;
    if (!value)
        return kNoContactFileValue;
    CComBSTR text;
    if (FAILED(value->get_text(&text)))
        return kContactFileValueNotRead;
    std::optional<std::vector<BYTE>> decoded = Base64Decode(platform::to_narrow(text.view()));
    if (!decoded || decoded->size() > static_cast<std::size_t>(LONG_MAX))
        return kDamagedContactFile;
    bytes = std::move(*decoded);
    return 0;
}

LONG CVornPhoneBook::StoreContactFile(std::u16string_view path, std::span<const BYTE> bytes, DWORD* checksum)
{
    const auto failed = [this](int piece) {
        AppendError("CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED %d", piece);
        return kFileNotStored;
    };
    try {
        CComPtr<IPhoneFileData> data;
        if (!m_fileSystem || FAILED(m_fileSystem->CreateFileData(&data)) || !data)
            return failed(1);
        if (FAILED(data->SetContents(bytes.data(), static_cast<LONG>(bytes.size()))))
            return failed(3);
        if (!IsStored(m_fileSystem->WriteFile(CComBSTR(path), data)))
            return failed(4);
        LONG sum = 0;
        if (FAILED(m_fileSystem->GetChecksum(CComBSTR(path), &sum)))
            return failed(5);
        if (checksum)
            *checksum = static_cast<DWORD>(sum);
        return 0;
    } catch (...) {
        return failed(6);
    }
}

std::optional<std::string> CVornPhoneBook::RefusedContactFileTarget(std::u16string_view path)
{
    if (!m_fileSystem)
        return "there is no file system to write it to";
    CComPtr<IPhoneFileEntryCollection> entries;
    const HRESULT listed = m_fileSystem->ListEntries(CComBSTR(path), &entries);
    LONG count = 0;
    if (listed == PHONE_FS_E_NOT_FOUND || listed == PHONE_FS_E_NO_FOLDER)
        return std::nullopt;  // a new file
    if (FAILED(listed) || !entries || FAILED(entries->GetCount(&count)))
        return "the phone does not say what stands at that path";
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IPhoneFileEntry> entry;
        LONG directory = 0, readOnly = 0, hidden = 0, system = 0;
        if (FAILED(entries->GetItem(i, &entry)) || !entry || FAILED(entry->GetDirectory(&directory)) ||
            FAILED(entry->GetReadonly(&readOnly)) || FAILED(entry->GetHidden(&hidden)) || FAILED(entry->GetSystem(&system)))
            return "the phone does not say what stands at that path";
        if (directory == PHONE_FLAG_TRUE)
            return "a folder stands at that path";
        if (readOnly == PHONE_FLAG_TRUE)
            return "the phone's file there is read-only";
        if (hidden == PHONE_FLAG_TRUE || system == PHONE_FLAG_TRUE)
            return "the phone's file there is hidden or a system file";
    }
    return std::nullopt;
}

LONG CVornPhoneBook::LoadFileElementDataToTerminal(const char16_t* valueName, std::u16string_view path,
                                                   IXMLDOMNode* fileElement, DWORD* checksum)
{
    const CScopeTracer trace("CVornPhoneBook::LoadFileElementDataToTerminal", m_log);
    if (!m_fileSystem) {
        AppendError("CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED %d", 1);
        return kFileNotStored;
    }
    std::vector<BYTE> bytes;
    try {
        if (ReadContactFileValue(valueName, fileElement, bytes) != 0) {
            AppendError("CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED %d", 2);
            return kFileNotStored;
        }
    } catch (...) {
        AppendError("CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED %d", 6);
        return kFileNotStored;
    }
    return StoreContactFile(path, bytes, checksum);
}
