// The permanent-memory messages: golden frames, the chunked read, the refusals.
#include <gtest/gtest.h>

#include "kxapi/olk.h"
#include "trav/msgpm.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

class PermanentMemory : public TravPhone {
protected:
    PermanentMemory() : TravPhone(0x23) { EXPECT_EQ(pm.SetIKvtConnection(Kvt()), 0); }

    // The request data without the UTID.
    std::vector<Bytes> Sent() const
    {
        std::vector<Bytes> sent;
        for (const Bytes& data : server->RequestData())
            sent.emplace_back(data.begin() + 1, data.end());
        return sent;
    }

    CMsgVoice pm{nullptr};  // the permanent-memory messages under the voice services' name
};

Bytes ReadReply(DWORD count, BYTE fill, BYTE status = 0)
{
    Bytes reply = Hex("00 05");
    reply.push_back(status);
    reply.resize(12, 0);
    for (int i = 3; i >= 0; --i)
        reply.push_back(static_cast<BYTE>(count >> (8 * i)));
    reply.insert(reply.end(), count, fill);
    return reply;
}

TEST_F(PermanentMemory, AReadGoesInChunksOf1024BytesEachWithAUtidOfItsOwn)
{
    server->Script({ReadReply(1024, 0xA1), ReadReply(1024, 0xA2), ReadReply(452, 0xA3)});
    Bytes buffer(2500, 0);
    BYTE status = 0xFF;
    ASSERT_EQ(pm.RecordRead(0x37, 0x02, 100, 2500, buffer.data(), &status), 0) << pm.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("04 00 37 00 02 00 00 00 00 00 64 00 00 04 00"),
                                          Hex("04 00 37 00 02 00 00 00 00 04 64 00 00 04 00"),
                                          Hex("04 00 37 00 02 00 00 00 00 08 64 00 00 01 C4")}));
    const std::vector<Bytes> data = server->RequestData();
    EXPECT_EQ(data[0][0], 0);
    EXPECT_EQ(data[1][0], 1);  // a late reply to one chunk cannot pass for the next
    EXPECT_EQ(data[2][0], 2);
    EXPECT_EQ(buffer[0], 0xA1);
    EXPECT_EQ(buffer[1024], 0xA2);
    EXPECT_EQ(buffer[2499], 0xA3);
}

TEST_F(PermanentMemory, AReadTakesOnlyWhatTheReplyHolds)
{
    Bytes buffer(2048, 0);
    BYTE status = 0;
    server->Script({ReadReply(1000, 0x11)});
    EXPECT_EQ(pm.RecordRead(1, 2, 0, 1024, buffer.data(), &status), TravStatus::TooShortBuffer);
    EXPECT_STREQ(pm.GetErrorText(), "CMsgPM::RecordRead,wrong amount of data in response;TRAV=80042003X|");
    EXPECT_EQ(pm.GetErrorCode(), TravStatus::TooShortBuffer);

    // The count says 1024, the bytes are fewer.
    Bytes lying = ReadReply(1024, 0x11);
    lying.resize(lying.size() - 1);
    server->Script({lying});
    EXPECT_EQ(pm.RecordRead(1, 2, 0, 1024, buffer.data(), &status), TravStatus::TooShortBuffer);

    server->Script({ReadReply(1024, 0x22), ReadReply(0, 0, 5)});
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(pm.RecordRead(1, 2, 0, 2048, buffer.data(), &status), 0);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(buffer[1023], 0x22);
    EXPECT_EQ(buffer[1024], 0);
}

TEST_F(PermanentMemory, BadArgumentsSendNothing)
{
    BYTE buffer[4];
    BYTE status = 0;
    const std::vector<std::pair<std::function<LONG()>, const char*>> calls = {
        {[&] { return pm.RecordRead(1, 1, 0, 4, nullptr, &status); }, "CMsgPM::RecordRead,NULL parameter;TRAV=0x8004200A|"},
        {[&] { return pm.RecordRead(1, 1, 0, 0, buffer, &status); }, "CMsgPM::RecordRead,data length is 0;TRAV=0x8004200A|"},
        {[&] { return pm.RecordRead(1, 1, 0xFFFFFFF0, 0x20, buffer, &status); },
         "CMsgPM::RecordRead,offset and length beyond 32 bits;TRAV=0x8004200A|"},
        {[&] { return pm.RecordWrite(1, 1, 4, buffer, nullptr); }, "CMsgPM::MsgPmRecordWrite,NULL parameter;MSG=0x8004200A|"},
        {[&] { return pm.RecordWrite(1, 1, 0, buffer, &status); }, "CMsgPM::MsgPmRecordWrite,data length is 0;MSG=0x8004200A|"},
    };
    for (const auto& [call, text] : calls) {
        EXPECT_EQ(call(), TravStatus::InvalidKeyValue);
        EXPECT_EQ(pm.GetErrorCode(), TravStatus::InvalidKeyValue);
        EXPECT_STREQ(pm.GetErrorText(), text);
    }
    for (DWORD size : {65522u, 32753u}) {
        const Bytes record(size, 1);
        EXPECT_EQ(pm.RecordWrite(7, 3, size, record.data(), &status), TravStatus::InvalidKeyValue);
        EXPECT_EQ(pm.GetErrorText(), "CMsgPM::MsgPmRecordWrite,the record is too big (grp=7,rec=3,size=" + std::to_string(size) +
                                         ");MSG=0x8004200A|");
    }
    EXPECT_TRUE(server->Requests().empty());

    CMsgPM checked(nullptr);
    DWORD size = 0;
    EXPECT_EQ(checked.RecordSizeQuery(1, 1, nullptr, &status), ParamStatus::NullPointer);
    EXPECT_STREQ(checked.GetErrorText(), "CMsgPM::RecordSizeQuery;PARAM=0x80004202|");
    checked.Clear();
    EXPECT_EQ(checked.RecordSizeQuery(1, 1, nullptr, nullptr), ParamStatus::NullPointer);
    EXPECT_STREQ(checked.GetErrorText(), "CMsgPM::RecordSizeQuery;PARAM=0x80004202|CMsgPM::RecordSizeQuery;PARAM=0x80004202|");
    EXPECT_EQ(checked.MsgPmGrpReservationQuery(1, &size, nullptr), ParamStatus::NullPointer);
}

