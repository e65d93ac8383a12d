#include "serverapi/decoder.h"

#include <algorithm>

namespace Qel::ServerApi {

namespace {

using Communication::PhoNet::HeaderSize;
using Communication::PhoNet::LengthFieldEnd;
using Communication::PhoNet::Resource;
using Communication::PhoNet::TransactionId;

std::size_t Bytes(BYTE width) { return width == 8 ? 1 : width == 16 ? 2 : 4; }
std::size_t UnitBytes(CharType type) { return type == CharType::Ucs2 ? 2 : 1; }

char16_t Digit(BYTE digit) { return static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10); }

void CheckType(const OperationName& name, CharType type)
{
    if (type > CharType::Utf8)
        Raise(Error::DecodeUnsupported, name.Text(), "Unknown character type");
}

}  // namespace

CIsiDecoder::CIsiDecoder(const OperationName& name, const CIsiVersion& version, CoderKind kind, std::span<const BYTE> bytes,
                         BYTE resource, const CIsiDecoder* enclosing)
    : m_name(name), m_version(version), m_kind(kind), m_bytes(bytes), m_enclosing(enclosing)
{
    if (kind != CoderKind::Message)
        return;
    if (bytes.size() < HeaderSize)
        Raise(Error::MessageTooShort, name.Text(), DWORD{HeaderSize});
    if (bytes[Resource] != resource)
        Raise(Error::WrongResource, name.Text(), DWORD{resource}, DWORD{bytes[Resource]});
    const DWORD length = Load(&bytes[Communication::PhoNet::Length], kBigEndian, 2);
    const auto expected = static_cast<DWORD>(bytes.size() - LengthFieldEnd);
    if (length != expected)
        Raise(Error::WrongLength, name.Text(), expected, length);
    m_position = TransactionId;
}

void CIsiDecoder::ReadPastEnd() const { Raise(Error::ReadPastEnd, m_name.Text()); }

void CIsiDecoder::Expect(HRESULT error, BYTE order, BYTE width, DWORD id, bool withExpected)
{
    const DWORD received = ReadFieldValue(order, width);
    if (received == id)
        return;
    if (withExpected)
        Raise(error, m_name.Text(), id, received);
    Raise(error, m_name.Text(), received);
}

void CIsiDecoder::ExpectMessageId(BYTE order, BYTE width, DWORD id) { Expect(Error::WrongMessageId, order, width, id, true); }
void CIsiDecoder::ExpectSubMessageId(BYTE order, BYTE width, DWORD id) { Expect(Error::WrongSubMessageId, order, width, id, true); }
void CIsiDecoder::ExpectSubBlockId(BYTE order, BYTE width, DWORD id) { Expect(Error::UnexpectedSubBlock, order, width, id, false); }

void CIsiDecoder::ReadSubBlockLength(BYTE order, BYTE width)
{
    const DWORD length = ReadFieldValue(order, width);
    if (length > m_bytes.size())
        Raise(Error::SubBlockTooLong, m_name.Text(), length, static_cast<DWORD>(m_bytes.size()));
    m_declaredLength = length;
}

void CIsiDecoder::CheckCount16(DWORD count) const
{
    if (count > 0xFFFF)
        Raise(Error::CountTooLarge, count, DWORD{0xFFFF});
}

DWORD CIsiDecoder::ReadCount16(BYTE order, BYTE width)
{
    const DWORD count = ReadFieldValue(order, width);
    CheckCount16(count);
    return count;
}

void CIsiDecoder::SkipFiller(DWORD bits)
{
    const std::size_t count = bits == 0 ? 0 : (bits - 1) / 8 + 1;
    m_position += std::min(count, m_bytes.size() - m_position);
}

void CIsiDecoder::AlignTo(DWORD bits)
{
    const std::size_t unit = bits / 8;
    if (unit > 1)
        m_position = std::min(m_bytes.size(), m_position + ((unit - (m_position & (unit - 1))) & (unit - 1)));
}

DWORD CIsiDecoder::PeekSubBlockId(BYTE width) const
{
    const std::size_t count = width == 16 ? 2 : 1;
    if (count > m_bytes.size() - m_position)
        Raise(Error::NoSubBlockId, m_name.Text());
    return Load(m_bytes.data() + m_position, kBigEndian, count);
}

