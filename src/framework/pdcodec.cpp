#include "framework/pdcodec.h"

#include <array>
#include <bit>
#include <new>
#include <optional>

#include "base/errortext.h"
#include "base/exceptions.h"

using namespace ProductDataError;

namespace {

template <class... Inserts>
[[noreturn]] void Throw(const std::string& messageDll, HRESULT code, const Inserts&... inserts)
{
    throw Qel::CHrException(SourcePosition(), ReportModuleError(messageDll, code, inserts...));
}

constexpr const char kUnknownCharacterType[] = "Unknown character type";

bool IsKnownType(DWORD type) { return type <= PdUtf8; }

std::size_t UnitBytes(DWORD type) { return type == PdUcs2 ? 2 : 1; }

// The UTF-8 form that a lead byte starts: the continuation bytes that follow, the code bits
// of the lead, and the lowest code of the form (below it the form is overlong). None for a
// byte that cannot start a character.
struct Utf8Form {
    std::size_t more;
    char32_t bits;
    char32_t lowest;
};

std::optional<Utf8Form> Utf8FormOf(unsigned lead)
{
    if (lead < 0x80)
        return Utf8Form{0, lead, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return Utf8Form{1, lead & 0x1F, 0x80};
    if (lead >= 0xE0 && lead <= 0xEF)
        return Utf8Form{2, lead & 0x0F, 0x800};
    if (lead >= 0xF0 && lead <= 0xF4)
        return Utf8Form{3, lead & 0x07, 0x10000};
    return std::nullopt;
}

// The library of the error texts, looked up when an error is raised only: it asks the file system.
std::string MessageDll() { return GetSupportDllPath(kDataItemsMessageDll); }

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void PutUtf8(std::vector<unsigned char>& bytes, char32_t code)
{
    static constexpr unsigned kLeadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int more = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    bytes.push_back(static_cast<unsigned char>(kLeadBits[more] | code >> (6 * more)));
    for (int k = more - 1; k >= 0; --k)
        bytes.push_back(static_cast<unsigned char>(0x80 | (code >> (6 * k) & 0x3F)));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CPdDecoder

CPdDecoder::CPdDecoder(std::string name, std::vector<unsigned char> bytes, IDLogInterface* log, int flag)
    : m_log(log),
      m_name(std::move(name)),
      m_bytes(std::move(bytes)),
      m_flag(flag)
{
}

BYTE CPdDecoder::ReadByte() { return static_cast<BYTE>(ReadUnsigned(0, 1)); }
WORD CPdDecoder::Read16(DWORD order) { return static_cast<WORD>(ReadUnsigned(order, 2)); }
DWORD CPdDecoder::Read32(DWORD order) { return static_cast<DWORD>(ReadUnsigned(order, 4)); }
ULONGLONG CPdDecoder::Read64(DWORD order) { return ReadUnsigned(order, 8); }

// A 32-bit value read as two 16-bit halves, high half first for big-endian, each half in
// the same order (and a 64-bit value as two such 32-bit halves) is plain big- or
// little-endian byte order, which this reads in one step.
ULONGLONG CPdDecoder::ReadUnsigned(DWORD order, std::size_t count)
{
    if (BytesLeft() < count)
        ThrowReadPastEnd();
    const unsigned char* first = m_bytes.data() + m_position;
    ULONGLONG value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | (order ? first[count - 1 - i] : first[i]);
    m_position += count;
    return value;
}

void CPdDecoder::ReadSignedField(DWORD order, DWORD width, LONG& value)
{
    if (width == 8)
        value = static_cast<std::int8_t>(ReadByte());
    else if (width == 16)
        value = static_cast<SHORT>(Read16(order));
    else
        value = static_cast<LONG>(Read32(order));
}

void CPdDecoder::ReadUnsignedField(DWORD order, DWORD width, DWORD& value)
{
    if (width == 8)
        value = ReadByte();
    else if (width == 16)
        value = Read16(order);
    else
        value = Read32(order);
}

void CPdDecoder::ReadDouble(DWORD order, DWORD /*width*/, double& value) { value = std::bit_cast<double>(Read64(order)); }

void CPdDecoder::ReadFixedString(DWORD order, DWORD type, DWORD flag, std::u16string& text, DWORD size)
{
    ReadText(order, type, flag, text, size);
}

void CPdDecoder::ReadStringToEnd(DWORD order, DWORD type, DWORD flag, std::u16string& text)
{
    // Halving the count would silently drop the last byte of an odd count.
    if (type == PdUcs2 && BytesLeft() % 2 != 0)
        ThrowMalformed("16-bit text of an odd number of bytes (" + std::to_string(BytesLeft()) + ")");
    ReadText(order, type, flag, text, BytesLeft() / UnitBytes(type));
}

void CPdDecoder::ReadText(DWORD order, DWORD type, DWORD flag, std::u16string& text, std::size_t units)
{
    if (!IsKnownType(type))
        Throw(MessageDll(), CannotRead, m_name, kUnknownCharacterType);
    if (BytesLeft() / UnitBytes(type) < units)
        ThrowReadPastEnd();
    std::u16string decoded;
    switch (type) {
    case PdAscii:
        decoded = DecodeAscii(units);
        break;
    case PdBcd:
        decoded = DecodeBcd(flag, units);
        break;
    case PdUcs2:
        decoded = DecodeUcs2(order, units);
        break;
    default:
        decoded = DecodeUtf8(units);
        break;
    }
    m_position += units * UnitBytes(type);  // the whole field, whatever follows a terminator
    text = std::move(decoded);
}

// The byte codes are the characters: 8-bit texts are Latin-1 here, both ways.
std::u16string CPdDecoder::DecodeAscii(std::size_t units) const
{
    const unsigned char* field = m_bytes.data() + m_position;
    std::u16string text;
    for (std::size_t i = 0; i < units && field[i] != 0; ++i)
        text += static_cast<char16_t>(field[i]);
    return text;
}

std::u16string CPdDecoder::DecodeBcd(DWORD flag, std::size_t units) const
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const unsigned char* field = m_bytes.data() + m_position;
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned high = field[i] >> 4, low = field[i] & 0x0F;
        text += kDigits[flag ? low : high];
        text += kDigits[flag ? high : low];
    }
    return text;
}

std::u16string CPdDecoder::DecodeUcs2(DWORD order, std::size_t units) const
{
    const unsigned char* field = m_bytes.data() + m_position;
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned first = field[2 * i], second = field[2 * i + 1];
        const auto unit = static_cast<char16_t>(order ? second << 8 | first : first << 8 | second);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// One-, two- and three-byte forms give one 16-bit unit each (the encoder's forms, lone
// surrogates included); a four-byte form gives a surrogate pair. Anything else (a stray
// continuation byte, an overlong or cut-off form) is refused rather than read as some
// other character, which would then be written back as different bytes.
std::u16string CPdDecoder::DecodeUtf8(std::size_t units) const
{
    const unsigned char* field = m_bytes.data() + m_position;
    std::u16string text;
    for (std::size_t i = 0; i < units && field[i] != 0;) {
        const std::size_t start = i;
        const std::optional<Utf8Form> form = Utf8FormOf(field[i++]);
        if (!form || units - i < form->more)
            ThrowMalformedUtf8(start);
        char32_t code = form->bits;
        for (std::size_t k = 0; k < form->more; ++k) {
            const unsigned next = field[i++];
            if ((next & 0xC0) != 0x80)
                ThrowMalformedUtf8(start);
            code = code << 6 | (next & 0x3F);
        }
        if (code < form->lowest || code > 0x10FFFF)
            ThrowMalformedUtf8(start);
        if (code < 0x10000) {
            text += static_cast<char16_t>(code);
        } else {
            code -= 0x10000;
            text += static_cast<char16_t>(0xD800 + (code >> 10));
            text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
    }
    return text;
}

void CPdDecoder::ThrowReadPastEnd() const { Throw(MessageDll(), ReadPastEnd, m_name); }

void CPdDecoder::ThrowMalformed(const std::string& why) const { Throw(MessageDll(), CannotRead, m_name, why); }

void CPdDecoder::ThrowMalformedUtf8(std::size_t offset) const
{
    ThrowMalformed("malformed UTF-8 at byte " + std::to_string(m_position + offset));
}

// ---------------------------------------------------------------------------------------
// CPdEncoder

CPdEncoder::CPdEncoder(std::string name, IDLogInterface* log, int flag)
    : m_log(log), m_name(std::move(name)), m_flag(flag)
{
    m_bytes.reserve(1000);
}

void CPdEncoder::PushByte(BYTE value) { AppendUnsigned(0, value, 1); }
void CPdEncoder::Write16(DWORD order, WORD value) { AppendUnsigned(order, value, 2); }
void CPdEncoder::Write32(DWORD order, DWORD value) { AppendUnsigned(order, value, 4); }
void CPdEncoder::Write64(DWORD order, DWORD low, DWORD high) { AppendUnsigned(order, ULONGLONG{high} << 32 | low, 8); }

// As the decoder: the halves rule is plain big- or little-endian byte order.
void CPdEncoder::AppendUnsigned(DWORD order, ULONGLONG value, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[order ? i : count - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
    Append(bytes);
}

void CPdEncoder::WriteSignedField(DWORD order, DWORD width, LONG value, std::string_view field)
{
    const bool fits = width == 8 ? value >= -128 && value <= 127 : width != 16 || (value >= -32768 && value <= 32767);
    if (!fits)
        Throw(MessageDll(), SignedOutOfRange, FieldName(field), value, width);
    WriteField(order, width, static_cast<DWORD>(value));
}

void CPdEncoder::WriteUnsignedField(DWORD order, DWORD width, DWORD value, std::string_view field)
{
    const bool fits = width == 8 ? value <= 0xFF : width != 16 || value <= 0xFFFF;
    if (!fits)
        Throw(MessageDll(), UnsignedOutOfRange, FieldName(field), value, width);
    WriteField(order, width, value);
}

// The low 8 or 16 bits for those widths, 32 bits for any other.
void CPdEncoder::WriteField(DWORD order, DWORD width, DWORD bits)
{
    if (width == 8)
        PushByte(static_cast<BYTE>(bits));
    else if (width == 16)
        Write16(order, static_cast<WORD>(bits));
    else
        Write32(order, bits);
}

void CPdEncoder::WriteDouble(DWORD order, DWORD /*width*/, double value)
{
    const auto bits = std::bit_cast<ULONGLONG>(value);
    Write64(order, static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32));
}

void CPdEncoder::WriteString(DWORD order, DWORD type, bool terminator, std::u16string_view text)
{
    if (type == PdBcd) {
        const std::vector<BYTE> digits = BcdDigits(text);
        Append(PackBcd(order, digits, digits.size() + digits.size() % 2));
        return;
    }
    std::vector<unsigned char> bytes = EncodeUnits(order, type, text);
    if (terminator)
        bytes.resize(bytes.size() + UnitBytes(type), 0);
    Append(bytes);
}

void CPdEncoder::WriteFixedString(DWORD order, DWORD type, bool terminator, std::u16string_view text, DWORD size)
{
    if (type == PdBcd) {
        const std::vector<BYTE> digits = BcdDigits(text);
        if (digits.size() > 2 * std::size_t{size})
            Throw(MessageDll(), BcdTextTooLong, m_name, text, size);
        RequireRoom(size);
        Append(PackBcd(order, digits, 2 * std::size_t{size}));
        return;
    }
    std::vector<unsigned char> bytes = EncodeUnits(order, type, text);
    const std::size_t unitBytes = UnitBytes(type);
    if (bytes.size() / unitBytes + (terminator ? 1 : 0) > size)
        Throw(MessageDll(), terminator ? TextAndTerminatorTooLong : TextTooLong, m_name, text, size);
    RequireRoom(ULONGLONG{size} * unitBytes);
    bytes.resize(std::size_t{size} * unitBytes, 0);
    Append(bytes);
}

PdBytes CPdEncoder::GetResult()
{
    // Every allocation comes before the bytes move, so a failure leaves them here.
    PdBytes result;
    try {
        result = PdBytes(new std::vector<unsigned char>());
    } catch (const std::bad_alloc&) {
        Throw(MessageDll(), NoRoom, m_name);
    }
    result->swap(m_bytes);
    return result;
}

// The code units of a text of type 0, 2 or 3 as bytes.
std::vector<unsigned char> CPdEncoder::EncodeUnits(DWORD order, DWORD type, std::u16string_view text) const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * UnitBytes(type));
    const auto put = [&bytes](char32_t value) { bytes.push_back(static_cast<unsigned char>(value)); };
    switch (type) {
    case PdAscii:
        for (const char16_t c : text) {
            if (c > 0xFF) {
                const std::u16string character(1, c);
                Throw(MessageDll(), CharacterAbove255, character, DWORD{c});
            }
            put(c);
        }
        break;
    case PdUcs2:
        for (const char16_t c : text) {
            put(order ? c : c >> 8);
            put(order ? c >> 8 : c);
        }
        break;
    case PdUtf8:
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A surrogate pair is one character of four bytes; a lone surrogate stays a unit
            // of three, as every other unit from 0x800 on.
            char32_t code = text[i];
            if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
            PutUtf8(bytes, code);
        }
        break;
    default:
        Throw(MessageDll(), CannotWrite, m_name, kUnknownCharacterType);
    }
    return bytes;
}

