#include "wap/vornwapset.h"

#include <cstring>
#include <iterator>
#include <new>
#include <sstream>

#include "base/ownmodule.h"
#include "document/stream.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "wap/applicationblocks.h"
#include "wap/bookmarkparser.h"
#include "wap/storedlines.h"
#include "wap/wapparse.h"

namespace {

constexpr const char* kStatusTexts[] = {
    "\nNot registered to WAP_CONN server",
    "\nWAP_CONN server busy",
    "\nInvalid index (trying to read/write set out of range or bearer not supported by product)",
    "\nWAP_CONN server was unable to save data to PMM",
    "\nWAP_CONN server was out of memory",
    "\nInvalid data (Product does not support current data composition or bearer index does not match subblock)",
    "\nWAP_CONN server did not accept timestamp subblock",
    "\nBookmark locked!",
    "\nSettings set locked!",
    "\nLock limit reached",
    "\nViewing has been disabled in the product software",
};

// The set type of each kind code from WapKind::WapSettings on; -1 for the bookmarks.
constexpr int kSetTypes[] = {0, -1, 1, 3, 4, 5, 6, 9, 7, 8};
static_assert(std::size(kSetTypes) == CVornWapset::kLastKindCode - CVornWapset::kFirstKindCode + 1);

}  // namespace

CVornWapset::CVornWapset(IDLogInterface* log) : CMsgBase(log), CMsgWapset(log), m_mappingFile(GetModuleFolder() + "wap_app_mappings.ini")
{
}

CVornWapset::~CVornWapset() = default;

std::optional<BYTE> CVornWapset::SetTypeOfKind(int kindCode)
{
    if (kindCode < kFirstKindCode || kindCode > kLastKindCode || kindCode == kBookmarksKindCode)
        return std::nullopt;
    return static_cast<BYTE>(kSetTypes[kindCode - kFirstKindCode]);
}

void CVornWapset::ReportServerStatus(BYTE status)
{
    AppendError("%s", status < std::size(kStatusTexts) ? kStatusTexts[status] : "\nUnknown error response from WAP_CONN server");
}

std::string CVornWapset::GetModuleFolder() { return OwnModuleFolder(); }

// --- the entry points --------------------------------------------------------------------------

LONG CVornWapset::VornSaveToStream(CStream* stream, int kindCode)
{
    if (!stream)
        return E_POINTER;
    if (kindCode == kBookmarksKindCode) {
        if (const LONG result = VornBookmarkReadFromPhone(); result != 0)
            return result;
        return VornBookmarkSaveToFile(stream);
    }
    const auto setType = SetTypeOfKind(kindCode);
    if (!setType)
        return VornStatus::NotSupported;
    if (const LONG result = VornReadSetsFromPhone(*setType); result != 0)
        return result;
    return VornSaveSet2File(stream, *setType, ServerVersion());
}

LONG CVornWapset::VornLoadFromStream(CStream* stream, int kindCode)
{
    if (!stream)
        return E_POINTER;
    if (kindCode == kBookmarksKindCode) {
        if (const LONG result = VornBookmarkLoadFromFile(stream); result != 0)
            return result;
        return VornBookmarkWriteToPhone();
    }
    const auto setType = SetTypeOfKind(kindCode);
    if (!setType)
        return VornStatus::NotSupported;
    // A text whose values had to be cut (kValuesCut) is not written either.
    if (const LONG result = VornLoadSetFromFile(stream); result != 0)
        return result;
    return VornWriteSetsToPhone(true, *setType);
}

// --- the texts in the stream -----------------------------------------------------------------

LONG CVornWapset::VornSaveSet2File(CStream* stream, int setType, int serverVersion)
{
    if (!stream) {
        AppendError("VornSaveSet2File failed; Invalid parameter");
        return E_POINTER;
    }
    Clear();
    if (Save(stream, setType, serverVersion, 3) != 0) {
        AppendError("Unable to write data to the file. A memory allocation failed, stream could not be opened for "
                    "writing or writing to stream failed");
        return VornStatus::FileError;
    }
    return 0;
}

LONG CVornWapset::VornLoadSetFromFile(CStream* stream)
{
    if (!stream) {
        AppendError("VornLoadSetFromFile failed; Invalid parameter");
        return E_POINTER;
    }
    // The object may have held other data before: none of it stays.
    ResetSets();
    SetSetCount(0);
    SetHeaderValue("VISIBLE", u"YES");
    SetHeaderValue("ACTIVESET", u"");
    Clear();
    std::string text;
    if (const HRESULT read = StoredLines(*stream, "\r\n", text); read == E_OUTOFMEMORY) {
        return VornStatus::OutOfMemory;
    } else if (FAILED(read)) {
        // A text cut short by the failed read is no stored text: nothing is written from it.
        AppendError("\nError reading settings from file\nThe item stream could not be read (0x%08lX)", static_cast<unsigned long>(read));
        return VornStatus::FileError;
    }
    std::istringstream input(std::move(text));
    CWapParse parser;
    switch (parser.Load(input, *this)) {
    case 0: return 0;
    case 2: AppendError("%s", parser.GetErrorText()); return kValuesCut;
    default:
        AppendError("\nError reading settings from file\nErrorcode = %i\n%s", 1, parser.GetErrorMessages());
        return VornStatus::FileError;
    }
}

LONG CVornWapset::VornBookmarkSaveToFile(CStream* stream)
{
    Clear();
    if (!stream) {
        AppendError("Pointer to stream was NULL");
        return E_POINTER;
    }
    CBookmarkParser parser;
    if (const int result = parser.Save(stream, m_bookmarks); result != 0) {
        SetError("Error writing bookmarks to stream\nErrorcode = %i", result);
        AppendError("\n%s", parser.GetErrorMessages());
        return VornStatus::FileError;
    }
    return 0;
}

LONG CVornWapset::VornBookmarkLoadFromFile(CStream* stream)
{
    Clear();
    if (!stream) {
        AppendError("CVornWapset::VornBookmarkLoadFromFile: NULL Parameter");
        return E_POINTER;
    }
    CBookmarkParser parser;
    if (const int result = parser.Load(stream, m_bookmarks); result != 0) {
        SetError("\nError reading bookmarks from file\nErrorcode = %i", result);
        AppendError("\n%s", parser.GetErrorMessages());
        return VornStatus::FileError;
    }
    return 0;
}

// --- registration --------------------------------------------------------------------------

LONG CVornWapset::Refused(const Answer& answer)
{
    if (answer.result != 0)
        return answer.result;
    if (answer.status == kAccepted)
        return 0;
    ReportServerStatus(answer.status);
    return VornStatus::General;
}

CVornWapset::Answer CVornWapset::RegisterFor(BYTE setType)
{
    Answer answer;
    BYTE version = 0;
    answer.result = MsgRegister(&answer.status, &version, setType);
    return answer;
}

CVornWapset::Answer CVornWapset::Unregister()
{
    Answer answer;
    answer.result = MsgUnRegister(&answer.status);
    return answer;
}

// --- application sub-blocks ----------------------------------------------------------------

LONG CVornWapset::ConstructASCSubblocks(BYTE setIndex, std::vector<BYTE>* block, BYTE* count)
{
    return CWapApplicationBlocks(*this, m_mappingFile, m_currentSetType).Construct(*GetSet(setIndex), block, count);
}

LONG CVornWapset::DeconstructASCSubblocks(BYTE setIndex, std::span<const BYTE> block)
{
    return CWapApplicationBlocks(*this, m_mappingFile, m_currentSetType).Deconstruct(*GetSet(setIndex), block);
}