std::size_t CIsiDecoder::Remaining() const
{
    if (m_kind == CoderKind::SubBlock)
        return m_declaredLength > m_position ? m_declaredLength - m_position : 0;
    return m_bytes.size() - m_position;
}

bool CIsiDecoder::ReadCharacter(BYTE order, CharType type, std::u16string& out, std::size_t& units)
{
    switch (type) {
    case CharType::Bit8: {
        const BYTE code = *Take(1);
        ++units;
        if (code == 0)
            return false;
        out.push_back(code);
        return true;
    }
    case CharType::Bcd: {
        const BYTE pair = *Take(1);
        ++units;
        const BYTE high = pair >> 4;
        const BYTE low = pair & 0x0F;
        out.push_back(Digit(order == kBigEndian ? high : low));
        out.push_back(Digit(order == kBigEndian ? low : high));
        return true;
    }
    case CharType::Ucs2: {
        const auto unit = static_cast<char16_t>(ReadFieldValue(order, 16));
        ++units;
        if (unit == 0)
            return false;
        out.push_back(unit);
        return true;
    }
    default: {  // UTF-8, in its one-, two- and three-byte forms
        const int first = *Take(1);
        ++units;
        if (first == 0)
            return false;
        int code = first;
        if (first >= 0xE0) {
            const BYTE* rest = Take(2);
            units += 2;
            code = (first & 0x0F) * 4096 + (rest[0] & 0x3F) * 64 + (rest[1] & 0x3F);
        } else if (first >= 0x80) {
            const int second = *Take(1);
            ++units;
            code = (first - 0xC0) * 64 + (second - 0x80);
        }
        out.push_back(static_cast<char16_t>(code));
        return true;
    }
    }
}

void CIsiDecoder::ReadFixedString(BYTE order, CharType type, std::u16string& out, DWORD size)
{
    CheckType(m_name, type);
    if (type == CharType::Bit8 && size <= m_bytes.size() - m_position) {
        // The characters up to a zero, then the rest of the units, at once.
        const BYTE* first = Take(size);
        const BYTE* end = std::find(first, first + size, BYTE{0});
        out.append(first, end);
        return;
    }
    std::size_t used = 0;
    while (used < size && ReadCharacter(order, type, out, used)) {
    }
    if (used < size)
        Take((size - used) * UnitBytes(type));
}

void CIsiDecoder::ReadStringToEnd(BYTE order, CharType type, std::u16string& out)
{
    CheckType(m_name, type);
    std::size_t used = 0;
    while (Remaining() >= UnitBytes(type) && ReadCharacter(order, type, out, used)) {
    }
}

void CIsiDecoder::DecodeValueList(BYTE order, BYTE width, std::vector<DWORD>& out, std::size_t count)
{
    const std::size_t size = Bytes(width);
    if (count > (m_bytes.size() - m_position) / size)
        Raise(Error::ReadPastEnd, m_name.Text());
    const std::size_t first = out.size();
    out.resize(first + count);
    const BYTE* const at = Take(count * size);
    // The width fixed in each loop, so that the load is not chosen value by value.
    const auto loadAll = [&](std::size_t bytes) {
        for (std::size_t i = 0; i < count; ++i)
            out[first + i] = Load(at + i * bytes, order, bytes);
    };
    if (size == 1)
        loadAll(1);
    else if (size == 2)
        loadAll(2);
    else
        loadAll(4);
}

std::size_t CIsiDecoder::EndSubBlock()
{
    if (m_kind != CoderKind::SubBlock)
        return m_position;
    if (m_position > m_declaredLength)
        Raise(Error::SubBlockEnd, m_name.Text(), static_cast<DWORD>(m_position), static_cast<DWORD>(m_declaredLength));
    while (m_position < m_declaredLength) {
        if (m_bytes[m_position] != 0)
            Raise(Error::SubBlockEnd, m_name.Text(), static_cast<DWORD>(m_position), static_cast<DWORD>(m_declaredLength));
        ++m_position;
    }
    return m_declaredLength;
}

}  // namespace Qel::ServerApi
