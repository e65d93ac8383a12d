// The File2 service of the phone's files: the CRC of a file named by its path, and the
// conversions between File2 item ids and paths, with the tests that tell File2 ids and paths
// from FMAN ones. A server refusal fails with 0x80041001 and a text naming the server and its
// status; a failed exchange with 0x80041009.
#pragma once

#include <memory>

#include "trav/msgminfile2.h"

class CVornMinFile2 : public virtual CMsgMinFile2 {
public:
    // The room of a path from VornFile2GetPathFromItemId, its terminator included.
    static constexpr std::size_t kPathCharacters = 260;

    explicit CVornMinFile2(IDLogInterface* log) : CMsgBase(log), CMsgMinFile2(log) {}

    // Opens the file, asks its CRC and closes it again, whatever the CRC step gave.
    LONG VornFile2GetCRC(const WCHAR16* path, WORD* crc);
    // `isFile2` 1 for a drive-letter path ("C:\x", "d:/x"), else 0.
    LONG IsFile2Path(const WCHAR16* path, BYTE* isFile2);
    static bool IsFile2ItemId(DWORD id) { return (id & 0xF0000000) != 0; }
    // `path` gets a new buffer of kPathCharacters, the caller's however the call ends.
    LONG VornFile2GetPathFromItemId(DWORD itemId, std::unique_ptr<WCHAR16[]>& path);
    LONG VornFile2GetItemIdFromPath(const WCHAR16* path, DWORD* itemId);

private:
    // The failure of one step: the server's status (0x80041001), else a failed exchange
    // (0x80041009 with `sendingText`); 0 when the step succeeded.
    LONG JudgeStep(LONG result, BYTE status, const char* serverText, const char* sendingText);
    LONG NullPath(const char* operation);
};
