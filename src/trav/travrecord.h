// The host record of one TRAV message, and the one bounded writer and reader through which
// every message class builds its requests and reads its replies.
//
// A TRAV message is a PhoNet frame: header bytes 0-3 media, receiver device, sender device,
// resource; 4-5 the wire length (data length + 2, big-endian); 6-7 receiver and sender
// object; then the data, whose byte 0 is the transaction id (UTID) and byte 1 the message
// id. Multi-byte values are big-endian, texts UCS-2 big-endian.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "platform/types.h"

constexpr std::size_t TRAV_DATA_MAX_LEN = 32767;
// The most data bytes one request may carry (the length check refuses TRAV_DATA_MAX_LEN - 2).
constexpr std::size_t kTravMaxRequestData = TRAV_DATA_MAX_LEN - 3;

// Data offsets every message shares.
namespace travdata {
constexpr std::size_t kUtid = 0;
constexpr std::size_t kMessageId = 1;
constexpr std::size_t kFirstField = 2;
}  // namespace travdata

struct TravMessage {
    WORD wMedia = 0;
    WORD wReceiverDevice = 0;
    WORD wSenderDevice = 0;
    WORD wResource = 0;
    WORD wDataLength = 0;  // data bytes in use
    WORD wReceiverObject = 0;
    WORD wSenderObject = 0;
    BYTE abyData[TRAV_DATA_MAX_LEN];

    // A record whose data area is zeroed whole.
    TravMessage() : abyData{} {}
    // A record whose data area reads as zeroed, of which only the first kZeroedHead bytes are
    // written so at first: the rest is zeroed as far as the record's writer, its sending and
    // its receiving reach (Reach, Overwrite), so that a record of 32 KiB costs the bytes a
    // message uses. Bytes written to the area by hand, not through those, lie in the head.
    static std::unique_ptr<TravMessage> ZeroedOnDemand();
    static constexpr std::size_t kZeroedHead = 64;

    // The data bytes in use, never more than the area holds.
    std::span<const BYTE> Data() const { return {abyData, wDataLength < TRAV_DATA_MAX_LEN ? wDataLength : TRAV_DATA_MAX_LEN}; }

    // Writes the zeros that the bytes before `end` read as.
    void Reach(std::size_t end);
    // The `count` bytes from `from` on, which the caller overwrites whole.
    BYTE* Overwrite(std::size_t from, std::size_t count);
    // Zeros from data byte `from` on: only the bytes written so far need it.
    void ClearData(std::size_t from = 0);

private:
    struct OnDemand {};
    explicit TravMessage(OnDemand);  // leaves the area past the head unwritten

    std::size_t m_zeroedEnd = TRAV_DATA_MAX_LEN;  // bytes from here on read as zero, unwritten
};

// Writes fields into a data area from a position on, never past its end: a write that does
// not fit writes nothing and marks the writer failed. A message class checks the size of a
// whole request with Fits before it writes the first byte.
class CTravWriter {
public:
    // Writes the request's fields from data byte `start` (after the UTID and message id).
    explicit CTravWriter(TravMessage& record, std::size_t start = travdata::kFirstField,
                         std::size_t capacity = kTravMaxRequestData)
        : m_data(record.abyData, capacity), m_record(&record), m_position(start)
    {
    }
    // Writes into a buffer of its own from `start`.
    explicit CTravWriter(std::span<BYTE> data, std::size_t start = 0) : m_data(data), m_position(start) {}

    // Whether `count` more bytes fit.
    bool Fits(std::size_t count) const { return m_ok && count <= m_data.size() - m_position; }

    CTravWriter& U8(DWORD value);
    CTravWriter& U16(DWORD value);
    CTravWriter& U32(DWORD value);
    CTravWriter& Bytes(std::span<const BYTE> bytes);
    CTravWriter& Zeros(std::size_t count);
    // UCS-2 characters, big-endian, without a terminator.
    CTravWriter& Ucs2(std::span<const char16_t> text);
    // Zeros up to a multiple of four bytes counted from `blockStart`.
    CTravWriter& PadTo4(std::size_t blockStart);
    // Overwrites a 16-bit value written before (a sub-block's length once it is known).
    CTravWriter& PatchU16(std::size_t at, DWORD value);

    std::size_t Position() const { return m_position; }
    bool Ok() const { return m_ok; }

private:
    BYTE* Take(std::size_t count);

    std::span<BYTE> m_data;
    TravMessage* m_record = nullptr;  // the record written into, whose zeros the writer reaches
    std::size_t m_position;
    bool m_ok = true;
};

// The number of bytes a block of `size` takes once padded to a multiple of four.
constexpr std::size_t PaddedTo4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// Reads fields of received bytes by their offsets; any read past the bytes received
// answers none, so that no length, count or offset a reply carries reaches past them.
class CTravReader {
public:
    // The data the record received (its data length, at most the area).
    explicit CTravReader(const TravMessage& record) : m_data(record.Data()) {}
    explicit CTravReader(std::span<const BYTE> data) : m_data(data) {}

    bool Has(std::size_t at, std::size_t count) const { return at <= m_data.size() && count <= m_data.size() - at; }
    std::optional<BYTE> U8(std::size_t at) const;
    std::optional<WORD> U16(std::size_t at) const;
    std::optional<DWORD> U32(std::size_t at) const;
    std::optional<std::span<const BYTE>> Bytes(std::size_t at, std::size_t count) const;
    // The bytes from `at` to `at + count` as a reader of their own.
    std::optional<CTravReader> Block(std::size_t at, std::size_t count) const;

    std::size_t Size() const { return m_data.size(); }

private:
    std::span<const BYTE> m_data;
};
