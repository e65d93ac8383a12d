#include <gtest/gtest.h>

#include <stdexcept>

#include "comm/messages.h"
#include "comm/streamerror.h"
#include "comm_test_support.h"

namespace {

using namespace Qel::Communication;
using Bytes = std::vector<BYTE>;

Bytes BytesOf(CMessage& message) { return *message.GetData(); }

TEST(CountingPtr, CopiesShareOneObjectAndTheLastDeletesIt)
{
    counting_ptr<Bytes> first(new Bytes{1, 2, 3});
    EXPECT_EQ(first.use_count(), 1);
    {
        counting_ptr<Bytes> second = first;
        EXPECT_EQ(first.use_count(), 2);
        second->push_back(4);
        counting_ptr<Bytes> third;
        third = second;
        EXPECT_EQ(third.use_count(), 3);
    }
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(*first, (Bytes{1, 2, 3, 4}));
}

TEST(CountingPtr, UseOfAnEmptyOneThrows)
{
    counting_ptr<Bytes> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.use_count(), 0);
    try {
        [[maybe_unused]] auto size = empty->size();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "use of NULL counting_ptr");
    }
    EXPECT_THROW([[maybe_unused]] Bytes& bytes = *empty, std::logic_error);
}

TEST(Messages, NewPhoNetAndIsiMessagesHoldTheDefaultHeader)
{
    CPhoNetMessage phoNet(nullptr);
    CIsiMessage isi(nullptr);
    EXPECT_EQ(phoNet.GetType(), MessageType::PhoNet);
    EXPECT_EQ(isi.GetType(), MessageType::Isi);
    Bytes header;
    for (DWORD i = 0; i < phoNet.GetSize(); ++i)
        header.push_back(phoNet.GetByte(i));
    EXPECT_EQ(header, (Bytes{0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Taking the bytes writes the length field: 8 - 6.
    EXPECT_EQ(BytesOf(phoNet), (Bytes{0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(isi.GetSize(), 8u);
    CMessage raw(MessageType::Raw, nullptr);
    EXPECT_EQ(raw.GetSize(), 0u);
}

TEST(Messages, IsiHeaderGrowsTheMessageAndTheLengthFieldFollows)
{
    CIsiMessage isi(nullptr);
    EXPECT_EQ(isi.SetHeaderByte(9, 0x01), StreamError::Success);
    ASSERT_EQ(isi.GetSize(), 10u);
    EXPECT_EQ(isi.GetByte(8), 0x00);
    EXPECT_EQ(isi.GetByte(9), 0x01);
    EXPECT_EQ(isi.SetHeaderByte(3, 0x1B), StreamError::Success);
    EXPECT_EQ(BytesOf(isi), (Bytes{0x00, 0x00, 0x10, 0x1B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}));

    const BYTE payload[] = {0xAA, 0xBB};
    EXPECT_EQ(isi.SetPayload(payload, 2), StreamError::Success);
    EXPECT_EQ(BytesOf(isi), (Bytes{0x00, 0x00, 0x10, 0x1B, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB}));
}

TEST(Messages, HeaderIndexOutsideTheHeaderIsRefused)
{
    CPhoNetMessage phoNet(nullptr);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(phoNet.SetHeaderByte(8, 0x55), StreamError::HeaderIndex);
    EXPECT_EQ(comm_test::TakeErrorDescription(), "Communication stream error: Header byte index outside the message header");
    EXPECT_EQ(phoNet.GetSize(), 8u);
    EXPECT_EQ(phoNet.SetHeaderByte(7, 0x55), StreamError::Success);

    CIsiMessage isi(nullptr);
    EXPECT_EQ(isi.SetHeaderByte(8, 0x55), StreamError::Success);
    EXPECT_EQ(isi.SetHeaderByte(10, 0x55), StreamError::HeaderIndex);
    EXPECT_EQ(isi.GetSize(), 9u);
}

TEST(Messages, SetBytesFillsAGapWithZeros)
{
    CPhoNetMessage phoNet(nullptr);
    const BYTE data[] = {7, 8, 9};
    EXPECT_EQ(phoNet.SetBytes(12, data, 3), StreamError::Success);
    EXPECT_EQ(BytesOf(phoNet), (Bytes{0x00, 0x00, 0x10, 0x00, 0x00, 0x09, 0x00, 0x00, 0, 0, 0, 0, 7, 8, 9}));
    // Inside the message, the bytes are overwritten and the size stays.
    EXPECT_EQ(phoNet.SetBytes(1, data, 2), StreamError::Success);
    EXPECT_EQ(phoNet.GetSize(), 15u);
    EXPECT_EQ(phoNet.GetByte(1), 7);
    EXPECT_EQ(phoNet.GetByte(2), 8);

    SetErrorInfo(0, nullptr);
    EXPECT_EQ(phoNet.SetBytes(20, nullptr, 3), StreamError::NullPointer);
    EXPECT_EQ(comm_test::TakeErrorDescription(), "Communication stream error: Null pointer argument");
    EXPECT_EQ(phoNet.GetSize(), 15u);
    EXPECT_EQ(phoNet.SetPayload(nullptr, 1), StreamError::NullPointer);
}

TEST(Messages, GetByteGrowsTheMessage)
{
    CPhoNetMessage phoNet(nullptr);
    EXPECT_EQ(phoNet.GetByte(11), 0);
    EXPECT_EQ(phoNet.GetSize(), 12u);
    phoNet.GetByte(11) = 0x42;
    EXPECT_EQ(BytesOf(phoNet)[11], 0x42);
}

TEST(Messages, TheBytesTakenAreTheMessagesOwn)
{
    CIsiMessage isi(nullptr);
    isi.SetHeaderByte(9, 0x07);
    counting_ptr<MessageBytes> bytes = isi.GetData();
    (*bytes)[8] = 0x99;
    EXPECT_EQ(isi.GetByte(8), 0x99);
    bytes->push_back(0x01);
    EXPECT_EQ(isi.GetSize(), 11u);
}

TEST(Messages, ReceivedBytesReplaceTheWholeMessage)
{
    CPhoNetMessage phoNet(nullptr);
    phoNet.SetData(Bytes(40, 0xEE));
    EXPECT_EQ(phoNet.GetSize(), 40u);
    const Bytes shorter{0x00, 0x00, 0x10, 0x1B, 0x00, 0x03, 0x00, 0x00, 0x01};
    phoNet.SetData(shorter);
    EXPECT_EQ(*phoNet.GetData(), shorter);  // no stale byte of the longer frame
}

TEST(Messages, LengthFieldIsWrittenOnlyForPhoNetAndIsiMessagesThatHaveOne)
{
    CMessage raw(MessageType::Raw, nullptr);
    raw.SetData(Bytes(10, 0xFF));
    EXPECT_EQ(BytesOf(raw), Bytes(10, 0xFF));

    // Too short for the length field: nothing is written, nothing read or written past the end.
    CMessage shortFrame(MessageType::PhoNet, nullptr);
    shortFrame.SetData(Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(BytesOf(shortFrame), (Bytes{1, 2, 3, 4, 5}));
    shortFrame.GetByte(5);
    EXPECT_EQ(BytesOf(shortFrame), (Bytes{1, 2, 3, 4, 0, 0}));
}

TEST(Messages, ResetWritesTheDefaultHeaderAgain)
{
    CIsiMessage isi(nullptr);
    const BYTE payload[] = {1, 2, 3};
    isi.SetPayload(payload, 3);
    isi.SetHeaderByte(2, 0x55);
    isi.Reset();
    EXPECT_EQ(BytesOf(isi), (Bytes{0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00}));
    isi.Clear();
    EXPECT_EQ(isi.GetSize(), 0u);
}

TEST(Messages, TimeStampsAreKeptByMessagesOnly)
{
    CMessage message(MessageType::PhoNet, nullptr);
    message.SetTimeStamp(0x0123456789ABCDEFull);
    ULONGLONG stamp = 0;
    message.GetTimeStamp(stamp);
    EXPECT_EQ(stamp, 0x0123456789ABCDEFull);

    struct Bare : CMessageInterface {
        counting_ptr<MessageBytes> GetData() override { return {}; }
        void SetData(const MessageBytes&) override {}
        DWORD GetType() override { return MessageType::Raw; }
    } bare;
    bare.SetTimeStamp(5);
    ULONGLONG unchanged = 9;
    bare.GetTimeStamp(unchanged);
    EXPECT_EQ(unchanged, 9u);
}

}  // namespace
