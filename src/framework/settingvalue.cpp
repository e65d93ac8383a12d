#include "framework/settingvalue.h"

#include <charconv>
#include <limits>

#include "framework/pdcodec.h"
#include "platform/codepage.h"

namespace {

constexpr int kCodecFlag = 0;  // the codec keeps it and does not use it

std::string CodecName(const CInfoBase& record) { return platform::to_narrow(record.GetName()); }

DWORD UnitBytes(DWORD stringType) { return stringType == PdUcs2 ? 2 : 1; }

DWORD FieldWidth(DWORD type)
{
    switch (type) {
    case SettingUInt8:
    case SettingInt8: return 8;
    case SettingUInt16:
    case SettingInt16: return 16;
    default: return 32;
    }
}

bool IsUnsignedNumber(DWORD type) { return type <= SettingUInt32; }
bool IsSignedNumber(DWORD type) { return type >= SettingInt8 && type <= SettingInt32; }

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The text as ASCII, when it is ASCII through and through.
std::optional<std::string> AsciiText(std::u16string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    return ascii;
}

// The whole text as a number of type T (no blanks, no "+", no other characters around it).
template <class T>
std::optional<T> WholeNumber(std::u16string_view text)
{
    const std::optional<std::string> ascii = AsciiText(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    T value{};
    const char* end = ascii->data() + ascii->size();
    const auto [stop, error] = std::from_chars(ascii->data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The shortest decimal text that reads back as the same double.
std::u16string DoubleText(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return Ascii(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

std::vector<unsigned char> Take(CPdEncoder& encoder) { return *encoder.GetResult(); }

// A text as its units, with a terminator when asked for (BCD has none).
std::vector<unsigned char> EncodeText(const CInfoBase& record, std::u16string_view text, bool terminator,
                                      IDLogInterface* log)
{
    CPdEncoder encoder(CodecName(record), log, kCodecFlag);
    encoder.WriteString(record.GetByteOrder(), record.GetStringType(), terminator, text);
    return Take(encoder);
}

std::vector<unsigned char> EncodeFixedText(const CInfoBase& record, std::u16string_view text, bool terminator,
                                           IDLogInterface* log)
{
    CPdEncoder encoder(CodecName(record), log, kCodecFlag);
    encoder.WriteFixedString(record.GetByteOrder(), record.GetStringType(), terminator, text, FixedFieldUnits(record));
    return Take(encoder);
}

// A text that fills its whole field was read from a field without a terminator, and goes
// back without one; any other text gets its terminator.
std::vector<unsigned char> EncodeTerminatedText(const CInfoBase& record, std::u16string_view text, bool fixedField,
                                                IDLogInterface* log)
{
    const DWORD unitBytes = UnitBytes(record.GetStringType());
    const std::size_t fieldBytes = fixedField ? std::size_t{FixedFieldUnits(record)} * unitBytes : record.GetSize();
    const std::size_t bare = EncodeText(record, text, false, log).size();
    const bool terminator = !(bare <= fieldBytes && bare + unitBytes > fieldBytes);
    return fixedField ? EncodeFixedText(record, text, terminator, log) : EncodeText(record, text, terminator, log);
}

}  // namespace

DWORD FixedFieldUnits(const CInfoBase& record) { return record.GetSize() / UnitBytes(record.GetStringType()); }

std::u16string DecodeSettingValue(const CInfoBase& record, IDLogInterface* log)
{
    CPdDecoder decoder(CodecName(record), record.GetData(), log, kCodecFlag);
    const DWORD order = record.GetByteOrder();
    const DWORD type = record.GetType();
    if (IsUnsignedNumber(type)) {
        DWORD value = 0;
        decoder.ReadUnsignedField(order, FieldWidth(type), value);
        return Ascii(std::to_string(value));
    }
    if (IsSignedNumber(type)) {
        LONG value = 0;
        decoder.ReadSignedField(order, FieldWidth(type), value);
        return Ascii(std::to_string(value));
    }
    if (type == SettingDouble) {
        double value = 0;
        decoder.ReadDouble(order, 64, value);
        return DoubleText(value);
    }
    std::u16string text;
    // The BCD digits of a byte in the order in which the encoder puts them: by the byte order.
    decoder.ReadStringToEnd(order, record.GetStringType(), order, text);
    return text;
}

std::optional<std::vector<unsigned char>> EncodeSettingValue(const CInfoBase& record, std::u16string_view text,
                                                             IDLogInterface* log)
{
    const DWORD order = record.GetByteOrder();
    const DWORD type = record.GetType();
    CPdEncoder encoder(CodecName(record), log, kCodecFlag);
    if (IsUnsignedNumber(type)) {
        const auto value = WholeNumber<ULONGLONG>(text);
        if (!value || *value > std::numeric_limits<DWORD>::max())
            return std::nullopt;
        encoder.WriteUnsignedField(order, FieldWidth(type), static_cast<DWORD>(*value));
        return Take(encoder);
    }
    if (IsSignedNumber(type)) {
        const auto value = WholeNumber<LONGLONG>(text);
        if (!value || *value < std::numeric_limits<LONG>::min() || *value > std::numeric_limits<LONG>::max())
            return std::nullopt;
        encoder.WriteSignedField(order, FieldWidth(type), static_cast<LONG>(*value));
        return Take(encoder);
    }
    if (type == SettingDouble) {
        const auto value = WholeNumber<double>(text);
        if (!value)
            return std::nullopt;
        encoder.WriteDouble(order, 64, *value);
        return Take(encoder);
    }
    switch (type) {
    case SettingStringFixed: return EncodeFixedText(record, text, false, log);
    case SettingStringFixedZeroTerminated: return EncodeTerminatedText(record, text, true, log);
    default: return EncodeTerminatedText(record, text, false, log);
    }
}

DWORD DecodeFileId(const CInfoBase& record, IDLogInterface* log)
{
    CPdDecoder decoder(CodecName(record), record.GetData(), log, kCodecFlag);
    DWORD id = 0;
    decoder.ReadUnsignedField(record.GetByteOrder(), 32, id);
    return id;
}

std::vector<unsigned char> EncodeFileId(const CInfoBase& record, DWORD id, IDLogInterface* log)
{
    CPdEncoder encoder(CodecName(record), log, kCodecFlag);
    encoder.WriteUnsignedField(record.GetByteOrder(), 32, id);
    return Take(encoder);
}
