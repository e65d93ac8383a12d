// The scrambler of the certificate records: the key's bytes added one after another, its
// terminating zero one step of the cycle, every field starting again at the first character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/trav_phone.h"
#include "vorn/vorn_certificates/encrypt.h"

namespace {

using trav_test::Bytes;
using trav_test::Hex;

Bytes Scrambled(Bytes bytes, const char* key)
{
    CEncrypt::Encrypt(bytes.data(), key, bytes.size());
    return bytes;
}

Bytes Unscrambled(Bytes bytes, const char* key)
{
    CEncrypt::Decrypt(bytes.data(), key, bytes.size());
    return bytes;
}

TEST(Scrambler, TheKeyCycleAsATable)
{
    const std::string key16 = "kx-cert-scramble";
    ASSERT_EQ(key16.size(), 16u);
    Bytes keyBytes(key16.begin(), key16.end());
    Bytes field17 = keyBytes;
    field17.push_back(0x00);  // the seventeenth byte meets the terminator: unchanged

    struct Case {
        const char* key;
        Bytes field;
        Bytes scrambled;
    };
    const Case cases[] = {
        {key16.c_str(), Bytes(17, 0x00), field17},
        {key16.c_str(), Bytes(17, 0x01), [&] { Bytes b = field17; for (BYTE& x : b) ++x; return b; }()},
        {"ab", Hex("00 00 00 00 00 00 00"), Hex("61 62 00 61 62 00 61")},  // a cycle of three: a, b, the zero
        {"ab", Hex("FF FF FF"), Hex("60 61 FF")},                          // modulo 256
        {"", Hex("10 20 30"), Hex("10 20 30")},                            // an empty key changes nothing
        {"ab", Bytes{}, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Scrambled(c.field, c.key), c.scrambled);
        EXPECT_EQ(Unscrambled(c.scrambled, c.key), c.field);
    }

    // 35 bytes: the key, the unchanged step, the key again, the step, and the key's first character.
    const Bytes field35 = Scrambled(Bytes(35, 0x00), key16.c_str());
    EXPECT_EQ(Bytes(field35.begin(), field35.begin() + 17), field17);
    EXPECT_EQ(Bytes(field35.begin() + 17, field35.begin() + 34), field17);
    EXPECT_EQ(field35[34], 'k');

    BYTE untouched[] = {1, 2};
    CEncrypt::Encrypt(untouched, nullptr, 2);
    CEncrypt::Encrypt(nullptr, "ab", 2);
    EXPECT_EQ(untouched[0], 1);
}

TEST(EncryptedData, HoldsALineAsItWasReadAndUnscramblesIt)
{
    CEncryptedData data;
    ASSERT_EQ(data.Length(), 1);
    EXPECT_EQ(data.GetData()[0], 0);

    const Bytes scrambled = Scrambled(Hex("01 02 03"), "key");
    data.SetData(scrambled.data(), 3);
    data.Decrypt("key");
    EXPECT_EQ(Bytes(data.Bytes().begin(), data.Bytes().end()), Hex("01 02 03"));

    // Nothing to keep: the length becomes 0 and the old buffer stays.
    data.SetData(nullptr, 3);
    EXPECT_EQ(data.Length(), 0);
    EXPECT_EQ(data.GetData()[0], 0x01);
    data.SetData(scrambled.data(), 0);
    EXPECT_TRUE(data.Bytes().empty());
    data.Decrypt("key");  // over no bytes
    EXPECT_EQ(data.GetData()[0], 0x01);
}

}  // namespace