std::vector<BYTE> CPdEncoder::BcdDigits(std::u16string_view text) const
{
    std::vector<BYTE> digits;
    digits.reserve(text.size());
    for (const char16_t c : text) {
        if (c >= u'0' && c <= u'9')
            digits.push_back(static_cast<BYTE>(c - u'0'));
        else if (c >= u'A' && c <= u'F')
            digits.push_back(static_cast<BYTE>(c - u'A' + 10));
        else if (c >= u'a' && c <= u'f')
            digits.push_back(static_cast<BYTE>(c - u'a' + 10));
        else if (c == u' ')
            digits.push_back(15);
        else {
            const std::u16string character(1, c);
            Throw(MessageDll(), NotABcdCharacter, character, DWORD{c});
        }
    }
    return digits;
}

// `count` digits (even), two per byte, the missing ones 15; big-endian order puts the first
// digit of each pair in the high nibble.
std::vector<unsigned char> CPdEncoder::PackBcd(DWORD order, const std::vector<BYTE>& digits, std::size_t count)
{
    std::vector<unsigned char> bytes(count / 2);
    const auto digit = [&digits](std::size_t i) { return i < digits.size() ? digits[i] : BYTE{15}; };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const BYTE first = digit(2 * i), second = digit(2 * i + 1);
        bytes[i] = static_cast<unsigned char>(order ? second << 4 | first : first << 4 | second);
    }
    return bytes;
}

