#include "serverapi/encoder.h"

#include <new>

#include "platform/codepage.h"

namespace Qel::ServerApi {

namespace {

constexpr std::size_t kReservedBytes = 1000;
constexpr BYTE kBcdPadding = 15;
constexpr std::size_t kMaxMessageLength = 0xFFFF;

BYTE Bytes(BYTE width) { return width == 8 ? 1 : width == 16 ? 2 : 4; }

// The code units of `text` by character type: bytes, BCD digits, UCS-2 units or UTF-8
// bytes. The BCD digits are not yet padded to whole bytes.
std::vector<WORD> TextUnits(const OperationName& name, CharType type, std::u16string_view text)
{
    std::vector<WORD> units;
    units.reserve(text.size() * (type == CharType::Utf8 ? 3 : 1));
    for (const char16_t c : text) {
        switch (type) {
        case CharType::Bit8:
            if (c > 0xFF)
                Raise(Error::CharacterTooLarge, std::string(1, static_cast<char>(c & 0xFF)), DWORD{c});
            units.push_back(c);
            break;
        case CharType::Bcd:
            if (c >= u'0' && c <= u'9')
                units.push_back(static_cast<WORD>(c - u'0'));
            else if (c >= u'A' && c <= u'F')
                units.push_back(static_cast<WORD>(c - u'A' + 10));
            else if (c >= u'a' && c <= u'f')
                units.push_back(static_cast<WORD>(c - u'a' + 10));
            else if (c == u' ')
                units.push_back(kBcdPadding);
            else
                Raise(Error::BadBcdCharacter, std::string(1, static_cast<char>(c & 0xFF)), DWORD{c});
            break;
        case CharType::Ucs2:
            units.push_back(c);
            break;
        case CharType::Utf8:
            if (c < 0x80) {
                units.push_back(c);
            } else if (c < 0x800) {
                units.push_back(static_cast<WORD>(0xC0 + (c >> 6)));
                units.push_back(static_cast<WORD>(0x80 + (c & 0x3F)));
            } else {
                units.push_back(static_cast<WORD>(0xE0 + (c >> 12)));
                units.push_back(static_cast<WORD>(0x80 + ((c >> 6) & 0x3F)));
                units.push_back(static_cast<WORD>(0x80 + (c & 0x3F)));
            }
            break;
        default:
            Raise(Error::EncodeUnsupported, name.Text(), "Unknown character type");
        }
    }
    return units;
}

void CheckType(const OperationName& name, CharType type)
{
    if (type > CharType::Utf8)
        Raise(Error::EncodeUnsupported, name.Text(), "Unknown character type");
}

}  // namespace

void CFieldRef::SetValue(LONGLONG value) const
{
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
      m_start(m_out->size()), m_enclosing(enclosing)
{
    if (!enclosing)
        m_own.reserve(kReservedBytes);
    if (kind == CoderKind::Message) {
        const BYTE header[Communication::PhoNet::HeaderSize] = {0x00, 0x00, 0x10, resource, 0x00, 0x00, 0x00, 0x00};
        m_out->insert(m_out->end(), std::begin(header), std::end(header));
    }
}

void CIsiEncoder::WriteField(BYTE order, BYTE width, DWORD value, const char* field)
{
    if ((width == 8 && value > 0xFF) || (width == 16 && value > 0xFFFF)) {
        std::string where = m_name.Text();
        if (field)
            where += std::string(" Field: ") + field;
        Raise(Error::ValueTooLarge, where, value, DWORD{width});
    }
    Put(order, width, value);
}

void CIsiEncoder::AlignTo(DWORD bits)
{
    const std::size_t unit = bits / 8;
    if (unit > 1)
        m_out->insert(m_out->end(), (unit - GetSize() % unit) % unit, 0);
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
    std::vector<WORD> units = TextUnits(m_name, type, text);
    if (terminator)
        units.push_back(0);
    if (type == CharType::Bcd && units.size() % 2)
        units.push_back(kBcdPadding);
    WriteUnits(order, type, units);
    return static_cast<DWORD>(type == CharType::Bcd ? units.size() / 2 : units.size());
}

void CIsiEncoder::WriteCountedString(BYTE order, CharType type, bool terminator, std::u16string_view text, const CFieldRef& count)
{
    count.SetValue(WriteString(order, type, terminator, text));
}

void CIsiEncoder::WriteFixedString(BYTE order, CharType type, bool terminator, std::u16string_view text, DWORD size)
{
    CheckType(m_name, type);
    std::vector<WORD> units = TextUnits(m_name, type, text);
    if (terminator)
        units.push_back(0);
    if (type == CharType::Bcd) {
        if (units.size() > std::size_t{size} * 2)
            Raise(Error::BcdTextTooLong, m_name.Text(), platform::to_narrow(text), size);
        units.resize(std::size_t{size} * 2, kBcdPadding);
    } else {
        if (units.size() > size)
            Raise(terminator ? Error::TerminatedTextTooLong : Error::TextTooLong, m_name.Text(), platform::to_narrow(text), size);
        units.resize(size, 0);
    }
    WriteUnits(order, type, units);
}

void CIsiEncoder::EncodeValueList(BYTE order, BYTE width, const std::vector<DWORD>& values, std::size_t count)
{
    if (count != values.size())
        Raise(Error::CountMismatch, m_name.Text(), static_cast<DWORD>(count), static_cast<DWORD>(values.size()));
    for (const DWORD value : values)
        WriteField(order, width, value);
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
        if (m_enclosing)
            return counting_ptr<MessageBytes>(new MessageBytes(m_out->begin() + static_cast<std::ptrdiff_t>(m_start), m_out->end()));
        return counting_ptr<MessageBytes>(new MessageBytes(std::move(m_own)));
    } catch (const std::bad_alloc&) {
        Raise(Error::NoMemory, m_name.Text());
    }
}

void CIsiEncoder::Put(BYTE order, BYTE width, DWORD value)
{
    const BYTE count = Bytes(width);
    m_out->insert(m_out->end(), count, 0);
    PutAt(GetSize() - count, order, width, value);
}

void CIsiEncoder::PutAt(std::size_t position, BYTE order, BYTE width, DWORD value)
{
    const BYTE count = Bytes(width);
    BYTE* at = m_out->data() + m_start + position;
    for (BYTE i = 0; i < count; ++i) {
        const BYTE shift = static_cast<BYTE>(8 * (order == kBigEndian ? count - 1 - i : i));
        at[i] = static_cast<BYTE>(value >> shift);
    }
}

void CIsiEncoder::WriteUnits(BYTE order, CharType type, const std::vector<WORD>& units)
{
    switch (type) {
    case CharType::Bcd:
        for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
            const WORD first = units[i];
            const WORD second = units[i + 1];
            m_out->push_back(static_cast<BYTE>(order == kBigEndian ? first << 4 | second : second << 4 | first));
        }
        break;
    case CharType::Ucs2:
        for (const WORD unit : units)
            Put(order, 16, unit);
        break;
    default:
        for (const WORD unit : units)
            m_out->push_back(static_cast<BYTE>(unit));
    }
}

}  // namespace Qel::ServerApi
