#include "trav/travrecord.h"

#include <algorithm>
#include <cstring>

TravMessage::TravMessage(OnDemand) : m_zeroedEnd(kZeroedHead) { std::memset(abyData, 0, kZeroedHead); }

std::unique_ptr<TravMessage> TravMessage::ZeroedOnDemand() { return std::unique_ptr<TravMessage>(new TravMessage(OnDemand{})); }

void TravMessage::Reach(std::size_t end)
{
    end = std::min(end, TRAV_DATA_MAX_LEN);
    if (end > m_zeroedEnd) {
        std::memset(abyData + m_zeroedEnd, 0, end - m_zeroedEnd);
        m_zeroedEnd = end;
    }
}

BYTE* TravMessage::Overwrite(std::size_t from, std::size_t count)
{
    Reach(from);
    m_zeroedEnd = std::max(m_zeroedEnd, std::min(from + count, TRAV_DATA_MAX_LEN));
    return abyData + from;
}

void TravMessage::ClearData(std::size_t from)
{
    if (from < m_zeroedEnd)
        std::memset(abyData + from, 0, m_zeroedEnd - from);
}

BYTE* CTravWriter::Take(std::size_t count)
{
    if (!Fits(count)) {
        m_ok = false;
        return nullptr;
    }
    BYTE* at = m_record ? m_record->Overwrite(m_position, count) : m_data.data() + m_position;
    m_position += count;
    return at;
}

CTravWriter& CTravWriter::U8(DWORD value)
{
    if (BYTE* at = Take(1))
        at[0] = static_cast<BYTE>(value);
    return *this;
}

CTravWriter& CTravWriter::U16(DWORD value)
{
    if (BYTE* at = Take(2)) {
        at[0] = static_cast<BYTE>(value >> 8);
        at[1] = static_cast<BYTE>(value);
    }
    return *this;
}

CTravWriter& CTravWriter::U32(DWORD value)
{
    if (BYTE* at = Take(4))
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<BYTE>(value >> (24 - 8 * i));
    return *this;
}

CTravWriter& CTravWriter::Bytes(std::span<const BYTE> bytes)
{
    if (BYTE* at = Take(bytes.size()))
        std::copy(bytes.begin(), bytes.end(), at);
    return *this;
}

CTravWriter& CTravWriter::Zeros(std::size_t count)
{
    if (BYTE* at = Take(count))
        std::fill_n(at, count, BYTE{0});
    return *this;
}

CTravWriter& CTravWriter::Ucs2(std::span<const char16_t> text)
{
    if (BYTE* at = Take(text.size() * 2))
        for (char16_t c : text) {
            *at++ = static_cast<BYTE>(c >> 8);
            *at++ = static_cast<BYTE>(c);
        }
    return *this;
}

CTravWriter& CTravWriter::PadTo4(std::size_t blockStart)
{
    const std::size_t used = m_position - std::min(blockStart, m_position);
    return Zeros(PaddedTo4(used) - used);
}

CTravWriter& CTravWriter::PatchU16(std::size_t at, DWORD value)
{
    if (at + 2 > m_position) {
        m_ok = false;
        return *this;
    }
    m_data[at] = static_cast<BYTE>(value >> 8);
    m_data[at + 1] = static_cast<BYTE>(value);
    return *this;
}

std::optional<BYTE> CTravReader::U8(std::size_t at) const
{
    if (!Has(at, 1))
        return std::nullopt;
    return m_data[at];
}

std::optional<WORD> CTravReader::U16(std::size_t at) const
{
    if (!Has(at, 2))
        return std::nullopt;
    return static_cast<WORD>(m_data[at] << 8 | m_data[at + 1]);
}

std::optional<DWORD> CTravReader::U32(std::size_t at) const
{
    if (!Has(at, 4))
        return std::nullopt;
    DWORD value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | m_data[at + i];
    return value;
}

std::optional<std::span<const BYTE>> CTravReader::Bytes(std::size_t at, std::size_t count) const
{
    if (!Has(at, count))
        return std::nullopt;
    return m_data.subspan(at, count);
}

std::optional<CTravReader> CTravReader::Block(std::size_t at, std::size_t count) const
{
    const auto bytes = Bytes(at, count);
    if (!bytes)
        return std::nullopt;
    return CTravReader(*bytes);
}
