// The scrambler of the certificate records: the bytes of a field plus (scramble) or minus
// (unscramble) the key's bytes one after another, modulo 256. The key's terminating zero is
// one step of the cycle, so with a key of k characters every (k + 1)-th byte stays as it
// is; each field starts again at the key's first character. An empty key changes nothing.
//
// A record can be read only with the key that wrote it: the key is a setting (the item's
// product configuration), never a constant of its own here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/types.h"

class CEncrypt {
public:
    virtual ~CEncrypt() = default;

    // Scramble and unscramble `n` bytes in place; a null key or null bytes change nothing.
    static void Encrypt(BYTE* bytes, const char* key, std::size_t n);
    static void Decrypt(BYTE* bytes, const char* key, std::size_t n);
};

// One owned byte string as a record line gives it: a new one holds one zero byte.
class CEncryptedData {
public:
    CEncryptedData() = default;
    virtual ~CEncryptedData() = default;

    // With bytes and n above 0 keeps a copy of them; otherwise the length becomes 0 and the
    // old buffer stays.
    void SetData(const BYTE* bytes, LONG n);
    void Decrypt(const char* key);

    LONG Length() const { return m_length; }
    const BYTE* GetData() const { return m_data.data(); }
    std::span<const BYTE> Bytes() const { return {m_data.data(), static_cast<std::size_t>(m_length)}; }

private:
    LONG m_length = 1;
    std::vector<BYTE> m_data = std::vector<BYTE>(1, 0);
};
