// The NVD and garbage-settings servers at the byte level, as the phone sees requests.
#include <gtest/gtest.h>

#include "phone/isi.h"
#include "phone/servers/garbage.h"
#include "phone/servers/nvd.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

// The bytes of a reply from the transaction id (byte 8) on.
Bytes Body(const Frame& reply) { return Bytes(reply.begin() + offset::kTransactionId, reply.end()); }

Bytes OnlyReply(Server& server, const Frame& request)
{
    const std::vector<Frame> replies = server.Handle(request);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : Body(replies.front());
}

TEST(NvdServer, ReadsWhatWasWrittenAtAnOffset)
{
    NvdServer nvd;
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x07, {0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0, 2, 0, 3, 0, 0, 0xAA, 0xBB})), (Bytes{1, 0x08, 0}));
    EXPECT_EQ(nvd.Setting(300), (Bytes{0, 0, 0, 0xAA, 0xBB}));

    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 2, 0x05, {0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0, 8, 0, 2})),
              (Bytes{2, 0x06, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0xAA, 0xBB}));
}

TEST(NvdServer, AnswersEmptyWhereNothingIsStored)
{
    NvdServer nvd;
    nvd.SetSetting(5, {1, 2});
    for (const Frame& request : {IsiRequest(0x43, 1, 0x05, {0, 0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0}),
                                 IsiRequest(0x43, 1, 0x05, {0, 0, 0, 0, 0, 5, 0, 0, 0, 4, 0, 2})})
        EXPECT_EQ(OnlyReply(nvd, request)[2], NvdServer::kEmpty);
}

TEST(NvdServer, RefusesRequestsShorterThanTheirLayoutOrCount)
{
    NvdServer nvd;
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x05, {0, 0, 0, 0, 0, 6}))[2], NvdServer::kRefused);
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x07, {0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0xAA})), (Bytes{1, 0x08, 1}));
    EXPECT_FALSE(nvd.Setting(1));
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x33)), (Bytes{1, 0xF0, 0x01, 0x33, 0, 0, 0, 0}));
}

TEST(NvdServer, AnswersTheStatusATestForces)
{
    NvdServer nvd;
    nvd.ForceStatus(NvdServer::kSetRequest, 5);
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x07, {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0xAA})), (Bytes{1, 0x08, 5}));
    EXPECT_FALSE(nvd.Setting(1));
    nvd.ForceStatus(NvdServer::kSetRequest, std::nullopt);
    EXPECT_EQ(OnlyReply(nvd, IsiRequest(0x43, 1, 0x07, {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0xAA})), (Bytes{1, 0x08, 0}));
}

TEST(GarbageServer, KeepsEachSettingWholeByItsNumber)
{
    GarbageServer garbage;
    EXPECT_EQ(OnlyReply(garbage, IsiRequest(0x7A, 1, 0x04, {7, 1, 2, 3})), (Bytes{1, 0x05, 7, 0}));
    EXPECT_EQ(garbage.Setting(7), (Bytes{1, 2, 3}));
    EXPECT_EQ(OnlyReply(garbage, IsiRequest(0x7A, 2, 0x02, {7, 0})), (Bytes{2, 0x03, 7, 0, 1, 2, 3}));
    EXPECT_EQ(OnlyReply(garbage, IsiRequest(0x7A, 3, 0x02, {8, 0})), (Bytes{3, 0x03, 8, GarbageServer::kFailed}));
    EXPECT_EQ(OnlyReply(garbage, IsiRequest(0x7A, 4, 0x04)), (Bytes{4, 0x05, 0, GarbageServer::kFailed}));

    garbage.ForceStatus(GarbageServer::kGetRequest, 9);
    EXPECT_EQ(OnlyReply(garbage, IsiRequest(0x7A, 5, 0x02, {7, 0})), (Bytes{5, 0x03, 7, 9}));
}

}  // namespace
}  // namespace phone
