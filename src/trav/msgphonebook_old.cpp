#include "trav/msgphonebook_old.h"

#include <cstdio>
#include <cstring>

#include "trav/phonebookstatus.h"
#include "trav/ucs2.h"

namespace {

constexpr BYTE kReadRequest = 0x07;
constexpr BYTE kReadReply = 0x08;
constexpr BYTE kWriteRequest = 0x0B;
constexpr BYTE kWriteReply = 0x0C;

// Reply offsets.
constexpr std::size_t kFirstBlock = 4;
constexpr std::size_t kServerStatus = 8;
constexpr std::size_t kBlockLength = 2;  // in a block or sub-block
constexpr std::size_t kSubBlockHeader = 4;
// The number sub-block.
constexpr std::size_t kNumberAttributes = 4;
constexpr std::size_t kNumberLength = 9;
constexpr std::size_t kNumber = 10;

// The size of a number sub-block: its 10 header bytes and the number, padded to four.
std::size_t NumberBlockSize(const CVoiceMailboxNumber& number) { return PaddedTo4(kNumber + number.NumberBytes().size()); }

}  // namespace

bool CVoiceMailboxNumber::SetNumber(const char* text)
{
    if (!text || !*text)
        return true;
    const std::size_t length = std::strlen(text);
    if (length > kMaxCharacters)
        return false;
    std::vector<BYTE> number;
    for (std::size_t i = 0; i < length; ++i)
        number.insert(number.end(), {0, static_cast<BYTE>(text[i])});
    number.insert(number.end(), {0, 0});
    m_number = std::move(number);
    return true;
}

bool CVoiceMailboxNumber::SetNumberFromHex(const char* text)
{
    std::vector<BYTE> number;
    if (!text || !*text || !HexGroupsToBigEndian(text, kMaxCharacters, number))
        return false;
    number.insert(number.end(), {0, 0});
    m_number = std::move(number);
    return true;
}

void CVoiceMailboxNumber::SetNumberBytes(std::span<const BYTE> bytes)
{
    m_number.assign(bytes.begin(), bytes.end());
}

void CVoiceMailboxNumber::GetNumberAsHex(char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    if (size < 4 * m_number.size() + 1)
        return;
    char* at = out;
    for (std::size_t i = 0; i < Characters(); ++i) {
        std::snprintf(at, 5, "%04X", static_cast<unsigned>(m_number[2 * i] << 8 | m_number[2 * i + 1]));
        at += 4;
    }
    *at = 0;
}

void CVoiceMailboxNumber::AppendNumberTo(std::u16string& text) const
{
    for (std::size_t i = 0; i < Characters(); ++i)
        text += static_cast<char16_t>(m_number[2 * i] << 8 | m_number[2 * i + 1]);
}

std::string PhonebookStatusText(BYTE status)
{
    return FormatPiece("Phonebook Server%s (0x%x)", PhonebookServerStatusReason(status), static_cast<unsigned>(status));
}

void CMsgPhonebook::InitTravMsg(BYTE requestId, BYTE responseId)
{
    InitRecords(kResource);
    m_pSendTravMsg->ClearData(travdata::kFirstField);
    m_pResponseTravMsg->wSenderObject = m_byOwnObject;
    SetMessageIds(requestId, responseId);
}

LONG CMsgPhonebook::JudgeEntryReply(const char* operation, BYTE* status)
{
    if (CTravReader(*m_pResponseTravMsg).U8(kFirstBlock) != kStatusBlock) {
        *status = 0;
        return TRAV_OK;
    }
    const std::optional<BYTE> server = WholeStatusBlock();
    SetErrorCode(TravStatus::NoMessage);
    if (!server) {
        SetError("CMsgPhonebook::%s: status block cut short", operation);
        return TravStatus::NoMessage;
    }
    *status = *server;
    SetError("CMsgPhonebook::%s:  %s", operation, PhonebookStatusText(*server).c_str());
    return TravStatus::NoMessage;
}

