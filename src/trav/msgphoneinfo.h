// The info server's messages (resource 0x1B): serial numbers, versions, product information
// and product-specific data, the product profile in its customer form ('G' sub-blocks of
// byte pairs, per customer id 0 to 10) and its data form (one 0x74 sub-block of 16-bit
// pairs), the customer defaults; and two common requests any server answers, its server
// information and its ISI version.
//
// Data offsets count from the UTID (data byte 0); byte 1 is the message id; values are
// big-endian. A reply's data byte 2 is the server's status, byte 3 its number of sub-blocks,
// which follow from byte 4, each with its id and its 8-bit length (the 0x74 sub-block: a
// 16-bit length in its bytes 2-3).
//
// Every operation returns 0 or a failure status. A bad argument gives 0x8004200A with the
// operation's text; a failed exchange keeps the exchange's code and text and appends the
// operation's; a nonzero server status goes to the caller's `status` with return value 0
// and leaves the outputs empty. Reply content that breaks its layout (a sub-block running
// past the reply, a count its bytes do not hold) gives 0x80042006, a buffer too small
// 0x80042003; the version and product-information reads write what fits and report the
// finding at the end.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trav/msgato.h"
#include "trav/msgbase.h"

class CMsgPhoneInfo : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x1B;
    // Customer ids of the customer form.
    static constexpr BYTE kLastCustomerId = 10;
    // The pairs of a full 'G' sub-block.
    static constexpr std::size_t kPairsPerSubBlock = 100;
    // The texts and numeric items a version reply may list; further ones are left out.
    static constexpr std::size_t kMaxVersionTexts = 25;
    static constexpr std::size_t kMaxVersionNumbers = 3;
    // The pairs MsgInfoProdProfileRead2 assumes room for when it is given length 0.
    static constexpr WORD kDefaultProfileRoom = 300;

    explicit CMsgPhoneInfo(IDLogInterface* log) : CMsgBase(log) {}

    // The texts and numeric items of the version sub-blocks, each followed by `separator`,
    // the last one by a NUL; `length` in: the buffer's size, out: the bytes before that NUL.
    LONG MsgInfoVerRead(WORD target, DWORD flags, char* buffer, WORD* length, BYTE* status, char separator);
    // Writes the hardware version (bit value 2) and the PCI version (4) from `data`: texts of
    // four characters and a NUL, one after the other.
    LONG MsgInfoVerWrite(BYTE targetBits, const char* data, WORD length, BYTE* status);
    // The product-information texts, each with its NUL, and one more NUL when room is left;
    // `length` out: the bytes used minus one.
    LONG MsgInfoProdInfoRead(WORD target, char* buffer, WORD* length, BYTE* status);
    // One sub-block per bit of `blockBits`, each from the next text of `data` ('g' from the
    // next four bytes, low byte first).
    LONG MsgInfoProdInfoWrite(DWORD blockBits, const char* data, WORD length, BYTE* status);
    LONG MsgInfoProductSpecificDataRead(BYTE* a, DWORD* b, BYTE* c, BYTE* d, BYTE* status);
    // A serial number as text; `length` in: the buffer's size, out: the characters.
    LONG MsgInfoSerNumRead(BYTE type, char* buffer, WORD* length, BYTE* status);
    // The customer form, for the features listed; `length` in: the pairs the arrays hold and
    // the features listed, out: the pairs read.
    LONG MsgInfoProdProfileRead(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE* status);
    // The same, or with `all` 1 every pair of the customer form; `length` 0 on entry means
    // room for kDefaultProfileRoom pairs. `subBlocks` receives the reply's sub-block count.
    LONG MsgInfoProdProfileRead2(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE* status, BYTE all,
                                 BYTE* subBlocks);
    // Writes the low byte of `count` pairs (their numbers' and values' low bytes).
    LONG MsgInfoProdProfileWrite(BYTE customerId, const WORD* features, const WORD* values, DWORD count, BYTE* status);
    // The data form. With `*length` 0 every pair: two arrays of that many entries are
    // allocated with new[] into the slots (the caller deletes them with delete[]); else the
    // values of the `*length` features the slots' arrays list, read into those arrays.
    LONG MsgInfoProdProfileDataRead(WORD** featureSlot, WORD** valueSlot, WORD* length, BYTE* status);
    LONG MsgInfoProdProfileDataWrite(const WORD* features, const WORD* values, WORD count, BYTE* status);
    LONG MsgInfoPPCustomerDefaults(BYTE customerId, BYTE* status);

    // The common requests, to any resource. The server information's name is copied with its
    // terminator into `name` (room `nameSize`).
    LONG MsgGetServerInfo(DWORD resource, BYTE* version1, BYTE* version2, BYTE* version3, BYTE* byte8, BYTE* byte7,
                          BYTE* byte6, char* name, int nameSize);
    LONG MsgGetServerIsiInfo(DWORD resource, BYTE* major, BYTE* minor);

    // Sub-block `index` (from 1; 0 counts as 1) of a customer-form reply already received:
    // its customer id, pair count, and pointers to its first feature and value byte, which
    // advance by `step` bytes a pair.
    LONG MsgGetProductProfileSubblockData(BYTE index, const TravMessage* reply, BYTE* customerId, const BYTE** featureBytes,
                                          const BYTE** valueBytes, BYTE* pairCount, BYTE* step);

    // Sends the request and waits with TravInfoCmnMsgData12Check.
    LONG IoTravInfoCmnMsgData12Check();

protected:
    // The request to `resource` with `requestId` and the reply expected (for a common message:
    // 0xF0 and its sub-id in the reply's data bytes 1 and 2), the data area cleared and the
    // UTID taken; then the caller writes the fields from data byte 2.
    void InitTravMsg(WORD resource, BYTE requestId, BYTE replyId, std::optional<BYTE> replySubId = std::nullopt);
    // The request's data length: `length` raised by its remainder modulo 4.
    void SetRequestLength(std::size_t length);

private:
    struct SubBlock {
        BYTE id = 0;
        std::span<const BYTE> bytes;  // the whole sub-block, from its id
    };
    // The reply's sub-blocks; none when one claims fewer bytes than its header or more than
    // the reply holds.
    std::optional<std::vector<SubBlock>> ReplySubBlocks(bool wordLength) const;
    // Runs the exchange; a failure appends `exchangeText` (may be null) with the status.
    LONG Exchange(const char* exchangeText);
    // The reply's status byte into `status` (data byte `at`); 0x80042003 without one.
    LONG TakeStatus(const char* operation, BYTE* status, std::size_t at = travdata::kFirstField);
    LONG BadArgument(const char* text);
    LONG Malformed(const char* operation);

    // The 'G' sub-blocks of a request of `count` pairs.
    bool WriteCustomerSubBlocks(CTravWriter& request, BYTE customerId, const WORD* features, const WORD* values,
                                std::size_t count);
    // The customer-form read after its request is built: the pairs into the arrays (room
    // `room`), the count into `length`.
    LONG ReadCustomerReply(const char* operation, const char* exchangeText, const char* shortText, BYTE* customerId,
                           WORD* features, WORD* values, WORD room, WORD* length, BYTE* status, BYTE* subBlocks);
};
