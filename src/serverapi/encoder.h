// CIsiEncoder writes one ISI message (a whole PhoNet frame), one sub-block or one data
// block. A block encoded inside a message writes straight into the enclosing encoder's
// bytes, counting its alignment and length from its own first byte.
#pragma once

#include <string>
#include <vector>

#include "serverapi/baseimpl.h"
#include "serverapi/coding.h"
#include "serverapi/errors.h"

namespace Qel::ServerApi {

class CIsiEncoder;

// A field written later than its place: the count of a list or text that comes first.
class CFieldRef {
public:
    CFieldRef() = default;
    // Width 8 takes 0 to 255 and -128 to -1, width 16 0 to 65535 and -32768 to -1
    // (0x8403001E otherwise), width 32 any value; the placeholder must lie inside the bytes
    // written (0x8403001D).
    void SetValue(LONGLONG value) const;

private:
    friend class CIsiEncoder;
    CFieldRef(CIsiEncoder* encoder, BYTE order, BYTE width, std::size_t position)
        : m_encoder(encoder), m_order(order), m_width(width), m_position(position)
    {
    }

    CIsiEncoder* m_encoder = nullptr;
    BYTE m_order = kBigEndian;
    BYTE m_width = 8;
    std::size_t m_position = 0;  // from the encoder's first byte
};

class CIsiEncoder {
public:
    // A message starts with the 8-byte PhoNet header (0x10 in byte 2, the resource in
    // byte 3); a block starts empty, inside `enclosing` when one is given.
    CIsiEncoder(const OperationName& name, const CIsiVersion& version, CoderKind kind, BYTE resource = 0,
                CIsiEncoder* enclosing = nullptr);
    CIsiEncoder(const CIsiEncoder&) = delete;
    CIsiEncoder& operator=(const CIsiEncoder&) = delete;

    const OperationName& Name() const { return m_name; }
    const CIsiVersion& Version() const { return m_version; }
    CoderKind Kind() const { return m_kind; }
    // The encoder of the message or block this one writes into; none when stand-alone.
    const CIsiEncoder* Enclosing() const { return m_enclosing; }

    void WriteTransactionId() { m_out->push_back(0); }
    void WriteId(BYTE order, BYTE width, DWORD value) { WriteField(order, width, value); }
    // Width 8 takes values below 256, width 16 below 65536 (0x84030024 otherwise, naming
    // `field` when given); any other width writes 32 bits.
    void WriteField(BYTE order, BYTE width, DWORD value, const char* field = nullptr);
    void WriteFiller(DWORD bits) { m_out->insert(m_out->end(), bits / 8, 0); }
    // Zero bytes up to a multiple of `bits` / 8 bytes (a power of two) from the encoder's
    // first byte.
    void AlignTo(DWORD bits);
    // The length field of a sub-block (8 or 16 bits; 0x8403001C above), written by Finish.
    void BeginLength(BYTE order, BYTE width);
    CFieldRef ReserveField(BYTE order, BYTE width);
    void WriteFieldRef(BYTE order, BYTE width, LONGLONG value) { ReserveField(order, width).SetValue(value); }

    // The text's code units by character type, and a zero unit when `terminator`; answers
    // the number of units (BCD: bytes) written.
    DWORD WriteString(BYTE order, CharType type, bool terminator, std::u16string_view text);
    void WriteCountedString(BYTE order, CharType type, bool terminator, std::u16string_view text, const CFieldRef& count);
    // Exactly `size` units (BCD: bytes), padded with zero units (BCD: digit 15).
    void WriteFixedString(BYTE order, CharType type, bool terminator, std::u16string_view text, DWORD size);
    // `count` must equal the number of values (0x84030028).
    void EncodeValueList(BYTE order, BYTE width, const std::vector<DWORD>& values, std::size_t count);

    DWORD& BitAccumulator() { return m_bits; }
    std::size_t GetSize() const { return m_out->size() - m_start; }

    // Completes the message length or the sub-block length field.
    void Complete();
    // Complete, then the bytes of a stand-alone encoder in a counting_ptr.
    counting_ptr<MessageBytes> Finish();

private:
    friend class CFieldRef;
    void Put(BYTE order, BYTE width, DWORD value);
    void PutAt(std::size_t position, BYTE order, BYTE width, DWORD value);
    // Writes the code units of a text one at a time (BCD: two digits a byte).
    class UnitWriter {
    public:
        UnitWriter(CIsiEncoder& encoder, BYTE order, CharType type) : m_encoder(encoder), m_order(order), m_type(type) {}
        void operator()(WORD unit);
        std::size_t Units() const { return m_units; }

    private:
        CIsiEncoder& m_encoder;
        BYTE m_order;
        CharType m_type;
        std::size_t m_units = 0;
        BYTE m_pending = 0;
    };

    OperationName m_name;
    CIsiVersion m_version;
    CoderKind m_kind;
    DWORD m_bits = 0;
    MessageBytes m_own;
    MessageBytes* m_out;  // m_own, or the enclosing encoder's bytes
    std::size_t m_start;  // the first byte of this encoder in *m_out
    bool m_hasLength = false;
    BYTE m_lengthOrder = kBigEndian;
    BYTE m_lengthWidth = 8;
    std::size_t m_lengthPosition = 0;
    CIsiEncoder* m_enclosing;
};

}  // namespace Qel::ServerApi
