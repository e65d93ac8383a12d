// The file-backup checksum: its check values, and what it answers without data.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/pdcodec.h"
#include "phone/filestore.h"

namespace {

const BYTE* Bytes(std::string_view text) { return reinterpret_cast<const BYTE*>(text.data()); }

// The same rule one bit at a time, without the table: the register's top byte takes the
// data byte, and eight steps of the polynomial run over it.
WORD BitwiseChecksum(std::span<const BYTE> data)
{
    DWORD crc = 0xFFFF;
    for (const BYTE b : data) {
        DWORD entry = ((crc >> 24 ^ b) & 0xFF) << 8;
        for (int bit = 0; bit < 8; ++bit)
            entry = entry & 0x8000 ? entry << 1 ^ 0x1021 : entry << 1;
        crc = crc << 8 ^ (entry & 0xFFFF);
    }
    return static_cast<WORD>(crc);
}

TEST(Crc16, CheckValues)
{
    struct Case {
        std::string_view text;
        WORD checksum;
    };
    const Case cases[] = {
        {"123456789", 0xBB28},  // CRC-16/CCITT-FALSE would give 0x29B1
        {"abc", 0xA635},
        {std::string_view("\0", 1), 0xFF00},  // the first index is the register's top byte, still 0,
        {"a", 0x8387},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        WORD checksum = 0;
        EXPECT_EQ(Crc16(Bytes(c.text), static_cast<LONG>(c.text.size()), &checksum), 0);
        EXPECT_EQ(checksum, c.checksum);
    }
}

TEST(Crc16, EveryByteValueAsTheBitwiseRule)
{
    std::vector<BYTE> data;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            data.push_back(static_cast<BYTE>(b * 7 + round));
    for (const std::size_t length : std::initializer_list<std::size_t>{1, 2, 3, 4, 5, 7, 8, 255, 256, 767, 768}) {
        SCOPED_TRACE(length);
        const std::vector<BYTE> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        WORD checksum = 0;
        ASSERT_EQ(Crc16(part.data(), static_cast<LONG>(length), &checksum), 0);
        EXPECT_EQ(checksum, BitwiseChecksum(part));
    }
}

// Every length up to eight steps of eight bytes and every start within a step, so that the
// steps and the bytes after the last step meet at each offset; the simulated phone's file
// store computes the same checksum on its own, which the file items compare with theirs.
TEST(Crc16, EveryLengthTo64AtEveryAlignmentAsTheBitwiseRule)
{
    std::vector<BYTE> data(64 + 8);
    std::uint32_t state = 0x2545F491;
    for (BYTE& b : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<BYTE>(state >> 11);
    }
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length = 1; length <= 64; ++length) {
            const std::span<const BYTE> part(data.data() + offset, length);
            WORD checksum = 0;
            ASSERT_EQ(Crc16(part.data(), static_cast<LONG>(length), &checksum), 0);
            ASSERT_EQ(checksum, BitwiseChecksum(part)) << "offset " << offset << ", length " << length;
            ASSERT_EQ(phone::FileStore::Checksum({part.begin(), part.end()}), checksum) << "offset " << offset << ", length " << length;
        }
}

TEST(Crc16, WithoutDataNothingIsComputed)
{
    struct Case {
        const char* what;
        const BYTE* data;
        LONG length;
        bool withChecksum;
        int result;
    };
    const BYTE byte = 0x41;
    const Case cases[] = {
        {"null data", nullptr, 1, true, 2},
        {"null data of length 0", nullptr, 0, true, 2},
        {"length 0", &byte, 0, true, 1},
        {"negative length", &byte, -5, true, 1},
        {"null checksum", &byte, 1, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WORD checksum = 0x5A5A;
        EXPECT_EQ(Crc16(c.data, c.length, c.withChecksum ? &checksum : nullptr), c.result);
        EXPECT_EQ(checksum, 0x5A5A);
    }
}

}  // namespace
