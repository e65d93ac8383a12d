#include "serverapi/encoder.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/codepage.h"

namespace Qel::ServerApi {

namespace {

constexpr std::size_t kReservedBytes = 1000;
constexpr BYTE kBcdPadding = 15;
constexpr std::size_t kMaxMessageLength = 0xFFFF;

BYTE Bytes(BYTE width) { return width == 8 ? 1 : width == 16 ? 2 : 4; }

// Calls `unit` with each code unit of `text` by character type: bytes, BCD digits, UCS-2
// units or UTF-8 bytes; a character the type cannot hold fails.
template <class Unit>
void ForEachUnit(CharType type, std::u16string_view text, Unit&& unit)
{
    for (const char16_t c : text) {
        switch (type) {
        case CharType::Bit8:
            if (c > 0xFF)
                Raise(Error::CharacterTooLarge, std::string(1, static_cast<char>(c & 0xFF)), DWORD{c});
            unit(c);
            break;
        case CharType::Bcd:
            if (c >= u'0' && c <= u'9')
                unit(static_cast<WORD>(c - u'0'));
            else if (c >= u'A' && c <= u'F')
                unit(static_cast<WORD>(c - u'A' + 10));
            else if (c >= u'a' && c <= u'f')
                unit(static_cast<WORD>(c - u'a' + 10));
            else if (c == u' ')
                unit(kBcdPadding);
            else
                Raise(Error::BadBcdCharacter, std::string(1, static_cast<char>(c & 0xFF)), DWORD{c});
            break;
        case CharType::Ucs2:
            unit(c);
            break;
        default:  // UTF-8
            if (c < 0x80) {
                unit(c);
            } else if (c < 0x800) {
                unit(static_cast<WORD>(0xC0 + (c >> 6)));
                unit(static_cast<WORD>(0x80 + (c & 0x3F)));
            } else {
                unit(static_cast<WORD>(0xE0 + (c >> 12)));
                unit(static_cast<WORD>(0x80 + ((c >> 6) & 0x3F)));
                unit(static_cast<WORD>(0x80 + (c & 0x3F)));
            }
        }
    }
}

std::size_t CountUnits(CharType type, std::u16string_view text)
{
    std::size_t count = 0;
    ForEachUnit(type, text, [&](WORD) { ++count; });
    return count;
}

void CheckType(const OperationName& name, CharType type)
{
    if (type > CharType::Utf8)
        Raise(Error::EncodeUnsupported, name.Text(), "Unknown character type");
}

}  // namespace

void CFieldRef::SetValue(LONGLONG value) const
{
    if (!m_encoder)
        throw std::logic_error("a deferred field that was never reserved was set");
    CIsiEncoder& encoder = *m_encoder;
    const std::size_t last = m_position + Bytes(m_width) - 1;
    if (last >= encoder.GetSize())
        Raise(Error::DeferredOutside, encoder.Name().Text(), static_cast<DWORD>(last), static_cast<DWORD>(encoder.GetSize()));
    const bool fits = m_width == 8    ? value >= -128 && value <= 0xFF
                      : m_width == 16 ? value >= -32768 && value <= 0xFFFF
                                      : true;
    if (!fits)
        Raise(Error::DeferredTooLarge, encoder.Name().Text(), DWORD{m_width}, static_cast<DWORD>(value));
    encoder.PutAt(m_position, m_order, m_width, static_cast<DWORD>(value));
}

CIsiEncoder::CIsiEncoder(const OperationName& name, const CIsiVersion& version, CoderKind kind, BYTE resource,
                         CIsiEncoder* enclosing)
    : m_name(name), m_version(version), m_kind(kind), m_out(enclosing ? enclosing->m_out : &m_own),
      m_start(m_out->used), m_enclosing(enclosing)
{
    if (!enclosing)
        m_own.bytes.resize(kReservedBytes);
    if (kind == CoderKind::Message) {
        BYTE* header = Grow(Communication::PhoNet::HeaderSize);
        header[2] = 0x10;
        header[3] = resource;
    }
}

void CIsiEncoder::Expand(std::size_t count)
{
    m_out->bytes.resize(std::max(m_out->bytes.size() * 2, m_out->used + count));
}

void CIsiEncoder::RaiseValueTooLarge(const OperationName& name, BYTE width, DWORD value, const char* field)
{
    std::string where = name.Text();
    if (field)
        where += std::string(" Field: ") + field;
    Raise(Error::ValueTooLarge, where, value, DWORD{width});
}

void CIsiEncoder::BeginLength(BYTE order, BYTE width)
{
    if (width > 16)
        Raise(Error::EncodeUnsupported, m_name.Text(), "32-bit sub block IDs");
    m_hasLength = true;
    m_lengthOrder = order;
    m_lengthWidth = width;
    m_lengthPosition = GetSize();
    Put(order, width, 0);
}

CFieldRef CIsiEncoder::ReserveField(BYTE order, BYTE width)
{
    CFieldRef field(this, order, width, GetSize());
    Put(order, width, 0);
    return field;
}

DWORD CIsiEncoder::WriteString(BYTE order, CharType type, bool terminator, std::u16string_view text)
{
    CheckType(m_name, type);
    if (WriteBytesAtOnce(type, text)) {
        if (terminator)
            Grow(1);
        return static_cast<DWORD>(text.size() + (terminator ? 1 : 0));
    }
    UnitWriter writer(*this, order, type);
    ForEachUnit(type, text, writer);
    if (terminator)
        writer(0);
    if (type == CharType::Bcd && writer.Units() % 2)
        writer(kBcdPadding);
    return static_cast<DWORD>(type == CharType::Bcd ? writer.Units() / 2 : writer.Units());
}

void CIsiEncoder::WriteCountedString(BYTE order, CharType type, bool terminator, std::u16string_view text, const CFieldRef& count)
{
    count.SetValue(WriteString(order, type, terminator, text));
}

void CIsiEncoder::WriteFixedString(BYTE order, CharType type, bool terminator, std::u16string_view text, DWORD size)
{
    CheckType(m_name, type);
    const std::size_t units = CountUnits(type, text) + (terminator ? 1 : 0);
    const bool bcd = type == CharType::Bcd;
    const std::size_t room = bcd ? std::size_t{size} * 2 : size;
    if (units > room) {
        const HRESULT code = bcd ? Error::BcdTextTooLong : terminator ? Error::TerminatedTextTooLong : Error::TextTooLong;
        Raise(code, m_name.Text(), platform::to_narrow(text), size);
    }
    UnitWriter writer(*this, order, type);
    ForEachUnit(type, text, writer);
    if (terminator)
        writer(0);
    while (writer.Units() < room)
        writer(bcd ? kBcdPadding : 0);
}

void CIsiEncoder::EncodeValueList(BYTE order, BYTE width, const std::vector<DWORD>& values, std::size_t count)
{
    if (count != values.size())
        Raise(Error::CountMismatch, m_name.Text(), static_cast<DWORD>(count), static_cast<DWORD>(values.size()));
    const DWORD largest = width == 8 ? 0xFF : width == 16 ? 0xFFFF : 0xFFFFFFFF;
    // One test of all the values' bits, the first too large one named only when there is one.
    DWORD bits = 0;
    for (const DWORD value : values)
        bits |= value;
    if (bits > largest)
        ValueTooLarge(width, *std::ranges::find_if(values, [&](DWORD value) { return value > largest; }), nullptr);
    const BYTE unit = Bytes(width);
    BYTE* at = Grow(values.size() * unit);
    const auto storeAll = [&](BYTE w) {
        for (const DWORD value : values) {
            Store(at, order, w, value);
            at += unit;
        }
    };
    // The width fixed in each loop, so that the store is not chosen value by value.
    if (width == 8)
        storeAll(8);
    else if (width == 16)
        storeAll(16);
    else
        storeAll(32);
}

void CIsiEncoder::Complete()
{
    const std::size_t size = GetSize();
    if (m_kind == CoderKind::Message) {
        const std::size_t length = size - Communication::PhoNet::LengthFieldEnd;
        if (length > kMaxMessageLength)
            Raise(Error::MessageTooLong, m_name.Text(), static_cast<DWORD>(length / 1024));
        PutAt(Communication::PhoNet::Length, kBigEndian, 16, static_cast<DWORD>(length));
    } else if (m_kind == CoderKind::SubBlock) {
        if (size % 4)
            Raise(Error::SubBlockNotAligned, m_name.Text(), static_cast<DWORD>(size));
        if (m_hasLength) {
            if (size > (m_lengthWidth == 8 ? 0xFFu : 0xFFFFu))
                Raise(Error::SubBlockTooLarge, m_name.Text(), static_cast<DWORD>(size));
            PutAt(m_lengthPosition, m_lengthOrder, m_lengthWidth, static_cast<DWORD>(size));
        }
    }
}

counting_ptr<MessageBytes> CIsiEncoder::Finish()
{
    Complete();
    try {
        const BYTE* first = m_out->bytes.data();
        if (m_enclosing)
            return counting_ptr<MessageBytes>(new MessageBytes(first + m_start, first + m_out->used));
        m_own.bytes.resize(m_own.used);
        return counting_ptr<MessageBytes>(new MessageBytes(std::move(m_own.bytes)));
    } catch (const std::bad_alloc&) {
        Raise(Error::NoMemory, m_name.Text());
    }
}

bool CIsiEncoder::WriteBytesAtOnce(CharType type, std::u16string_view text)
{
    if (type != CharType::Bit8 && type != CharType::Utf8)
        return false;
    const char16_t limit = type == CharType::Bit8 ? 0x100 : 0x80;
    BYTE* const first = Grow(text.size());
    BYTE* at = first;
    for (const char16_t c : text) {
        if (c >= limit) {
            // Given back as the zeros that bytes not yet written are.
            std::fill(first, at, BYTE{0});
            m_out->used -= text.size();
            return false;
        }
        *at++ = static_cast<BYTE>(c);
    }
    return true;
}

void CIsiEncoder::UnitWriter::operator()(WORD unit)
{
    ++m_units;
    switch (m_type) {
    case CharType::Bcd:
        // Two digits a byte: with big-endian order the first in the high nibble.
        if (m_units % 2) {
            m_pending = static_cast<BYTE>(unit & 0x0F);
        } else {
            const BYTE second = static_cast<BYTE>(unit & 0x0F);
            *m_encoder.Grow(1) = static_cast<BYTE>(m_order == kBigEndian ? m_pending << 4 | second : second << 4 | m_pending);
        }
        break;
    case CharType::Ucs2:
        m_encoder.Put(m_order, 16, unit);
        break;
    default:
        *m_encoder.Grow(1) = static_cast<BYTE>(unit);
    }
}

}  // namespace Qel::ServerApi
