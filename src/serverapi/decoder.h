// CIsiDecoder reads one received ISI message (a whole PhoNet frame), one sub-block or one
// data block. It reads a view of the caller's bytes and never past them: every read is
// checked against the bytes there (0x84030016), and a sub-block's declared length against
// the bytes it was given (0x84030015).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "serverapi/baseimpl.h"
#include "serverapi/coding.h"
#include "serverapi/errors.h"

namespace Qel::ServerApi {

class CIsiDecoder {
public:
    // A message is checked at once (0x8403000B, 0x8403000C, 0x8403000D) and read from
    // byte 8; a block is read from its first byte.
    CIsiDecoder(const OperationName& name, const CIsiVersion& version, CoderKind kind, std::span<const BYTE> bytes,
                BYTE resource = 0, const CIsiDecoder* enclosing = nullptr);
    CIsiDecoder(const CIsiDecoder&) = delete;
    CIsiDecoder& operator=(const CIsiDecoder&) = delete;

    const OperationName& Name() const { return m_name; }
    const CIsiVersion& Version() const { return m_version; }
    // The decoder of the message or block this one reads inside; none for a frame.
    const CIsiDecoder* Enclosing() const { return m_enclosing; }

    void SkipTransactionId() { Take(1); }
    void ExpectMessageId(BYTE order, BYTE width, DWORD id);
    void ExpectSubMessageId(BYTE order, BYTE width, DWORD id);
    void ExpectSubBlockId(BYTE order, BYTE width, DWORD id);
    void ReadSubBlockLength(BYTE order, BYTE width);

    // 8 or 16 bits; any other width reads 32.
    void ReadField(BYTE order, BYTE width, DWORD& out) { out = ReadFieldValue(order, width); }
    DWORD ReadFieldValue(BYTE order, BYTE width)
    {
        const bool big = order == kBigEndian;
        switch (width) {
        case 8:
            return *Take(1);
        case 16: {
            const BYTE* at = Take(2);
            return big ? DWORD{at[0]} << 8 | at[1] : DWORD{at[1]} << 8 | at[0];
        }
        default: {
            const BYTE* at = Take(4);
            return big ? DWORD{at[0]} << 24 | DWORD{at[1]} << 16 | DWORD{at[2]} << 8 | at[3]
                       : DWORD{at[3]} << 24 | DWORD{at[2]} << 16 | DWORD{at[1]} << 8 | at[0];
        }
        }
    }
    void CheckCount16(DWORD count) const;
    DWORD ReadCount16(BYTE order, BYTE width);

    // Skip without error at the end of the bytes; alignments are powers of two.
    void SkipFiller(DWORD bits);
    void AlignTo(DWORD bits);
    // The next 8- or 16-bit id (16 bits big-endian), left unread; 0x84030010 at the end.
    DWORD PeekSubBlockId(BYTE width) const;
    // A message: bytes after the position; a sub-block: its declared length minus the
    // bytes read (0 once they are read); a data block: bytes after the position.
    std::size_t Remaining() const;

    // Characters up to a terminator or `size` units; the rest of the units is skipped.
    void ReadFixedString(BYTE order, CharType type, std::u16string& out, DWORD size);
    // Characters while a unit remains and no terminator came.
    void ReadStringToEnd(BYTE order, CharType type, std::u16string& out);
    // `count` values; refused before anything is read when the bytes cannot hold them.
    void DecodeValueList(BYTE order, BYTE width, std::vector<DWORD>& out, std::size_t count);

    // The value in `bytes` bytes (at most 4) at `at`, big-endian or little-endian.
    static DWORD Load(const BYTE* at, BYTE order, std::size_t bytes)
    {
        DWORD value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | at[order == kBigEndian ? i : bytes - 1 - i];
        return value;
    }

    // The bytes from the position on, for a block decoded inside this one.
    std::span<const BYTE> Rest() const { return m_bytes.subspan(m_position); }
    // Moves on by the bytes a block inside took (at most to the end).
    void Advance(std::size_t count) { Take(count); }
    std::size_t Position() const { return m_position; }

    // A sub-block: the bytes between those read and the declared length must be zero
    // (0x84030012, as when more were read); answers the bytes the block occupies. A
    // message or data block: the bytes read.
    std::size_t EndSubBlock();

private:
    // `count` more bytes from the position, or 0x84030016.
    const BYTE* Take(std::size_t count)
    {
        if (count > m_bytes.size() - m_position)
            ReadPastEnd();
        const BYTE* at = m_bytes.data() + m_position;
        m_position += count;
        return at;
    }
    [[noreturn]] void ReadPastEnd() const;
    void Expect(HRESULT error, BYTE order, BYTE width, DWORD id, bool withExpected);
    // Appends one character of a text (two BCD digits) to `out`; false at a terminator.
    // `units` grows by the units it took.
    bool ReadCharacter(BYTE order, CharType type, std::u16string& out, std::size_t& units);

    OperationName m_name;
    CIsiVersion m_version;
    CoderKind m_kind;
    std::span<const BYTE> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_declaredLength = 0;
    const CIsiDecoder* m_enclosing;
};

}  // namespace Qel::ServerApi
