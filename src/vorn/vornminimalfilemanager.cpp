#include "vorn/vornminimalfilemanager.h"

#include <string>
#include <string_view>
#include <vector>

#include "document/webescape.h"

namespace {

constexpr const char* kPathFromId = "CVornFileManager::VornGetPathFromItemId";
constexpr const char* kIdFromPath = "CVornFileManager::VornGetItemIdFromPath";

// A name or path as the texts show it: its web-escape text, cut to fit 1024 bytes.
std::string Escaped(const WCHAR16* text)
{
    char buffer[1024] = {};
    UnicodeToWebEscape(text, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

}  // namespace

LONG CVornMinimalFileManager::VornGetPathFromItemId(DWORD fileId, std::unique_ptr<WCHAR16[]>& path)
{
    CItemList chain;
    if (const LONG status = MsgQueryFolderPath(fileId, chain); status != 0) {
        AppendError("%s, Unable to query folder path for FNAM file id[%d] - 'lTravStatus != TRAV_OK';TRAV=0x%x",
                    kPathFromId, fileId, status);
        return status;
    }
    // The file first, then its folders outwards; the outermost takes no part in the path.
    const WORD levels = static_cast<WORD>(chain.GetCount() - 1);
    std::vector<CFileHeaderRecord> records;
    records.reserve(levels);
    for (WORD i = 0; i < levels; ++i) {
        CFileHeaderRecord& record = records.emplace_back(chain.At(i));
        if (const LONG status = MsgGetHeader(record); status != 0) {
            AppendError("%s, Unable get header for FNAM file id[%d] - 'lTravStatus != TRAV_OK';TRAV=0x%x", kPathFromId,
                        chain.At(i), status);
            return status;
        }
    }
    std::u16string joined;
    for (WORD i = levels; i-- > 0;) {
        if (i + 1 != levels)
            joined += u'\\';
        if (const WCHAR16* name = records[i].GetName())
            joined += name;
    }
    path = std::make_unique<WCHAR16[]>(joined.size() + 1);
    joined.copy(path.get(), joined.size());
    return TRAV_OK;
}

LONG CVornMinimalFileManager::VornGetItemIdFromPath(DWORD folderId, const WCHAR16* path, DWORD* fileId)
{
    if (!path || !fileId) {
        SetErrorCode(E_POINTER);
        AppendError("%s, NULL parameter passed to method parameter '%s';VORN=0x%x", kIdFromPath,
                    path ? "pdwFileId" : "pwszFullyQualifiedPath", E_POINTER);
        return E_POINTER;
    }
    const std::u16string_view whole(path);
    const std::size_t lastBackslash = whole.rfind(u'\\');
    const std::u16string name(lastBackslash == whole.npos ? whole : whole.substr(lastBackslash + 1));

    CItemList matches;
    if (const LONG status = MsgSearchForMatchingFiles(folderId, name.c_str(), matches); status != 0) {
        AppendError("%s, Unable to find matching file[%s] in FNAM folder[%d] - 'lTravStatus != TRAV_OK';TRAV=0x%x",
                    kIdFromPath, Escaped(name.c_str()).c_str(), folderId, status);
        return status;
    }
    if (matches.GetCount() == 0) {
        SetErrorCode(VornStatus::NotFound);
        AppendError("%s, Unable to find matching file[%s] in FNAM folder[%d] - file does not exist in phone;VORN=0x%x",
                    kIdFromPath, Escaped(path).c_str(), folderId, VornStatus::NotFound);
        return VornStatus::NotFound;
    }
    if (matches.GetCount() == 1) {
        *fileId = matches.At(0);
        return TRAV_OK;
    }
    // Files of that name in other folders: the one whose whole path is the path asked for.
    *fileId = 0;
    for (WORD i = 0; i < matches.GetCount(); ++i) {
        std::unique_ptr<WCHAR16[]> candidate;
        if (VornGetPathFromItemId(matches.At(i), candidate) == 0 && WideStrCompare(candidate.get(), path) == 0) {
            *fileId = matches.At(i);
            return TRAV_OK;
        }
    }
    SetErrorCode(VornStatus::NotFound);
    AppendError("%s, Unable to find matching file[%s]  in FNAM folder[%d] - file does not exist in phone, %d files found "
                "with same name;VORN=0x%x",
                kIdFromPath, Escaped(path).c_str(), folderId, static_cast<int>(matches.GetCount()), VornStatus::NotFound);
    return VornStatus::NotFound;
}
