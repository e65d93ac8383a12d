#include "vorn/vorn_certificates/certificaterecord.h"

#include <algorithm>

#include "vorn/vorn_certificates/encrypt.h"

namespace {

// The header line is read into a buffer of this size, as the record's readers always did.
constexpr std::size_t kHeaderCapacity = 765;

void ThrowIfFailedWrite(HRESULT hr)
{
    if (FAILED(hr))
        throw static_cast<LONG>(hr);
}

// The DER encoding of an object identifier 1.3.6.1.<arcs>, every arc below 128.
void AppendOid(std::vector<BYTE>& out, std::initializer_list<BYTE> arcs)
{
    out.push_back(0x06);
    out.push_back(static_cast<BYTE>(1 + arcs.size()));
    out.push_back(0x2B);  // 1.3
    out.insert(out.end(), arcs);
}

}  // namespace

bool IsDerSequence(std::span<const BYTE> content)
{
    constexpr BYTE kSequence = 0x30;
    constexpr BYTE kLongForm = 0x80;
    if (content.size() < 2 || content[0] != kSequence)
        return false;
    std::size_t length = content[1];
    std::size_t header = 2;
    if (length & kLongForm) {
        const std::size_t bytes = length & ~std::size_t{kLongForm};
        // A record's content is at most 65535 bytes: two length bytes at most, the first not 0,
        // and a long form only for a length the short one cannot give.
        if (bytes == 0 || bytes > 2 || content.size() < 2 + bytes || content[2] == 0)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = length << 8 | content[2 + i];
        if (length < kLongForm)
            return false;
        header += bytes;
    }
    return header + length == content.size();
}

std::vector<BYTE> DefaultWimField7(BYTE e)
{
    std::vector<BYTE> field;
    AppendOid(field, {6, 1, 4, 1, e, 1, 49, 4, 1});
    AppendOid(field, {6, 1, 5, 5, 7, 3, 1});  // id-kp-serverAuth
    AppendOid(field, {6, 1, 4, 1, e, 1, 49, 4, 2});
    return field;
}

void CCertificateRecordWriter::Line(std::span<const BYTE> bytes)
{
    ThrowIfFailedWrite(m_stream.WriteHexLine(bytes.data(), static_cast<ULONG>(bytes.size())));
}

void CCertificateRecordWriter::Header(std::string_view text)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    Line(bytes);
}

void CCertificateRecordWriter::Byte(BYTE value) { Line({&value, 1}); }

void CCertificateRecordWriter::Word(WORD value)
{
    const BYTE bytes[] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    Line(bytes);
}

void CCertificateRecordWriter::Scrambled(std::span<const BYTE> bytes)
{
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    if (m_scramble)
        CEncrypt::Encrypt(copy.data(), m_key.c_str(), copy.size());
    Line(copy);
}

void CCertificateRecordWriter::Field8(const std::vector<BYTE>& field)
{
    Byte(static_cast<BYTE>(field.size()));
    Scrambled(field);
}

void CCertificateRecordWriter::Field16(const std::vector<BYTE>& field)
{
    Word(static_cast<WORD>(field.size()));
    Scrambled(field);
}

void CCertificateRecordWriter::CountPlaceholder()
{
    ThrowIfFailedWrite(m_stream.Seek(0, STREAM_SEEK_CUR, &m_countAt));
    Byte(0);
}

void CCertificateRecordWriter::RewriteCount(BYTE count)
{
    ThrowIfFailedWrite(m_stream.Seek(static_cast<LONGLONG>(m_countAt), STREAM_SEEK_SET));
    Byte(count);  // a line of the same size as the placeholder's
    ThrowIfFailedWrite(m_stream.Seek(0, STREAM_SEEK_END));
}

std::vector<BYTE> CCertificateRecordReader::Line(std::size_t capacity)
{
    ++m_line;
    std::vector<BYTE> bytes(capacity);
    ULONG count = 0;
    if (const HRESULT hr = m_stream.ReadHexLine(bytes.data(), static_cast<ULONG>(capacity), &count); FAILED(hr))
        throw static_cast<LONG>(hr);
    bytes.resize(count);
    return bytes;
}

void CCertificateRecordReader::Refuse(const char* what, std::size_t count, std::size_t expected)
{
    m_holder.Refuse(VornStatus::NotFound, "%s, line %u holds %u bytes, %s %u;VORN=0x%lx", m_operation,
                    static_cast<unsigned>(m_line), static_cast<unsigned>(count), what, static_cast<unsigned>(expected),
                    VornStatus::NotFound);
    throw VornStatus::NotFound;
}

std::string CCertificateRecordReader::Header()
{
    const std::vector<BYTE> bytes = Line(kHeaderCapacity);
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE{0}));
}

void CCertificateRecordReader::RefuseHeader(const std::string& header)
{
    m_holder.Refuse(VornStatus::NotFound, "%s, the record's header \"%s\" is not this server's;VORN=0x%lx", m_operation,
                    header.c_str(), VornStatus::NotFound);
    throw VornStatus::NotFound;
}

BYTE CCertificateRecordReader::Byte()
{
    const std::vector<BYTE> bytes = Line(1);
    if (bytes.empty())
        Refuse("its number needs", 0, 1);
    return bytes[0];
}

WORD CCertificateRecordReader::Word()
{
    const std::vector<BYTE> bytes = Line(2);
    if (bytes.size() < 2)
        Refuse("its number needs", bytes.size(), 2);
    return static_cast<WORD>(bytes[0] << 8 | bytes[1]);
}

std::vector<BYTE> CCertificateRecordReader::Scrambled(std::size_t length)
{
    // One more than the length, so that a longer line shows.
    const std::vector<BYTE> bytes = Line(length + 1);
    if (bytes.size() != length)
        Refuse("its length line says", bytes.size(), length);
    CEncryptedData field;
    field.SetData(bytes.data(), static_cast<LONG>(bytes.size()));
    if (m_scramble)
        field.Decrypt(m_key.c_str());
    const std::span<const BYTE> plain = field.Bytes();
    return {plain.begin(), plain.end()};
}

void CBackupProgress::After(DWORD index)
{
    m_value = m_total ? static_cast<LONG>(std::min<DWORD>(index, 0xFFFF) * 100 / m_total) : m_value + 5;
    if (m_value >= 100) {
        m_owner.ReportProgress(100);
        m_value = 0;
        return;
    }
    m_owner.ReportProgress(m_value);
}

void ThrowIfStopped(ICertificateOwner& owner)
{
    if (!owner.CanContinue())
        throw static_cast<LONG>(E_FAIL);
}
