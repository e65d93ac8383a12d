// The messages of the newer phone file server, File2 (resource 0x6D, status 0 is success):
// open a file, close it, its CRC, the item id of a path and the path of an item id.
//
// Requests and replies (data offsets; values big-endian, paths UCS-2 big-endian):
//   open        0x72: 2 mode A, 3 mode B, 4-5 the path's byte length with its terminator,
//                     6 the path and terminator, zeros to a multiple of 4      0x73: 2 status, 4-7 handle
//   close       0x74: 2-3 zero, 4-7 handle                                    0x75: 2 status
//   CRC         0x66: 2-3 zero, 4-7 handle                                    0x67: 2 status, 4-5 CRC
//   id of path  0x82: 2-3 the path's characters with its terminator,
//                     4 the path and terminator                               0x83: 2 status, 4-7 item id
//   path of id  0x84: 2-3 zero, 4-7 item id                                   0x85: 2 status, 4-5 count m,
//                                                                                   6 the path's m characters
//
// Each operation hands the server's status to the caller's byte; a status other than 0 fails
// with 0x80041001 (the status stands in the text), a failed exchange with its own status. A
// reply too short for the fields its status promises is refused with 0x80042003.
#pragma once

#include "trav/msgbase.h"
#include "trav/ucs2.h"

constexpr BYTE FILE2_OK = 0;

// The text of a File2 status ("Unknown File2 status code" for any other).
const char* File2StatusText(BYTE status);

class CMsgMinFile2 : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x6D;
    // The longest path the item-id request takes.
    static constexpr std::size_t kMaxIdPath = 255;

    explicit CMsgMinFile2(IDLogInterface* log) : CMsgBase(log) {}

    LONG MsgMinFile2FileOpen(BYTE modeA, BYTE modeB, const WCHAR16* path, DWORD* handle, BYTE* status);
    // The server's refusal of the close is the caller's to judge: only a failed exchange fails.
    LONG MsgMinFile2FileClose(DWORD handle, BYTE* status);
    LONG MsgMinFile2CRCCalculation(DWORD handle, WORD* crc, BYTE* status);
    // A path of more than kMaxIdPath characters is refused unsent.
    LONG MsgMinFile2GetItemIdFromPath(const WCHAR16* path, DWORD* itemId, BYTE* status);
    // The path, host order with its terminator, into `buffer` of `capacity` characters; a
    // reply path that does not fit is refused and the buffer keeps what it held.
    LONG MsgMinFile2GetPathFromItemId(DWORD itemId, WCHAR16* buffer, std::size_t capacity, BYTE* status);

private:
    void InitTravMsg(BYTE requestId, BYTE responseId);
    // The request of an id (close, CRC, path of id): two zero bytes and the id.
    void CreateIdRequest(BYTE requestId, DWORD id);
    // Sends the built request and hands the reply's status to `status`. A failed exchange
    // appends the operation's piece when `withText`.
    LONG ExchangeForStatus(const char* operation, bool withText, BYTE* status);
    // The refusal of a status other than 0, or of a reply without the `needed` data bytes that
    // the status 0 promises.
    LONG JudgeReply(const char* operation, BYTE status, std::size_t needed);
    LONG ReplyCutShort(const char* operation);
    LONG NullArgument(const char* operation);
};
