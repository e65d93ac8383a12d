/*
 * Pins down the IStream that CMemoryStream::Create returns, by checking result codes, position,
 * size and bytes after each operation. Position and size are independent: a seek may go past the
 * end without growing the stream, and a write there or SetSize changes the size. Both stay within
 * 32 bits, and a call that would leave that range fails without a partial effect. The helpers wrap
 * the COM integer unions and read the state back through Seek and Stat, so the tests rely on the
 * public interface alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/memorystream.h"
#include "stream_support.h"

namespace {

LARGE_INTEGER Move(LONGLONG value)
{
    LARGE_INTEGER move{};
    move.QuadPart = value;
    return move;
}

ULARGE_INTEGER Size(ULONGLONG value)
{
    ULARGE_INTEGER size{};
    size.QuadPart = value;
    return size;
}

// A move by zero from the current position changes nothing and reports where the stream stands.
ULONGLONG Position(IStream* stream)
{
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

ULONGLONG SizeOf(IStream* stream)
{
    STATSTG stat{};
    // Without the name there is no allocated string that the caller would have to free.
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    return stat.cbSize.QuadPart;
}

CComPtr<IStream> StreamWith(std::string_view bytes)
{
    CComPtr<IStream> stream = CMemoryStream::Create();
    ULONG written = 0;
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    // Writing leaves the position behind the last byte, so the stream is rewound to let tests
    // start at 0.
    EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

TEST(MemoryStream, WritePastTheEndFillsTheGapWithZeros)
{
    CComPtr<IStream> stream = CMemoryStream::Create();
    ASSERT_EQ(stream->Seek(Move(5), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("xyz", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(SizeOf(stream), 8u);
    // The length is given because the text starts with zero bytes; built from the literal alone
    // the string would be empty. Five gap bytes and three written ones make 8.
    EXPECT_EQ(streams_test::AllBytes(stream), std::string("\0\0\0\0\0xyz", 8));
}

TEST(MemoryStream, ReadsWhatIsLeftAndAnswersSFalseAtTheEnd)
{
    CComPtr<IStream> stream = StreamWith("abcde");
    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "abc");
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);  // fewer than asked is still S_OK
    EXPECT_EQ(std::string(buffer, read), "de");
    // The preset 99 shows that the count is set to 0 at the end, not left as it was.
    read = 99;
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(stream->Seek(Move(10), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buffer, 8, nullptr), S_FALSE);  // past the end, no count wanted
}

TEST(MemoryStream, SeekTakesItsOriginAndRefusesWhatLiesOutsideThirtyTwoBits)
{
    // All 64 bits set cannot be a real position, as positions end at 0xFFFFFFFF.
    constexpr ULONGLONG kUnchanged = ~0ull;
    struct Case {
        // Applied from position 4 of a stream of ten bytes: -1 from the end gives 9 and 20 from
        // the end gives 30. Moving by -0x100000000 + 2 lands before the start, though its low 32
        // bits alone would give 6.
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        ULONGLONG position;  // kUnchanged: still 4
    } cases[] = {
        {2, STREAM_SEEK_SET, S_OK, 2},
        {2, STREAM_SEEK_CUR, S_OK, 6},
        {-1, STREAM_SEEK_END, S_OK, 9},
        {20, STREAM_SEEK_END, S_OK, 30},  // past the end is allowed
        {-4, STREAM_SEEK_CUR, S_OK, 0},
        {-5, STREAM_SEEK_CUR, E_FAIL, kUnchanged},  // before the start
        {-1, STREAM_SEEK_SET, E_FAIL, kUnchanged},
        {0, 3, E_FAIL, kUnchanged},  // no such origin
        {0xFFFFFFFFll, STREAM_SEEK_SET, S_OK, 0xFFFFFFFFull},
        {0x100000001ll, STREAM_SEEK_SET, E_FAIL, kUnchanged},  // its low 32 bits alone would be 1
        {0xFFFFFFFCll, STREAM_SEEK_CUR, E_FAIL, kUnchanged},   // 4 + that wraps 32 bits
        {-0x100000000ll + 2, STREAM_SEEK_CUR, E_FAIL, kUnchanged},
        {0x7FFFFFFFFFFFFFFFll, STREAM_SEEK_END, E_FAIL, kUnchanged},  // overflows 64 bits
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps one move from shifting the start of the next.
        CComPtr<IStream> stream = StreamWith("0123456789");
        ASSERT_EQ(stream->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
        ULARGE_INTEGER position{};
        position.QuadPart = 12345;
        EXPECT_EQ(stream->Seek(Move(c.move), c.origin, &position), c.result) << c.move << " from " << c.origin;
        if (c.result == S_OK) {
            EXPECT_EQ(position.QuadPart, c.position) << c.move;
        }
        // A refused seek must leave the stream at 4, the position set above.
        EXPECT_EQ(Position(stream), c.result == S_OK ? c.position : 4u) << c.move;
    }
}

TEST(MemoryStream, WriteThatWouldEndBeyondThirtyTwoBitsIsRefused)
{
    CComPtr<IStream> stream = StreamWith("abc");
    // 0xFFFFFFF0 plus 32 bytes ends at 0x100000010. The write is refused as a whole: the bytes
    // that would still fit are not stored, and neither size nor position moves.
    ASSERT_EQ(stream->Seek(Move(0xFFFFFFF0ll), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 99;
    char bytes[32] = {};
    EXPECT_EQ(stream->Write(bytes, sizeof bytes, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SizeOf(stream), 3u);
    EXPECT_EQ(Position(stream), 0xFFFFFFF0u);
}

TEST(MemoryStream, SetSizeCutsOrGrowsAndLeavesThePosition)
{
    CComPtr<IStream> stream = StreamWith("abcdef");
    ASSERT_EQ(stream->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->SetSize(Size(2)), S_OK);
    // Checked before AllBytes, which seeks to the start and so moves the position. 4 now lies past
    // the end of the two bytes left.
    EXPECT_EQ(Position(stream), 4u);
    EXPECT_EQ(streams_test::AllBytes(stream), "ab");
    EXPECT_EQ(stream->SetSize(Size(4)), S_OK);
    // Growing again brings zeros, not the "cd" that was cut off.
    EXPECT_EQ(streams_test::AllBytes(stream), std::string("ab\0\0", 4));
    EXPECT_EQ(stream->SetSize(Size(0x100000000ull)), STG_E_MEDIUMFULL);  // not cut to its low 32 bits
    EXPECT_EQ(SizeOf(stream), 4u);
}

TEST(MemoryStream, CopyToWritesTheBytesLeftAndAdvances)
{
    struct Case {
        ULONGLONG count;
        std::string copied;
    } cases[] = {{2, "cd"}, {100, "cdef"}, {0, ""}};
    for (const Case& c : cases) {
        CComPtr<IStream> source = StreamWith("abcdef");
        ASSERT_EQ(source->Seek(Move(2), STREAM_SEEK_SET, nullptr), S_OK);
        // The target stands at 0, so copied bytes replace its "xy" from the front: two bytes
        // replace all of it, four also extend it, none leave it whole.
        CComPtr<IStream> target = StreamWith("xy");
        ULARGE_INTEGER read{}, written{};
        EXPECT_EQ(source->CopyTo(target, Size(c.count), &read, &written), S_OK);
        EXPECT_EQ(streams_test::AllBytes(target), c.copied + std::string("xy").substr(std::min<std::size_t>(c.copied.size(), 2)));
        EXPECT_EQ(read.QuadPart, c.copied.size());
        EXPECT_EQ(written.QuadPart, c.copied.size());
        // The source moves by what was copied, not by what was asked: a count of 100 with four
        // bytes left ends at 6.
        EXPECT_EQ(Position(source), 2 + c.copied.size());
    }
}

TEST(MemoryStream, CopyToPassesAFailedWriteOnAndStays)
{
    CComPtr<IStream> source = StreamWith("abcdef");
    CComPtr<IStorage> storage = streams_test::NewStorage();
    // The stream has to exist before it can be opened for reading; StoreBytes lets go of its
    // exclusive handle on return.
    streams_test::StoreBytes(storage, u"ReadOnly", "");
    CComPtr<IStream> target;  // opened for reading: its writes fail
    ASSERT_EQ(storage->OpenStream(u"ReadOnly", nullptr, streams_test::kRawOpen, 0, &target), S_OK);
    ULARGE_INTEGER read{}, written{};
    EXPECT_EQ(source->CopyTo(target, Size(3), &read, &written), STG_E_ACCESSDENIED);
    // The source does not move past bytes that the target refused.
    EXPECT_EQ(Position(source), 0u);
    EXPECT_EQ(source->CopyTo(nullptr, Size(3), &read, &written), STG_E_INVALIDPOINTER);
}

TEST(MemoryStream, HasNothingToCommitRevertLockOrClone)
{
    CComPtr<IStream> stream = StreamWith("abc");
    // Item streams hand this answer on from their own Commit, so a change here shows in their
    // tests as well.
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(Size(0), Size(1), 0), E_NOTIMPL);
    EXPECT_EQ(stream->UnlockRegion(Size(0), Size(1), 0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

TEST(MemoryStream, StatGivesTypeSizeAndAnEmptyNameOnRequest)
{
    CComPtr<IStream> stream = StreamWith("abcd");
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, DWORD{STGTY_STREAM});
    EXPECT_EQ(stat.cbSize.QuadPart, 4u);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(std::u16string(stat.pwcsName), u"");
    // The name is empty but still allocated, and the caller owns it. It has to be freed before the
    // next Stat overwrites the pointer.
    CoTaskMemFree(stat.pwcsName);
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
}

TEST(MemoryStream, AnswersUnknownAndStreamOnly)
{
    CComPtr<IStream> stream = CMemoryStream::Create();
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM identity: the IUnknown asked for has to be the same pointer as the one the stream
    // converts to.
    EXPECT_EQ(static_cast<IUnknown*>(stream.p), unknown.p);
    CComPtr<IStream> again;
    EXPECT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&again)), S_OK);
    // The preset non-null value shows that a refused interface clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(stream->QueryInterface(IID_IStream, nullptr), E_POINTER);
}

}  // namespace
