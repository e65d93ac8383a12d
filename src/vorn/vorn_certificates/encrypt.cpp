#include "vorn/vorn_certificates/encrypt.h"

#include <cstring>

namespace {

// Walks the key cycle (its characters and its terminating zero) over the bytes.
template <class Step>
void Walk(BYTE* bytes, const char* key, std::size_t n, Step step)
{
    if (!bytes || !key)
        return;
    const std::size_t k = std::strlen(key);
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        bytes[i] = step(bytes[i], static_cast<BYTE>(key[j]));
        j = j < k ? j + 1 : 0;
    }
}

}  // namespace

void CEncrypt::Encrypt(BYTE* bytes, const char* key, std::size_t n)
{
    Walk(bytes, key, n, [](BYTE byte, BYTE add) { return static_cast<BYTE>(byte + add); });
}

void CEncrypt::Decrypt(BYTE* bytes, const char* key, std::size_t n)
{
    Walk(bytes, key, n, [](BYTE byte, BYTE sub) { return static_cast<BYTE>(byte - sub); });
}

void CEncryptedData::SetData(const BYTE* bytes, LONG n)
{
    if (!bytes || n <= 0) {
        m_length = 0;
        return;
    }
    m_data.assign(bytes, bytes + n);
    m_length = n;
}

void CEncryptedData::Decrypt(const char* key) { CEncrypt::Decrypt(m_data.data(), key, static_cast<std::size_t>(m_length)); }
