// The item base's query of a phone server's ISI version, as the date and time item makes it
// of the clock server.
#include <gtest/gtest.h>

#include "support/trav_phone.h"

namespace {

using namespace trav_test;

class ClockServerVersion : public TravPhone {
protected:
    ClockServerVersion() : TravPhone(0x19) {}

    HRESULT BackUpTheDisplaySettings()
    {
        return Backup(CreateItem(CLSID_DataItemDateTime, "DateTimeUiSettings", "1.0"), test_support::MemoryStorage());
    }
};

TEST_F(ClockServerVersion, IsAskedWithTheCommonVersionRequest)
{
    server->Script({Hex("00 F0 13 0F 05 00 00 00")});
    EXPECT_EQ(BackUpTheDisplaySettings(), hr(0x841F0003));
    EXPECT_EQ(test_support::TakeErrorDescription(),
              "Data item error: DateTimeUiSettings 1.0: PN_TIME has version 015.005, below the minimum 016.000");
    ASSERT_EQ(server->RequestData().size(), 1u);
    const Bytes request = server->RequestData()[0];
    EXPECT_EQ(Bytes(request.begin() + 1, request.end()), Hex("F0 12 00"));
    EXPECT_EQ(server->Requests()[0][3], 0x19);
}

TEST_F(ClockServerVersion, AReplyThatIsNoVersionReplyFails)
{
    // Short of 16 bytes, another common reply, another message.
    for (const char* reply : {"00 F0 13 10", "00 F0 13 10 00 00 00", "00 F0 14 10 00 00 00 00", "00 F1 13 10 00 00 00 00"}) {
        server->Script({Hex(reply)});
        EXPECT_EQ(BackUpTheDisplaySettings(), E_FAIL) << reply;
        test_support::TakeErrorDescription();
    }
    server->Script({});
    EXPECT_EQ(BackUpTheDisplaySettings(), hr(0x8400940B));  // no reply: the stream's time-out
}

}  // namespace
