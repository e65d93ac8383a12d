// The permanent-memory messages against the simulated phone's permanent-memory server, which
// answers the TRAV forms beside its ISI ones.
#include <gtest/gtest.h>

#include "kxapi/link.h"
#include "phone/servers/perm.h"
#include "support/item_test.h"
#include "trav/msgpm.h"

namespace {

class PermanentMemoryPhone : public test_support::ItemTest {
protected:
    PermanentMemoryPhone()
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(pm.SetIKvtConnection(kvt), 0);
    }
    phone::PermServer& Server()
    {
        return dynamic_cast<phone::PermServer&>(*router->FindServer(phone::PermServer::kResource));
    }

    static constexpr WORD kGroup = phone::PermSection::kT9Group;
    CMsgPM pm{nullptr};
};

TEST_F(PermanentMemoryPhone, ARecordIsSizedReadInChunksAndWritten)
{
    const std::vector<BYTE> stored = Server().Groups().at(kGroup).records.at(0);
    ASSERT_GT(stored.size(), 1024u);  // read in more than one chunk
    DWORD size = 0;
    BYTE status = 0xFF;
    ASSERT_EQ(pm.RecordSizeQuery(kGroup, 0, &size, &status), 0) << pm.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size, stored.size());
    std::vector<BYTE> read(size);
    ASSERT_EQ(pm.RecordRead(kGroup, 0, 0, size, read.data(), &status), 0) << pm.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, stored);

    const std::vector<BYTE> written = {'h', 'e', 'l', 'l', 'o', 0};
    ASSERT_EQ(pm.RecordWrite(kGroup, 0, static_cast<DWORD>(written.size()), written.data(), &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Server().Groups().at(kGroup).records.at(0), written);
    std::vector<BYTE> back(written.size());
    ASSERT_EQ(pm.RecordRead(kGroup, 0, 0, static_cast<DWORD>(back.size()), back.data(), &status), 0);
    EXPECT_EQ(back, written);

    DWORD reserved = 0;
    ASSERT_EQ(pm.MsgPmGrpReservationQuery(kGroup, &reserved, &status), 0);
    EXPECT_EQ(reserved, Server().Groups().at(kGroup).reserved);
}

TEST_F(PermanentMemoryPhone, TheServersRefusalsAreItsStatus)
{
    BYTE status = 0;
    const std::vector<BYTE> tooLarge(Server().Groups().at(kGroup).reserved + 1, 1);
    ASSERT_EQ(pm.RecordWrite(kGroup, 0, static_cast<DWORD>(tooLarge.size()), tooLarge.data(), &status), 0);
    EXPECT_EQ(status, phone::PermServer::kNoRoom);
    EXPECT_STREQ(pm.GetErrorText(), "CMsgPM::RecordWrite;PMM=0x2|");

    DWORD size = 0;
    ASSERT_EQ(pm.RecordSizeQuery(0x7777, 0, &size, &status), 0);
    EXPECT_EQ(status, phone::PermServer::kNotFound);
    BYTE byte = 0;
    ASSERT_EQ(pm.RecordRead(kGroup, 0, 0x10000, 1, &byte, &status), 0);
    EXPECT_EQ(status, phone::PermServer::kNoRoom);
}

}  // namespace
