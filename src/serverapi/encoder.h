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

    // Only the encoder is set by default: the runtime keeps arrays of these per object.
    CIsiEncoder* m_encoder = nullptr;
    BYTE m_order;
    BYTE m_width;
    std::size_t m_position;  // from the encoder's first byte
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

    void WriteTransactionId() { Grow(1); }
    void WriteId(BYTE order, BYTE width, DWORD value) { WriteField(order, width, value); }
    // Width 8 takes values below 256, width 16 below 65536 (0x84030024 otherwise, naming
    // `field` when given); any other width writes 32 bits.
    void WriteField(BYTE order, BYTE width, DWORD value, const char* field = nullptr)
    {
        if ((width == 8 && value > 0xFF) || (width == 16 && value > 0xFFFF))
            ValueTooLarge(width, value, field);
        Put(order, width, value);
    }
    void WriteFiller(DWORD bits) { Grow(bits / 8); }
    // Zero bytes up to a multiple of `bits` / 8 bytes (a power of two) from the encoder's
    // first byte.
    void AlignTo(DWORD bits)
    {
        const std::size_t unit = bits / 8;
        if (unit < 2)
            return;
        // Alignments are powers of two, so the remainder is a mask.
        Grow((unit - (GetSize() & (unit - 1))) & (unit - 1));
    }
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
    // Room for `count` bytes written in place (zeros until then), for a block of known size.
    BYTE* Room(std::size_t count) { return Grow(count); }
    // The value in `width` bits (8, 16, else 32) in `order` at `at`.
    static void Store(BYTE* at, BYTE order, BYTE width, DWORD value)
    {
        const bool big = order == kBigEndian;
        switch (width) {
        case 8:
            at[0] = static_cast<BYTE>(value);
            break;
        case 16:
            at[big ? 0 : 1] = static_cast<BYTE>(value >> 8);
            at[big ? 1 : 0] = static_cast<BYTE>(value);
            break;
        default:
            at[big ? 0 : 3] = static_cast<BYTE>(value >> 24);
            at[big ? 1 : 2] = static_cast<BYTE>(value >> 16);
            at[big ? 2 : 1] = static_cast<BYTE>(value >> 8);
            at[big ? 3 : 0] = static_cast<BYTE>(value);
        }
    }
    // 0x84030024 for `value` in `width` bits, naming `field` when given.
    [[noreturn]] static void RaiseValueTooLarge(const OperationName& name, BYTE width, DWORD value, const char* field);
    std::size_t GetSize() const { return m_out->used - m_start; }

    // Completes the message length or the sub-block length field.
    void Complete();
    // Complete, then the bytes of a stand-alone encoder in a counting_ptr.
    counting_ptr<MessageBytes> Finish();

private:
    friend class CFieldRef;
    // The bytes being written, shared by the encoders of one message: a zero-filled block
    // grown in steps, of which the first `used` bytes are written. Fillers and padding are
    // bytes passed over.
    struct Output {
        MessageBytes bytes;
        std::size_t used = 0;
    };
    // `count` more bytes at the end, zeros until written.
    BYTE* Grow(std::size_t count)
    {
        if (m_out->bytes.size() - m_out->used < count)
            Expand(count);
        BYTE* at = m_out->bytes.data() + m_out->used;
        m_out->used += count;
        return at;
    }
    void Expand(std::size_t count);
    void Put(BYTE order, BYTE width, DWORD value) { Store(Grow(width == 8 ? 1 : width == 16 ? 2 : 4), order, width, value); }
    void PutAt(std::size_t position, BYTE order, BYTE width, DWORD value) { Store(m_out->bytes.data() + m_start + position, order, width, value); }
    [[noreturn]] void ValueTooLarge(BYTE width, DWORD value, const char* field) const { RaiseValueTooLarge(m_name, width, value, field); }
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
    // A text of 8-bit units (8-bit characters, or UTF-8 of characters below 0x80), written
    // at once; false (nothing written) when a character needs the unit-by-unit way.
    bool WriteBytesAtOnce(CharType type, std::u16string_view text);

    OperationName m_name;
    CIsiVersion m_version;
    CoderKind m_kind;
    DWORD m_bits = 0;
    Output m_own;
    Output* m_out;        // m_own, or the enclosing encoder's bytes
    std::size_t m_start;  // the first byte of this encoder in *m_out
    bool m_hasLength = false;
    BYTE m_lengthOrder = kBigEndian;
    BYTE m_lengthWidth = 8;
    std::size_t m_lengthPosition = 0;
    CIsiEncoder* m_enclosing;
};

}  // namespace Qel::ServerApi
