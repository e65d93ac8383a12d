#include "vorn/vornminfile2.h"

#include <cwctype>
#include <new>

namespace {

constexpr const char* kCrcServerError = "CVornMinFile2::VornFile2GetCRC, File Server error";
constexpr const char* kCrcSendingError = "CVornMinFile2::VornFile2GetCRC, error in msg sending";
constexpr const char* kCrcCloseError = "CVornMinFile2::VornFile2GetCRC, Unable to close file in phone";

constexpr BYTE kOpenModeA = 0;
constexpr BYTE kOpenModeB = 1;

}  // namespace

LONG CVornMinFile2::NullPath(const char* operation)
{
    return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", operation, E_POINTER);
}

LONG CVornMinFile2::JudgeStep(LONG result, BYTE status, const char* serverText, const char* sendingText)
{
    if (status != FILE2_OK) {
        WORD resource = 0;
        GetLastResponseMsgFunction(&resource);
        SetErrorCode(VornStatus::General);
        AppendError("%s;SRV_%ld=0x%lx|VORN=0x%lx", serverText, static_cast<LONG>(resource), static_cast<LONG>(status),
                    VornStatus::General);
        return VornStatus::General;
    }
    if (result != 0) {
        AppendError("%s;VORN=0x%lx", sendingText, VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return TRAV_OK;
}

LONG CVornMinFile2::VornFile2GetCRC(const WCHAR16* path, WORD* crc)
{
    if (!path || !crc)
        return NullPath("CVornMinFile2::VornFile2GetCRC");
    BYTE status = FILE2_OK;
    DWORD handle = 0;
    LONG result = MsgMinFile2FileOpen(kOpenModeA, kOpenModeB, path, &handle, &status);
    if (const LONG failure = JudgeStep(result, status, kCrcServerError, kCrcSendingError); failure != 0)
        return failure;

    status = FILE2_OK;
    result = MsgMinFile2CRCCalculation(handle, crc, &status);
    const LONG crcFailure = JudgeStep(result, status, kCrcServerError, kCrcCloseError);
    const LONG crcCode = GetErrorCode();

    // The file is closed whatever the CRC step gave, so that no road leaves it open.
    status = FILE2_OK;
    result = MsgMinFile2FileClose(handle, &status);
    const LONG closeFailure = JudgeStep(result, status, kCrcServerError, kCrcCloseError);
    if (crcFailure != 0) {
        SetErrorCode(crcCode);  // the first failure is the call's
        return crcFailure;
    }
    return closeFailure;
}

LONG CVornMinFile2::IsFile2Path(const WCHAR16* path, BYTE* isFile2)
{
    if (!path || !isFile2)
        return NullPath("CVornMinFile2::IsFile2Path");
    *isFile2 = std::iswalpha(static_cast<wint_t>(path[0])) && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
    return TRAV_OK;
}

LONG CVornMinFile2::VornFile2GetPathFromItemId(DWORD itemId, std::unique_ptr<WCHAR16[]>& path)
{
    constexpr const char* kOperation = "CVornMinFile2::VornFile2GetPathFromItemId";
    path.reset(new (std::nothrow) WCHAR16[kPathCharacters]());
    if (!path)
        return NullPath(kOperation);
    if (!IsFile2ItemId(itemId))
        return Refuse(E_INVALIDARG, "%s;VORN=0x%lx", "CVornMinFile2::VornFile2GetPathFromItemId, Not FIM ID", E_INVALIDARG);
    BYTE status = FILE2_OK;
    const LONG result = MsgMinFile2GetPathFromItemId(itemId, path.get(), kPathCharacters, &status);
    return JudgeStep(result, status, "CVornMinFile2::VornFile2GetPathFromItemId, File Server error",
                     "CVornMinFile2::VornFile2GetPathFromItemId, error in msg sending");
}

LONG CVornMinFile2::VornFile2GetItemIdFromPath(const WCHAR16* path, DWORD* itemId)
{
    constexpr const char* kOperation = "CVornMinFile2::VornFile2GetItemIdFromPath";
    if (!path || !itemId)
        return NullPath(kOperation);
    BYTE isFile2 = 0;
    if (const LONG result = IsFile2Path(path, &isFile2); result != 0)
        return result;
    if (!isFile2)
        return Refuse(E_INVALIDARG, "%s;VORN=0x%lx", "CVornMinFile2::VornFile2GetItemIdFromPath, Not FIM Path", E_INVALIDARG);
    BYTE status = FILE2_OK;
    const LONG result = MsgMinFile2GetItemIdFromPath(path, itemId, &status);
    return JudgeStep(result, status, "CVornMinFile2::VornFile2GetItemIdFromPath, File Server error",
                     "CVornMinFile2::VornFile2GetItemIdFromPath, error in msg sending");
}