void CPdEncoder::RequireRoom(ULONGLONG count) const
{
    if (count > kMaxBytes - m_bytes.size())
        Throw(MessageDll(), NoRoom, m_name);
}

void CPdEncoder::Append(const std::vector<unsigned char>& bytes)
{
    RequireRoom(bytes.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::string CPdEncoder::FieldName(std::string_view field) const
{
    return field.empty() ? m_name : m_name + " Field: " + std::string(field);
}

// ---------------------------------------------------------------------------------------
// Crc16: the CRC-16 table of the polynomial 0x1021 (most significant bit first), run over a
// 32-bit register that starts at 0xFFFF and is never cut to 16 bits, with the table index
// taken from the register's top byte. The checksum is the register's low 16 bits, with no
// final XOR and no reflection. Stored backups carry checksums made this way, so it differs
// from the published CRC-16 variants on purpose: "123456789" gives 0xBB28, "abc" 0xA635.

namespace {

constexpr std::array<WORD, 256> kCrc16Table = [] {
    std::array<WORD, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1;
        table[i] = static_cast<WORD>(crc);
    }
    return table;
}();
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[3] == 0x3063 && kCrc16Table[255] == 0x1EF0);

DWORD Crc16Step(DWORD crc, BYTE byte) { return crc << 8 ^ kCrc16Table[(crc >> 24 ^ byte) & 0xFF]; }

// Sixteen bytes a step. The register is a linear function of its start and the bytes, and after
// four steps no bit of its start is left but through the table indices, so its four bytes act
// as bytes XORed into the first four data bytes. kCrc16Slices[n][x] is the register after
// sixteen steps from 0 with x the only non-zero byte, at position n.
constexpr std::size_t kCrc16SliceBytes = 16;
constexpr std::array<std::array<DWORD, 256>, kCrc16SliceBytes> kCrc16Slices = [] {
    std::array<std::array<DWORD, 256>, kCrc16SliceBytes> slices{};
    for (unsigned n = 0; n < kCrc16SliceBytes; ++n)
        for (unsigned x = 0; x < 256; ++x) {
            DWORD crc = 0;
            for (unsigned step = 0; step < kCrc16SliceBytes; ++step)
                crc = crc << 8 ^ kCrc16Table[(crc >> 24 ^ (step == n ? x : 0)) & 0xFF];
            slices[n][x] = crc;
        }
    return slices;
}();

}  // namespace

int Crc16(const BYTE* data, LONG length, WORD* checksum)
{
    if (!data || !checksum)
        return 2;
    if (length <= 0)
        return 1;
    DWORD crc = 0xFFFF;
    const BYTE* byte = data;
    const BYTE* const end = data + length;
    for (; end - byte >= static_cast<std::ptrdiff_t>(kCrc16SliceBytes); byte += kCrc16SliceBytes) {
        const DWORD head = crc ^ (DWORD{byte[0]} << 24 | DWORD{byte[1]} << 16 | DWORD{byte[2]} << 8 | byte[3]);
        crc = kCrc16Slices[0][head >> 24] ^ kCrc16Slices[1][head >> 16 & 0xFF] ^ kCrc16Slices[2][head >> 8 & 0xFF] ^
              kCrc16Slices[3][head & 0xFF];
        for (std::size_t n = 4; n < kCrc16SliceBytes; ++n)
            crc ^= kCrc16Slices[n][byte[n]];
    }
    for (; byte != end; ++byte)
        crc = Crc16Step(crc, *byte);
    *checksum = static_cast<WORD>(crc);
    return 0;
}
