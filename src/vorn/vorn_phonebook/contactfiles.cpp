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

LONG CVornPhoneBook::LoadFileElementDataToTerminal(const char16_t* valueName, std::u16string_view path,
                                                   IXMLDOMNode* fileElement, DWORD* checksum)
{
    const CScopeTracer trace("CVornPhoneBook::LoadFileElementDataToTerminal", m_log);
    const auto failed = [this](int piece) {
        AppendError("CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED %d", piece);
        return kFileNotStored;
    };
    try {
        CComPtr<IPhoneFileData> data;
        if (!m_fileSystem || FAILED(m_fileSystem->CreateFileData(&data)) || !data)
            return failed(1);
        CComPtr<IXMLDOMNode> value;
        if (!fileElement || !valueName || FAILED(fileElement->selectSingleNode(CComBSTR(valueName), &value)) || !value)
            return failed(2);
        CComBSTR text;
        if (FAILED(value->get_text(&text)))
            return failed(2);
        const std::vector<BYTE> bytes = Base64Decode(platform::to_narrow(text.view()));
        if (bytes.size() > static_cast<std::size_t>(LONG_MAX) ||
            FAILED(data->SetContents(bytes.data(), static_cast<LONG>(bytes.size()))))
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
