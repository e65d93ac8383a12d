// The messages of the older phone file server, the FMAN file manager (resource 0x6D): read the
// header of a file, query the folder path of a file, search a folder for files of a name.
//
// Requests (data offsets; all values big-endian):
//   read header   0x14: 2 a byte argument, 3 zero, 4-7 the file id                  (8 bytes)
//   folder path   0x38: 2-3 zero, 4-7 the file id                                   (8 bytes)
//   search        0x30: 2-3 zero, 4-7 the folder id, 8 1, 9 0, 10 1, 11-15 zero,
//                       16-215 the name, UCS-2 with its terminator, zero-filled     (216 bytes)
// Every reply carries the FMAN status at 2 (1 is success). The folder-path (0x39) and search
// (0x31) replies carry a 32-bit count at 4 and that many ids from 8. The header reply (0x15)
// carries at 4 the header length L, counted from 8: a fixed part of 232 bytes (name, time,
// numbers, flags), then up to two sub-blocks, each a 32-bit length (its 8-byte head included)
// and a 32-bit type: 2 an extended header, 4 a Java header, 3 a list of ids.
//
// Every count, length and offset a reply carries is checked against the bytes received
// before it is used; a reply that claims more is refused with 0x80042003 and changes nothing.
// A failed call leaves its failure code, never the server's status byte, as the error code.
#pragma once

#include "trav/fileheader.h"
#include "trav/msgbase.h"

constexpr BYTE FMAN_OK = 1;

// The text of an FMAN status ("Unknown Fman status code" for any other).
const char* FmanStatusText(BYTE status);

class CMsgFileManager : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x6D;
    // The longest name a search takes: with its terminator it fills the 200-byte field.
    static constexpr std::size_t kMaxSearchName = 99;

    explicit CMsgFileManager(IDLogInterface* log) : CMsgBase(log) {}

    // Reads the header of the record's file id into the record. A header length of 0 leaves
    // the record as it was.
    LONG MsgGetHeader(CFileHeaderRecord& record);
    // Fills the empty `list` with the ids of the file and of its folders, outwards.
    LONG MsgQueryFolderPath(DWORD fileId, CItemList& list);
    // Fills the empty `list` with the ids of the files called `name` (host order) in the folder
    // and below it; no match leaves it as it was.
    LONG MsgSearchForMatchingFiles(DWORD folderId, const WCHAR16* name, CItemList& list);

private:
    void InitTravMsg(BYTE requestId, BYTE responseId);
    void CreateMsgGetHeader(DWORD fileId, BYTE argument);
    void CreateMsgQueryFolderPath(DWORD fileId);
    LONG CreateMsgSearchForMatchingFiles(DWORD folderId, const WCHAR16* name);
    // The exchange and the FMAN status of its reply; `operation` names the call in the texts.
    LONG IoFmanMsg(const char* operation);
    // The refusal of a reply that claims more bytes than it holds.
    LONG ReplyCutShort(const char* operation);
    // Fills `list`, grown to `count` entries, with the ids the reply lists from offset 8.
    void CopyIds(WORD count, CItemList& list) const;
    LONG ExtractHeader(CFileHeaderRecord& record);
};
