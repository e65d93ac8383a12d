// What the WIM and WTLS certificate services share: the owner they report to, the
// certificate backup record in the item's stream, and its progress.
//
// The record is text of hexadecimal lines ("%02X," per byte, ended by a line feed): a
// string line of n bytes (an empty line for none), a byte line, a word line (high byte
// first). It begins with the header string (the server's text and its zero) and the number
// of certificates; then each certificate's lines, its fields scrambled with the key.
//
// The reader refuses a record that does not hold what its lines announce (VornStatus::NotFound,
// "invalid data", with the line's number in the text): a number line with fewer bytes than
// its number, a string line that is not as long as its length line says.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/stream.h"
#include "trav/errbase.h"
#include "trav/travstatus.h"

// The certificates item, as the services see it: progress in percent and the abort test.
class ICertificateOwner {
public:
    virtual void ReportProgress(LONG value) = 0;
    virtual bool CanContinue() = 0;

protected:
    ~ICertificateOwner() = default;
};

// The backup found a certificate at the last index an 8-bit index and count reach (255): the
// server may hold more than a record can count, so the backup is refused.
constexpr LONG kVornTooManyCertificates = hr(0x80041006);
constexpr BYTE kLastCertificateIndex = 0xFF;
// The server's status for an index it holds no certificate at, and the refusal a restore
// skips (the others stored, the restore answers VornStatus::General with this status).
constexpr BYTE kNoSuchCertificate = 8;
constexpr BYTE kSkippedCertificate = 13;
// A restore's refusals of a record before anything is stored: its certificates do not
// unscramble into certificates with the key (the record was written with another one), or
// one of them is damaged (a field too long for the server, a certificate twice).
constexpr LONG kVornKeyMismatch = hr(0x8004100B);
constexpr LONG kVornDamagedCertificate = hr(0x8004100D);

// Whether `content` is one DER SEQUENCE (as a certificate is) that fills it exactly: tag 0x30,
// a definite length in its shortest form, and that many bytes after it.
bool IsDerSequence(std::span<const BYTE> content);

// The settings the services take from the item: the scrambler key (a record can be read
// only with the key that wrote it).
struct CCertificateSettings {
    std::string scramblerKey;
    // The WIM restore's default field 7 of an older record: three DER object identifiers,
    // of which the first and the last are the maker's (its one-byte enterprise number).
    BYTE makerEnterpriseNumber = 0;
};

// The 34 bytes of the default field 7 for the maker's enterprise number `e` (below 128).
std::vector<BYTE> DefaultWimField7(BYTE e);

class CCertificateRecordWriter {
public:
    CCertificateRecordWriter(CStream& stream, const std::string& key, bool scramble)
        : m_stream(stream), m_key(key), m_scramble(scramble)
    {
    }

    // The header's text and its zero.
    void Header(std::string_view text);
    void Byte(BYTE value);
    void Word(WORD value);
    // The bytes, scrambled when asked.
    void Scrambled(std::span<const BYTE> bytes);
    // A length line (byte or word) and the field, scrambled.
    void Field8(const std::vector<BYTE>& field);
    void Field16(const std::vector<BYTE>& field);

    // The count line: written as 0 after the header, rewritten with the number at the end.
    void CountPlaceholder();
    void RewriteCount(BYTE count);

private:
    void Line(std::span<const BYTE> bytes);

    CStream& m_stream;
    const std::string& m_key;
    bool m_scramble;
    ULONGLONG m_countAt = 0;
};

class CCertificateRecordReader {
public:
    // Refusals go to `holder`, named by `operation`.
    CCertificateRecordReader(CStream& stream, const std::string& key, bool scramble, CErrBase& holder, const char* operation)
        : m_stream(stream), m_key(key), m_scramble(scramble), m_holder(holder), m_operation(operation)
    {
    }

    // The header's text: its bytes up to the first zero.
    std::string Header();
    BYTE Byte();
    WORD Word();
    // The bytes of a string line of `length` bytes, unscrambled when asked.
    std::vector<BYTE> Scrambled(std::size_t length);
    // A length line (byte or word) and its field.
    std::vector<BYTE> Field8() { return Scrambled(Byte()); }
    std::vector<BYTE> Field16() { return Scrambled(Word()); }

    // Throws VornStatus::NotFound with the header named in the text.
    [[noreturn]] void RefuseHeader(const std::string& header);

private:
    // The next line's bytes, at most `capacity`.
    std::vector<BYTE> Line(std::size_t capacity);
    [[noreturn]] void Refuse(const char* what, std::size_t count, std::size_t expected);

    CStream& m_stream;
    const std::string& m_key;
    bool m_scramble;
    CErrBase& m_holder;
    const char* m_operation;
    DWORD m_line = 0;
};

// The progress of a backup: index × 100 / total with a known total, else 5 more per
// certificate; a value of 100 or more is reported as 100 and the running value starts again.
class CBackupProgress {
public:
    CBackupProgress(ICertificateOwner& owner, DWORD total) : m_owner(owner), m_total(total) {}
    void After(DWORD index);

private:
    ICertificateOwner& m_owner;
    DWORD m_total;
    LONG m_value = 0;
};

// The abort test after each certificate: E_FAIL thrown when the owner asks to stop.
void ThrowIfStopped(ICertificateOwner& owner);
