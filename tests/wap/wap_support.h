// The settings and bookmark texts' tests: an item stream without envelope in a memory
// storage, written by the writers or holding a reader's input, and one whose writes fail.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "document/stream.h"
#include "platform/storage.h"

namespace wap_test {

class TextStream : public CStreamEx {
public:
    TextStream() : CStreamEx(false)
    {
        EXPECT_EQ(StgCreateMemoryStorage(&m_storage), S_OK);
        EXPECT_EQ(Create(u"Item", m_storage), S_OK);
    }
    explicit TextStream(std::string_view text) : TextStream()
    {
        ULONG written = 0;
        EXPECT_EQ(CStreamEx::Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
        EXPECT_EQ(Seek(0, STREAM_SEEK_SET), S_OK);
    }

    // Everything written, from the start.
    std::string Text()
    {
        EXPECT_EQ(Seek(0, STREAM_SEEK_SET), S_OK);
        std::string bytes;
        char piece[4096];
        for (ULONG read = 0; Read(piece, sizeof piece, &read) == S_OK && read > 0;)
            bytes.append(piece, read);
        return bytes;
    }

    // From the n-th write on (counted from 1) every write fails.
    void FailFromWrite(int n) { m_failFrom = n; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override
    {
        if (m_failFrom > 0 && ++m_writes >= m_failFrom)
            return E_FAIL;
        return CStreamEx::Write(buffer, size, written);
    }

private:
    CComPtr<IStorage> m_storage;
    int m_failFrom = 0;
    int m_writes = 0;
};

// A text a reader refuses, and the error text it must give; named after `name` in the test list.
struct Refusal {
    const char* name;
    std::string text;
    std::string errors;
};
inline void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

inline std::string RefusalName(const testing::TestParamInfo<Refusal>& info)
{
    return info.param.name;
}

inline std::u16string U16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace wap_test