std::optional<BYTE> CMsgPhonebook::WholeStatusBlock() const
{
    // The block must reach its status byte and lie within the reply.
    const CTravReader reply(*m_pResponseTravMsg);
    const auto length = reply.U16(kFirstBlock + kBlockLength);
    if (!length || *length <= kServerStatus - kFirstBlock || !reply.Has(kFirstBlock, *length))
        return std::nullopt;
    return reply.U8(kServerStatus);
}

LONG CMsgPhonebook::MsgPhonebookReadEntry(BYTE b2, BYTE b3, BYTE b4, BYTE b5, BYTE b6, BYTE b7, DWORD value,
                                          WORD location, BYTE* status)
{
    if (!status)
        return Refuse(TravStatus::InvalidKeyValue,
                      "CMsgPhonebook::MsgPhonebookReadEntry: Invalid parameter", TravStatus::InvalidKeyValue);
    InitTravMsg(kReadRequest, kReadReply);
    CTravWriter(*m_pSendTravMsg).U8(b2).U8(b3).U8(b4).U8(b5).U8(b6).U8(b7).U32(value).U16(location).U16(0);
    m_pSendTravMsg->wDataLength = 16;
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        AppendError("CMsgPhonebook::MsgPhonebookReadEntry: Trav Error (0x%x)", result);
        return result;
    }
    return JudgeEntryReply("MsgPhonebookReadEntry", status);
}

LONG CMsgPhonebook::MsgPhonebookWriteEntry(BYTE b3, const BYTE* body, WORD length, BYTE* status)
{
    if (!status || !body || std::size_t{length} + 4 > kTravMaxRequestData)
        return Refuse(TravStatus::InvalidKeyValue,
                      "CMsgPhonebook::MsgPhonebookWriteEntry: Invalid parameter", TravStatus::InvalidKeyValue);
    InitTravMsg(kWriteRequest, kWriteReply);
    CTravWriter(*m_pSendTravMsg).U8(0).U8(b3).Bytes({body, length});
    m_pSendTravMsg->wDataLength = static_cast<WORD>(length + 4);
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        AppendError("CMsgPhonebook::MsgPhonebookWriteEntry: Trav Error (0x%x)", result);
        return result;
    }
    return JudgeEntryReply("MsgPhonebookWriteEntry", status);
}

LONG CMsgPhonebook::MsgVoiceMailboxNumberWrite(WORD location, DWORD value, const CVoiceMailboxNumber* numbers,
                                               DWORD count, DWORD* status)
{
    if (status)
        *status = 0;
    constexpr std::size_t kHeader = 20;
    std::size_t size = kHeader;
    for (DWORD i = 0; i < count; ++i)
        size += NumberBlockSize(numbers[i]);
    if ((count && !numbers) || count > 0xFF || size > kTravMaxRequestData)
        return Refuse(TravStatus::InvalidKeyValue,
                      "MsgVoiceMailboxNumberWrite, numbers do not fit the request;TRAV=0x%lx",
                      TravStatus::InvalidKeyValue);

    InitTravMsg(kWriteRequest, kWriteReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(1);                                  // bytes 2-3
    request.U8(kLocationBlock).U8(0).U16(16);             // the location block, 16 bytes
    request.U8(2).U8(9).U16(location).U32(value).Zeros(3).U8(count);
    for (DWORD i = 0; i < count; ++i) {
        const CVoiceMailboxNumber& number = numbers[i];
        const std::size_t start = request.Position();
        request.U8(PND_PHONE_NUMBER_FIELD).U8(0).U16(static_cast<DWORD>(NumberBlockSize(number)));
        request.U8(number.m_byFirstAttribute).U8(number.m_bySecondAttribute).Zeros(3);
        request.U8(static_cast<DWORD>(number.NumberBytes().size())).Bytes(number.NumberBytes()).PadTo4(start);
    }
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());

    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        AppendError("MsgVoiceMailboxNumberWrite;TRAV=0x%lx", result);
        return result;
    }
    // Only a whole status block answers a write: anything else is no answer.
    const std::optional<BYTE> server = CTravReader(*m_pResponseTravMsg).U8(kFirstBlock) == kStatusBlock
                                           ? WholeStatusBlock()
                                           : std::nullopt;
    if (!server)
        return Refuse(TravStatus::NoMessage,
                      "MsgVoiceMailboxNumberWrite, no status block in reply;TRAV=0x%lx", TravStatus::NoMessage);
    if (status)
        *status = *server;
    return TRAV_OK;
}