TEST_F(PermanentMemory, GoldenWriteSizeAndReservationFrames)
{
    BYTE status = 0xFF;
    const BYTE content[] = {0x01, 0x02, 0x03};
    server->Script({Hex("00 03 00"), Hex("00 03 07")});
    ASSERT_EQ(pm.RecordWrite(0x37, 0, 3, content, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(pm.RecordWrite(0x37, 0, 3, content, &status), 0);
    EXPECT_EQ(status, 7);
    EXPECT_STREQ(pm.GetErrorText(), "CMsgPM::RecordWrite;PMM=0x7|");

    DWORD size = 0;
    server->Script({Hex("00 0D 00 01 00 00 00 00 00 00 01 00"), Hex("00 0D 00 00"), Hex("00 0D 03 00")});
    ASSERT_EQ(pm.RecordSizeQuery(0x37, 2, &size, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size, 256u);
    pm.Clear();  // nothing clears the trail before an operation
    ASSERT_EQ(pm.RecordSizeQuery(0x37, 2, &size, &status), 0);
    EXPECT_EQ(status, CMsgPM::kNoSubBlock);
    EXPECT_STREQ(pm.GetErrorText(), "CMsgPM::RecordSizeQuery;SBC=0|");
    ASSERT_EQ(pm.RecordSizeQuery(0x37, 2, &size, &status), 0);
    EXPECT_EQ(status, 3);

    server->Script({Hex("00 27 00 01 00 00 00 00 00 00 20 00")});
    ASSERT_EQ(pm.MsgPmGrpReservationQuery(0x37, &size, &status), 0);
    EXPECT_EQ(size, 0x2000u);

    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("02 00 37 00 00 00 00 00 00 00 03 01 02 03"),
                                          Hex("02 00 37 00 00 00 00 00 00 00 03 01 02 03"),
                                          Hex("0C 00 37 00 02 00 00"), Hex("0C 00 37 00 02 00 00"),
                                          Hex("0C 00 37 00 02 00 00"), Hex("26 00 37")}));
}

// Every reply cut short is refused with an error of the message layer, never read past.
TEST_F(PermanentMemory, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    BYTE buffer[4] = {};
    BYTE status = 0;
    DWORD size = 0;
    const std::vector<std::pair<Bytes, std::function<LONG()>>> replies = {
        {ReadReply(4, 0x5A), [&] { return pm.RecordRead(1, 2, 0, 4, buffer, &status); }},
        {Hex("00 03 00"), [&] { return pm.RecordWrite(1, 2, 4, buffer, &status); }},
        {Hex("00 0D 00 01 00 00 00 00 00 00 01 00"), [&] { return pm.RecordSizeQuery(1, 2, &size, &status); }},
        {Hex("00 27 00 01 00 00 00 00 00 00 20 00"), [&] { return pm.MsgPmGrpReservationQuery(1, &size, &status); }},
    };
    for (const auto& [golden, call] : replies) {
        for (std::size_t length = 0; length < golden.size(); ++length) {
            server->Script({Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length))});
            const LONG result = call();
            EXPECT_LT(result, 0) << "prefix " << length << " of " << golden.size();
            EXPECT_EQ(pm.GetErrorCode(), result);
        }
        server->Script({golden});
        EXPECT_EQ(call(), 0);
    }
}

TEST_F(PermanentMemory, TheRefusalForWantOfAuthenticationIsPassedOn)
{
    BYTE status = 0;
    const BYTE content[] = {1};
    router->InjectFault(phone::Fault::NotAuthenticated());
    EXPECT_EQ(pm.RecordWrite(1, 1, 1, content, &status), TravStatus::NotAuthenticated);
    EXPECT_EQ(pm.GetErrorCode(), TravStatus::NotAuthenticated);
    EXPECT_TRUE(std::string(pm.GetErrorText()).ends_with(";80042020|")) << pm.GetErrorText();

    DWORD size = 0;
    router->InjectFault(phone::Fault::NotAuthenticated());
    EXPECT_EQ(pm.MsgPmGrpReservationQuery(1, &size, &status), TravStatus::NotAuthenticated);
    EXPECT_TRUE(std::string(pm.GetErrorText()).ends_with(";80042020|CMsgPM::MsgPmGrpReservationQuery;TRAV=0x80042020|"))
        << pm.GetErrorText();

    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(pm.RecordSizeQuery(1, 1, &size, &status), olk::kTimeout);
    EXPECT_TRUE(std::string(pm.GetErrorText()).ends_with(";8400940B|CMsgPM::RecordSizeQuery;TRAV=0x8400940B|"));
}

}  // namespace
