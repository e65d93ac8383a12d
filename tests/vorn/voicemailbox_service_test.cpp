// The voice-mailbox service against the simulated phone's older phonebook server.
#include <gtest/gtest.h>

#include "kxapi/link.h"
#include "kxapi/olk.h"
#include "phone/servers/phonebook_old.h"
#include "support/item_test.h"
#include "trav/travstatus.h"
#include "vorn/vorn_voicemailbox/vornvoicemailbox.h"

namespace {

class VoiceMailboxService : public test_support::ItemTest {
protected:
    VoiceMailboxService() { Connect(); }

    void Connect()
    {
        CComPtr<IKvtConnection> kvt;
        ASSERT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        ASSERT_EQ(service.SetIKvtConnection(kvt), 0);
    }
    phone::OldPhonebookServer& Server()
    {
        return dynamic_cast<phone::OldPhonebookServer&>(*router->FindServer(phone::OldPhonebookServer::kResource));
    }
    std::string Read(int line)
    {
        CVoiceMailboxNumber number;
        EXPECT_EQ(service.VornVoiceMailboxNumberRead(line, &number), 0) << service.GetErrorText();
        std::string hex(1024, 0);
        number.GetNumberAsHex(hex.data(), hex.size());
        return hex.c_str();
    }

    CVornVoicemailbox service{nullptr};
};

TEST_F(VoiceMailboxService, ReadsEachLineAndEmptyLinesStayEmpty)
{
    EXPECT_EQ(Read(1), "002B003300350038003400300031003200330034003500360037");
    EXPECT_EQ(Read(2), "");  // status 51, location empty
    EXPECT_EQ(Read(5), "002A0031003000300023");
    Server().SetNumbers({});
    EXPECT_EQ(Read(1), "");  // status 48, memory empty
}

TEST_F(VoiceMailboxService, WritesANumberGivenAsHexGroups)
{
    ASSERT_EQ(service.VornVoiceMailboxNumberWrite(2, "002B0031"), 0) << service.GetErrorText();
    EXPECT_EQ(Server().Numbers().at(2), u"+1");
    EXPECT_EQ(Read(2), "002B0031");
}

TEST_F(VoiceMailboxService, RefusalsAndTheirTrails)
{
    CVoiceMailboxNumber number;
    for (int line : {0, 6, -1}) {
        EXPECT_EQ(service.VornVoiceMailboxNumberRead(line, &number), E_INVALIDARG);
        EXPECT_STREQ(service.GetErrorText(), "VornVoiceMailBoxNumberRead, unknown number type;VORN=0x80070057|");
        EXPECT_EQ(service.VornVoiceMailboxNumberWrite(line, "0031"), E_INVALIDARG);
        EXPECT_STREQ(service.GetErrorText(), "VornVoiceMailboxNumberWrite, unknown number type;VORN=0x80070057|");
    }
    EXPECT_EQ(service.VornVoiceMailboxNumberRead(1, nullptr), E_POINTER);
    EXPECT_EQ(service.VornVoiceMailboxNumberWrite(1, nullptr), E_POINTER);
    EXPECT_STREQ(service.GetErrorText(), "VornVoiceMailboxNumberWrite, NULL passed;VORN=0x80004003|");
    // A text that is no number of hexadecimal groups is refused, never written as the empty number.
    for (const char* text : {"003", "00310", "", "XYZ1"}) {
        EXPECT_EQ(service.VornVoiceMailboxNumberWrite(1, text), VornStatus::InvalidParameter) << text;
        EXPECT_STREQ(service.GetErrorText(),
                     "VornVoiceMailboxNumberWrite, not a number of hexadecimal groups;VORN=0x8004100c|");
    }
    EXPECT_EQ(Server().Numbers().at(1), u"+358401234567");

    Server().ForceStatus(phone::OldPhonebookServer::kReadRequest, 47);
    EXPECT_EQ(service.VornVoiceMailboxNumberRead(1, &number), VornStatus::General);
    EXPECT_STREQ(service.GetErrorText(), "VornVoiceMailboxNumberRead,error in phone;SRV_3=0x2f|VORN=0x80041001|");
    Server().ForceStatus(phone::OldPhonebookServer::kWriteRequest, 51);
    EXPECT_EQ(service.VornVoiceMailboxNumberWrite(1, "0031"), VornStatus::General);
    EXPECT_STREQ(service.GetErrorText(), "VornVoiceMailboxNumberWrite,error in phone;SRV_3=0x33|VORN=0x80041001|");
}

// Each fault of the phone: the exchange's status stays the code, the service answers 0x80041009.
TEST_F(VoiceMailboxService, EveryInjectedFaultFailsTheExchange)
{
    const std::pair<phone::Fault, LONG> faults[] = {
        {phone::Fault::Silence(), olk::kTimeout},
        {phone::Fault::WrongTransactionId(), olk::kTimeout},
        {phone::Fault::WrongResource(0x04), olk::kTimeout},
        {phone::Fault::NotAuthenticated(), TravStatus::NotAuthenticated},
        {phone::Fault::EntityNotReachable(), olk::kTimeout},
        {phone::Fault::Truncated(20), TravStatus::TooShortBuffer},
        {phone::Fault::LyingLength(4), TravStatus::TooShortBuffer},
        {phone::Fault::Truncated(9), TravStatus::TooShortBuffer},
    };
    for (const auto& [fault, code] : faults) {
        CVoiceMailboxNumber number;
        router->InjectFault(fault);
        EXPECT_EQ(service.VornVoiceMailboxNumberRead(1, &number), VornStatus::TravFailed);
        EXPECT_EQ(service.GetErrorCode(), code);
        const std::string text = service.GetErrorText();
        EXPECT_TRUE(text.ends_with("MsgVoiceMailboxNumberRead;TRAV=0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
            return std::string(hex);
        }() + "|VornVoiceMailboxNumberRead;VORN=0x80041009|")) << text;
        EXPECT_EQ(Read(1), "002B003300350038003400300031003200330034003500360037");  // the next exchange works
    }
}

TEST_F(VoiceMailboxService, TheVoiceServiceIsOneObjectOfBothBases)
{
    CVornVoice voice(nullptr);
    CErrBase& holder = voice;  // one holder, however many bases reach it
    voice.SetErrorCode(3);
    EXPECT_EQ(holder.GetErrorCode(), 3);
    EXPECT_EQ(static_cast<CMsgPM&>(voice).GetErrorCode(), static_cast<CVornUiSettingsBase&>(voice).GetErrorCode());
    EXPECT_EQ(VoiceMailboxLineToLocation(1), 1);
    EXPECT_EQ(VoiceMailboxLineToLocation(5), 5);
    EXPECT_EQ(VoiceMailboxLineToLocation(6), -1);
}

}  // namespace