LONG CMsgPhonebook::MsgVoiceMailboxNumberRead(BYTE b2, DWORD value, WORD location, CVoiceMailboxNumber* number,
                                              DWORD* status)
{
    if (status)
        *status = 0;
    if (!number)
        return Refuse(TravStatus::InvalidKeyValue,
                      "MsgVoiceMailboxNumberRead, NULL number;TRAV=0x%lx", TravStatus::InvalidKeyValue);
    InitTravMsg(kReadRequest, kReadReply);
    CTravWriter(*m_pSendTravMsg).U8(b2).U8(1).U8(1).U8(1).U8(2).U8(9).U32(value).U16(location).U16(0);
    m_pSendTravMsg->wDataLength = 16;
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        AppendError("MsgVoiceMailboxNumberRead;TRAV=0x%lx", result);
        return result;
    }

    const CTravReader reply(*m_pResponseTravMsg);
    const auto block = reply.U8(kFirstBlock);
    if (block == kStatusBlock) {
        const auto server = WholeStatusBlock();
        if (!server)
            return Refuse(TravStatus::NoMessage,
                          "MsgVoiceMailboxNumberRead, status block cut short;TRAV=0x%lx", TravStatus::NoMessage);
        if (status)
            *status = *server;
        return TRAV_OK;
    }
    if (block != kLocationBlock)
        return Refuse(TravStatus::NoMessage, "MsgVoiceMailboxNumberRead;TRAV=0x%lx", TravStatus::NoMessage);

    // Every offset below comes from the phone: each is checked against the bytes received.
    constexpr const char* kBeyond = "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x%lx";
    const auto blockLength = reply.U16(kFirstBlock + kBlockLength);
    if (!blockLength || *blockLength < kSubBlockHeader)
        return Refuse(TravStatus::NoMessage, kBeyond, TravStatus::NoMessage);
    const auto count = reply.U8(kFirstBlock + *blockLength - 1);
    std::size_t at = kFirstBlock + *blockLength;
    if (!count)
        return Refuse(TravStatus::NoMessage, kBeyond, TravStatus::NoMessage);
    if (*count > 1) {
        if (reply.U8(at) != PND_FIELD_LIST_INFO)
            return Refuse(TravStatus::NoMessage,
                          "MsgVoiceMailboxNumberRead, sb ID not PND_FIELD_LIST_INFO;TRAV=0x%lx", TravStatus::NoMessage);
        const auto skipped = reply.U16(at + kBlockLength);
        if (!skipped || *skipped < kSubBlockHeader)
            return Refuse(TravStatus::NoMessage, kBeyond, TravStatus::NoMessage);
        at += *skipped;
    }
    if (*count == 0 || reply.U8(at) != PND_PHONE_NUMBER_FIELD)
        return Refuse(TravStatus::NoMessage,
                      "MsgVoiceMailboxNumberRead, sb ID not PND_PHONE_NUMBER_FIELD;TRAV=0x%lx", TravStatus::NoMessage);
    const auto subLength = reply.U16(at + kBlockLength);
    const auto sub = subLength ? reply.Block(at, *subLength) : std::nullopt;
    const auto length = sub ? sub->U8(kNumberLength) : std::nullopt;
    const auto bytes = length ? sub->Bytes(kNumber, *length) : std::nullopt;
    if (!bytes)
        return Refuse(TravStatus::NoMessage, kBeyond, TravStatus::NoMessage);
    number->m_byFirstAttribute = *sub->U8(kNumberAttributes);
    number->m_bySecondAttribute = *sub->U8(kNumberAttributes + 1);
    number->SetNumberBytes(*bytes);
    return TRAV_OK;
}
