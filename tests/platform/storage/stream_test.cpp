// Streams of the storage tree and the memory stream: positions, sizes, copies, statistics.
#include <limits>

#include "storage_test_util.h"

namespace {

using namespace storage_test;

LARGE_INTEGER move_by(LONGLONG n)
{
    LARGE_INTEGER move;
    move.QuadPart = n;
    return move;
}
ULARGE_INTEGER size_of(ULONGLONG n)
{
    ULARGE_INTEGER size;
    size.QuadPart = n;
    return size;
}

// A seek by zero from the current position reports where the stream stands without moving it.
ULONGLONG position_of(IStream* stream)
{
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(move_by(0), STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

// Reads the whole stream from the start and then puts the position back, so a test can look at the
// bytes and still check the position afterwards. This holds for a position past the end too, as in
// the SetSize test, where it is 3 in a stream of one byte.
std::vector<BYTE> contents_of(IStream* stream)
{
    const ULONGLONG keep = position_of(stream);
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(stat.cbSize.QuadPart);
    EXPECT_EQ(stream->Seek(move_by(0), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(stream->Seek(move_by(static_cast<LONGLONG>(keep)), STREAM_SEEK_SET, nullptr), S_OK);
    return bytes;
}

// Every test runs on a stream of a storage and on the memory stream alike.
class StreamTest : public ::testing::TestWithParam<bool> {
protected:
    // A failed ASSERT here is fatal, so gtest skips the test body and no test runs on a null
    // stream.
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_EQ(StgCreateMemoryStorage(&storage), S_OK);
            ASSERT_EQ(storage->CreateStream(u"stream", kCreateWrite, 0, 0, &stream), S_OK);
        } else {
            ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        }
    }

    // Writes at the current position and leaves it behind the text. A test that wants to read the
    // text back has to seek first.
    void fill(std::string_view text)
    {
        ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
    }

    // Stays null when the stream is the memory stream. It is declared before the stream so that
    // the stream, destroyed in reverse order, is released first.
    CComPtr<IStorage> storage;
    CComPtr<IStream> stream;
};

INSTANTIATE_TEST_SUITE_P(Both, StreamTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InStorage" : "OnHGlobal"; });

// One seek in a ten-byte stream, made from position 4. From the end, a move of 5 gives 15 and -10
// gives 0, while -11 would give -1 and is refused.
struct SeekCase {
    LONGLONG move;
    DWORD origin;
    HRESULT result;
    ULONGLONG position;  // after the seek; a failed seek leaves the position at 4
};

TEST_P(StreamTest, SeekMovesInSixtyFourBitsAndNeverBeforeTheStart)
{
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    const SeekCase cases[] = {
        {0, STREAM_SEEK_SET, S_OK, 0},
        {20, STREAM_SEEK_SET, S_OK, 20},  // past the end
        {0x100000005, STREAM_SEEK_SET, S_OK, 0x100000005},
        {-4, STREAM_SEEK_CUR, S_OK, 0},
        {-5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {-10, STREAM_SEEK_END, S_OK, 0},
        {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
        {5, STREAM_SEEK_END, S_OK, 15},
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
        {kMax, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},  // would wrap
        {kMax, STREAM_SEEK_SET, S_OK, static_cast<ULONGLONG>(kMax)},
        {0, 3, STG_E_INVALIDFUNCTION, 4},
    };
    fill("0123456789");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move << " from " << c.origin);
        // Each case has to start from 4 again, because a successful case before it has moved the
        // stream.
        ASSERT_EQ(stream->Seek(move_by(4), STREAM_SEEK_SET, nullptr), S_OK);
        ULARGE_INTEGER reported{};
        // No case expects 77, so a successful seek that did not write its result would be noticed.
        // After a failed seek the reported value is not checked, only the real position.
        reported.QuadPart = 77;
        EXPECT_EQ(stream->Seek(move_by(c.move), c.origin, &reported), c.result);
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(reported.QuadPart, c.position);
        }
        EXPECT_EQ(position_of(stream), c.position);
    }
}

// The end of the stream is not an error and has no status of its own: the result is S_OK
// throughout, and only the count tells a caller that fewer bytes came than were asked for.
TEST_P(StreamTest, ReadingAtOrPastTheEndReadsNothingAndSucceeds)
{
    fill("abc");
    char buffer[8] = {};
    // Starts at a value no read here can give, so the zero below must have been written by Read.
    ULONG read = 99;
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);  // at the end
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(stream->Seek(move_by(1), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);  // fewer than asked
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    ASSERT_EQ(stream->Seek(move_by(1000), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Read(buffer, 8, nullptr), S_OK);  // the count is optional
    EXPECT_EQ(stream->Read(nullptr, 0, &read), S_OK);
    // A null buffer is refused only when bytes are asked for; with a count of zero, as just above,
    // it is accepted.
    EXPECT_EQ(stream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
}

// Two bytes are written, then three more at offset 5. Offsets 2 to 4 become zeros and the size is
// 5 + 3 = 8. The seek alone does not grow the stream; the write does.
TEST_P(StreamTest, WritingPastTheEndFillsTheGapWithZeros)
{
    fill("ab");
    ASSERT_EQ(stream->Seek(move_by(5), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("xyz", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(contents_of(stream), (std::vector<BYTE>{'a', 'b', 0, 0, 0, 'x', 'y', 'z'}));
    EXPECT_EQ(position_of(stream), 8u);
    // Writing nothing far out changes nothing.
    ASSERT_EQ(stream->Seek(move_by(100), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("", 0, &written), S_OK);
    EXPECT_EQ(contents_of(stream).size(), 8u);
}

// Starting one byte below the limit, a two-byte write would end one byte above it. It is refused
// as a whole: the count is 0, not 1, and the final comparison shows that none of the refused calls
// touched the first three bytes.
TEST_P(StreamTest, SizesBeyondACompoundFileStreamAreRefused)
{
    fill("abc");
    ASSERT_EQ(stream->Seek(move_by(static_cast<LONGLONG>(platform::kMaxStreamSize) - 1), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 9;
    EXPECT_EQ(stream->Write("xy", 2, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    // Cut to 32 bits this position would be 0, and the write would succeed over the 'a' instead of
    // failing.
    ASSERT_EQ(stream->Seek(move_by(0x100000000), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(stream->SetSize(size_of(platform::kMaxStreamSize + 1)), STG_E_MEDIUMFULL);
    // All bits set would be -1 if the size were taken as signed, and could then slip under an
    // upper limit.
    EXPECT_EQ(stream->SetSize(size_of(~ULONGLONG{0})), STG_E_MEDIUMFULL);
    EXPECT_EQ(contents_of(stream), bytes_of("abc"));
}

// The position stays at 3 through both size changes, even when the stream shrinks to one byte and
// 3 lies past its end. A read from there succeeds with no bytes.
TEST_P(StreamTest, SetSizeGrowsWithZerosAndKeepsThePosition)
{
    fill("abc");
    ASSERT_EQ(stream->SetSize(size_of(6)), S_OK);
    EXPECT_EQ(contents_of(stream), (std::vector<BYTE>{'a', 'b', 'c', 0, 0, 0}));
    EXPECT_EQ(position_of(stream), 3u);
    ASSERT_EQ(stream->SetSize(size_of(1)), S_OK);
    EXPECT_EQ(contents_of(stream), bytes_of("a"));
    EXPECT_EQ(position_of(stream), 3u);
    char c = 0;
    ULONG read = 9;
    EXPECT_EQ(stream->Read(&c, 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
    // Growing again shows zeros, not the bytes cut off before.
    ASSERT_EQ(stream->SetSize(size_of(3)), S_OK);
    EXPECT_EQ(contents_of(stream), (std::vector<BYTE>{'a', 0, 0}));
}

// The source holds 100 bytes and starts at 10. Copying 50 moves it to 60 and the target to 50; the
// next copy asks for far more than is left and gets the last 40. The target then holds source
// bytes 10 to 99.
TEST_P(StreamTest, CopyToCopiesFromThePositionAndReportsBothCounts)
{
    const auto source = pattern(100, 5);
    ASSERT_EQ(stream->Write(source.data(), 100, nullptr), S_OK);
    ASSERT_EQ(stream->Seek(move_by(10), STREAM_SEEK_SET, nullptr), S_OK);
    CComPtr<IStream> target;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);

    ULARGE_INTEGER read{}, written{};
    ASSERT_EQ(stream->CopyTo(target, size_of(50), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 50u);
    EXPECT_EQ(written.QuadPart, 50u);
    EXPECT_EQ(position_of(stream), 60u);
    EXPECT_EQ(position_of(target), 50u);
    ASSERT_EQ(stream->CopyTo(target, size_of(~ULONGLONG{0}), &read, &written), S_OK);  // the rest
    EXPECT_EQ(read.QuadPart, 40u);
    EXPECT_EQ(contents_of(target), std::vector<BYTE>(source.begin() + 10, source.end()));
    ASSERT_EQ(stream->CopyTo(target, size_of(10), &read, nullptr), S_OK);  // at the end
    EXPECT_EQ(read.QuadPart, 0u);
    EXPECT_EQ(stream->CopyTo(nullptr, size_of(10), &read, &written), STG_E_INVALIDPOINTER);

    // A destination that refuses writes: its error comes back, with the counts so far.
    CComPtr<IStorage> reader;
    ASSERT_EQ(StgCreateMemoryStorage(&reader), S_OK);
    // The element must exist before it can be opened for reading, so an empty one is created
    // first.
    ASSERT_EQ(write_stream(reader, u"ro", {}), S_OK);
    CComPtr<IStream> readOnly;
    ASSERT_EQ(reader->OpenStream(u"ro", nullptr, kOpenRead, 0, &readOnly), S_OK);
    ASSERT_EQ(stream->Seek(move_by(0), STREAM_SEEK_SET, nullptr), S_OK);
    // The two counts part here: ten bytes were read from the source before the target refused
    // them, and none were written.
    EXPECT_EQ(stream->CopyTo(readOnly, size_of(10), &read, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(read.QuadPart, 10u);
    EXPECT_EQ(written.QuadPart, 0u);
}

// Source range 0 to 3 and target range 2 to 5 share the same bytes. "abcd" must be taken before it
// is overwritten, which gives "ababcd"; copying forward one byte at a time would read back its own
// output and give "ababab".
TEST_P(StreamTest, CopyToAnOverlappingCloneCopiesTheOriginalBytes)
{
    fill("abcdef");
    CComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    ASSERT_EQ(stream->Seek(move_by(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(clone->Seek(move_by(2), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->CopyTo(clone, size_of(4), nullptr, nullptr), S_OK);
    EXPECT_EQ(contents_of(stream), bytes_of("ababcd"));
}

// The clone starts at the original's position, 5, and then moves on its own. Its write at 0 is
// visible through the original, whose position does not change.
TEST_P(StreamTest, ClonesShareTheBytesButNotThePosition)
{
    fill("hello");
    CComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    EXPECT_EQ(position_of(clone), 5u);
    ASSERT_EQ(clone->Seek(move_by(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(clone->Write("J", 1, nullptr), S_OK);
    EXPECT_EQ(position_of(stream), 5u);
    EXPECT_EQ(contents_of(stream), bytes_of("Jello"));
    EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
}

TEST_P(StreamTest, StatDescribesTheStream)
{
    fill("12345");
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, DWORD{STGTY_STREAM});
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    // The low two bits of the mode hold the access kind; the mask leaves out sharing and creation
    // flags, which may differ between the two streams.
    EXPECT_EQ(stat.grfMode & 3, DWORD{STGM_READWRITE});
    EXPECT_EQ(stat.grfLocksSupported, 0u);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(std::u16string(stat.pwcsName), GetParam() ? u"stream" : u"");
    // With STATFLAG_DEFAULT the name is allocated for the caller, for both kinds of stream, so it
    // is freed here in either case.
    CoTaskMemFree(stat.pwcsName);
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // The structure still held the freed pointer, so Stat must set the field to null itself and
    // not merely leave it alone.
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stream->Stat(&stat, 7), STG_E_INVALIDFLAG);
    EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

// Commit has nothing to hold back and succeeds, but it still checks its flags and refuses a value
// it does not know.
TEST_P(StreamTest, LockingIsNotOfferedAndCommitIsDirect)
{
    EXPECT_EQ(stream->LockRegion(size_of(0), size_of(1), 1), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->UnlockRegion(size_of(0), size_of(1), 1), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(stream->Commit(0x100), STG_E_INVALIDFLAG);
    EXPECT_EQ(stream->Revert(), S_OK);
}

TEST_P(StreamTest, AnswersItsInterfacesOnly)
{
    CComPtr<ISequentialStream> sequential;
    CComPtr<IUnknown> unknown;
    CComPtr<IStorage> storageInterface;
    EXPECT_EQ(stream.QueryInterface(&sequential), S_OK);
    EXPECT_EQ(stream.QueryInterface(&unknown), S_OK);
    EXPECT_EQ(stream.QueryInterface(&storageInterface), E_NOINTERFACE);
    // A failed query must leave null in the out pointer; otherwise the CComPtr would release a
    // stray pointer when it goes out of scope.
    EXPECT_EQ(storageInterface.p, nullptr);
}

TEST(HGlobalStream, TakesNoHandleOfItsOwn)
{
    // A non-null start value shows that the function clears the out pointer even when it refuses
    // the call. A plain pointer is used because a CComPtr would try to release this made-up
    // address if it were left in place.
    IStream* stream = reinterpret_cast<IStream*>(1);
    int block = 0;
    EXPECT_EQ(CreateStreamOnHGlobal(&block, TRUE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

}  // namespace
