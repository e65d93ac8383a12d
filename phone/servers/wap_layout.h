// The layouts of the WAP connection server's messages (wap.h tells them): a request's data
// read by offset, a set's sub-blocks written and read, and the bearer records of version 1.
// Used by the server and by its demo state.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "phone/frame.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wap.h"
#include "phone/servers/wire.h"

namespace phone::wap_layout {

constexpr BYTE kProtocolBlock = 0x0E;
constexpr WORD kNewBookmark = 0xFFFF;

// The bearer numbers of the record layout, and the bearers of version 1 (1 SMS, 2 GSM data,
// 3 USSD, 4 GPRS, 5 GUTS) with the ids of their bearer messages.
constexpr BYTE kBearerSms = 0, kBearerCsd = 1, kBearerUssd = 2, kBearerGprs = 3, kBearerTdma = 4, kBearerGuts = 5;

// The data of a request, read by offset; every read is bounded by what came.
class Data {
public:
    explicit Data(std::span<const BYTE> frame) : m_data(frame.size() > kHeaderSize ? frame.subspan(kHeaderSize) : std::span<const BYTE>()) {}

    std::size_t Size() const { return m_data.size(); }
    std::optional<DWORD> Big(std::size_t at, std::size_t bytes) const { return wire::ReadBig(m_data, at, bytes); }
    std::optional<BYTE> U8(std::size_t at) const
    {
        const auto value = Big(at, 1);
        return value ? std::optional<BYTE>(static_cast<BYTE>(*value)) : std::nullopt;
    }
    std::optional<WORD> U16(std::size_t at) const
    {
        const auto value = Big(at, 2);
        return value ? std::optional<WORD>(static_cast<WORD>(*value)) : std::nullopt;
    }
    // A packed text at `at`, which moves past it.
    std::optional<std::u16string> Packed(std::size_t& at) const
    {
        const auto count = U8(at);
        if (!count)
            return std::nullopt;
        auto text = ucs2::Read(m_data, at + 1, *count);
        if (text)
            at += 1 + 2 * std::size_t{*count};
        return text;
    }
    std::optional<std::u16string> Raw(std::size_t at, std::size_t count) const { return ucs2::Read(m_data, at, count); }
    // The sub-block at `at` when its length lies within the data and covers its header.
    std::optional<Data> Block(std::size_t at) const
    {
        const auto length = U16(at + 2);
        if (!length || *length < 4 || at + *length > m_data.size())
            return std::nullopt;
        return Data(m_data.subspan(at, *length), 0);
    }
    std::span<const BYTE> Bytes() const { return m_data; }

private:
    Data(std::span<const BYTE> data, int) : m_data(data) {}
    std::span<const BYTE> m_data;
};

// A packed text: its length byte, then its characters.
void AppendPacked(Frame& body, const std::u16string& text);

// A sub-block of `body`: begun with its id and second byte, closed with its padding and length.
std::size_t Open(Frame& body, BYTE id, BYTE second = 0);
void Close(Frame& body, std::size_t start);

// The record number of a version-1 bearer (1 to 5) of `set` for connection type `variant`.
BYTE RecordNumber(BYTE bearer, std::size_t set, BYTE variant);

struct Record {
    std::size_t set;
    BYTE bearer;  // 1 to 5
};
std::optional<Record> FromRecordNumber(BYTE number);

// Between the record layout's bearer numbers and the version-1 bearers.
BYTE VersionOneBearer(BYTE bearer);
std::optional<BYTE> RecordBearer(BYTE versionOneBearer);

// The version-1 bearers a set carries.
std::vector<BYTE> VersionOneBearers(const WapPhoneSet& set);

// The record layout's sub-blocks of a set, as a server of `version` writes them, and their count.
void AppendSubBlocks(Frame& body, const WapPhoneSet& set, BYTE version);
int SubBlockCount(const WapPhoneSet& set, BYTE version);

// Reads one written sub-block into `set`; false for one that breaks its layout or that this
// version does not know.
bool ParseSubBlock(const Data& block, WapPhoneSet& set, BYTE version);

}  // namespace phone::wap_layout
