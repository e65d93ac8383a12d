// The product-data codec: the raw bytes of one phone setting, as the NVD and garbage-settings
// servers keep them, read as a number or a text by the setting's type, size, byte order and
// string type (CPdDecoder), and written back from a value (CPdEncoder); and Crc16, the
// checksum that file backups store with every phone file.
//
// Byte order: 0 big-endian, any other value little-endian. Character types: PdAscii one byte
// per character (codes 0 to 255 as they are), PdBcd two digits per byte, PdUcs2 16-bit units,
// PdUtf8. Failures are reported with the texts of "kx_productdata_dataitems_lib.dll" as the
// thread's error information and thrown as Qel::CHrException; a failed read or write changes
// nothing: the decoder keeps its position, the encoder its bytes.
#pragma once

#include "comm/counting_ptr.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/hresult.h"
#include "platform/types.h"

struct IDLogInterface;

// ProductDataError (0x841F0080 ... 0x841F008C): generated from messages/.

enum PdCharType : DWORD { PdAscii = 0, PdBcd = 1, PdUcs2 = 2, PdUtf8 = 3 };

// Reads one value from the bytes of a setting, front to back.
class CPdDecoder {
public:
    // `name` (the setting's) is the first insert of the errors; `flag` is kept and not used.
    CPdDecoder(std::string name, std::vector<unsigned char> bytes, IDLogInterface* log, int flag);

    BYTE ReadByte();
    WORD Read16(DWORD order);
    DWORD Read32(DWORD order);
    ULONGLONG Read64(DWORD order);

    // Width 8 and 16 are extended to 32 bits; any other width reads 32 bits.
    void ReadSignedField(DWORD order, DWORD width, LONG& value);
    void ReadUnsignedField(DWORD order, DWORD width, DWORD& value);
    // The 64 bits of an IEEE 754 double; the width is not used.
    void ReadDouble(DWORD order, DWORD width, double& value);

    // A text in a field of `size` units (bytes; 16-bit units for PdUcs2), all of which are
    // consumed. A zero unit ends the text, except in BCD. `order` orders the bytes of a
    // 16-bit unit; `flag` the BCD digits of a byte: 0 high nibble first, else low first.
    void ReadFixedString(DWORD order, DWORD type, DWORD flag, std::u16string& text, DWORD size);
    // The same over every byte left; a 16-bit text of an odd number of bytes is malformed.
    void ReadStringToEnd(DWORD order, DWORD type, DWORD flag, std::u16string& text);

    std::size_t BytesLeft() const { return m_bytes.size() - m_position; }

private:
    ULONGLONG ReadUnsigned(DWORD order, std::size_t count);
    void ReadText(DWORD order, DWORD type, DWORD flag, std::u16string& text, std::size_t units);
    // The decoders of a field of `units` units at the read position.
    std::u16string DecodeAscii(std::size_t units) const;
    std::u16string DecodeBcd(DWORD flag, std::size_t units) const;
    std::u16string DecodeUcs2(DWORD order, std::size_t units) const;
    std::u16string DecodeUtf8(std::size_t units) const;
    [[noreturn]] void ThrowReadPastEnd() const;
    [[noreturn]] void ThrowMalformed(const std::string& why) const;
    [[noreturn]] void ThrowMalformedUtf8(std::size_t offset) const;

    [[maybe_unused]] IDLogInterface* m_log;  // the owner's; errors are logged where they are translated
    std::string m_name;
    std::vector<unsigned char> m_bytes;
    std::size_t m_position = 0;
    [[maybe_unused]] int m_flag;  // kept, as the constructors say, and not used
};

// The bytes a finished encoder hands over, shared between those that hold them.
using PdBytes = Qel::Communication::counting_ptr<std::vector<unsigned char>>;

// Builds the bytes of one setting value, appending each write.
class CPdEncoder {
public:
    // The most bytes one setting value has: what one NVD write message carries.
    static constexpr std::size_t kMaxBytes = 0xFFFF;

    // `name` (the setting's) is the first insert of the errors; `flag` is kept and not used.
    CPdEncoder(std::string name, IDLogInterface* log, int flag);

    void PushByte(BYTE value);
    void Write16(DWORD order, WORD value);
    void Write32(DWORD order, DWORD value);
    void Write64(DWORD order, DWORD low, DWORD high);

    // Width 8 and 16 are range-checked; any other width writes 32 bits unchecked. `field`,
    // when given, names the field in the error text after the encoder's name.
    void WriteSignedField(DWORD order, DWORD width, LONG value, std::string_view field = {});
    void WriteUnsignedField(DWORD order, DWORD width, DWORD value, std::string_view field = {});
    // The 64 bits of an IEEE 754 double; the width is not used.
    void WriteDouble(DWORD order, DWORD width, double value);

    // The text's units, and one zero unit after them with `terminator` (BCD has none: its
    // reader takes every digit). The byte order also orders the BCD digits of a byte: 0 puts
    // the first in the high nibble. An odd number of BCD digits gets a digit 15.
    void WriteString(DWORD order, DWORD type, bool terminator, std::u16string_view text);
    // Exactly `size` units (bytes; 16-bit units for PdUcs2), padded with zero units, or with
    // digit 15 for BCD.
    void WriteFixedString(DWORD order, DWORD type, bool terminator, std::u16string_view text, DWORD size);

    // Hands over the bytes written; the encoder is left empty.
    PdBytes GetResult();

private:
    void WriteField(DWORD order, DWORD width, DWORD bits);
    void AppendUnsigned(DWORD order, ULONGLONG value, std::size_t count);
    void Append(const std::vector<unsigned char>& bytes);
    void RequireRoom(ULONGLONG count) const;
    std::vector<unsigned char> EncodeUnits(DWORD order, DWORD type, std::u16string_view text) const;
    std::vector<BYTE> BcdDigits(std::u16string_view text) const;
    static std::vector<unsigned char> PackBcd(DWORD order, const std::vector<BYTE>& digits, std::size_t count);
    std::string FieldName(std::string_view field) const;

    [[maybe_unused]] IDLogInterface* m_log;  // the owner's; errors are logged where they are translated
    std::string m_name;
    std::vector<unsigned char> m_bytes;
    [[maybe_unused]] int m_flag;  // kept, as the constructors say, and not used
};

// The file-backup checksum (its rule in pdcodec.cpp). Returns 0 with the checksum written;
// 2 for a null data or checksum pointer and 1 for a length of 0 or less, computing nothing.
int Crc16(const BYTE* data, LONG length, WORD* checksum);
