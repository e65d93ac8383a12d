// The Vask3.5 call-test service against the simulated phone's call server: calls and their
// indications, and the four emergency numbers saved to and loaded from an INI file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kxapi/link.h"
#include "phone/servers/call.h"
#include "platform/hresult.h"
#include "support/item_test.h"
#include "vorn/vorn_calltest/vorncalltest35.h"

namespace {

namespace fs = std::filesystem;

class CallTestService : public test_support::ItemTest {
protected:
    CallTestService()
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(service.SetIKvtConnection(kvt), 0);
        std::string pattern = (fs::temp_directory_path() / "kx_calltest_XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    ~CallTestService() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    phone::CallServer& Server() { return dynamic_cast<phone::CallServer&>(*router->FindServer(phone::CallServer::kResource)); }
    std::string Ini() const { return (folder / "emergency.ini").string(); }
    std::string IniText() const
    {
        std::ifstream in(Ini(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CVornCallTest35 service{nullptr};
    fs::path folder;
};

TEST_F(CallTestService, ACallIsCreatedStatusReadAndReleased)
{
    ASSERT_EQ(service.VornCallCreate(0x00, u"112"), 0) << service.GetErrorText();
    DWORD status = 0xFF;
    ASSERT_EQ(service.VornCallCreate(2, u"112", &status), 0) << service.GetErrorText();
    EXPECT_EQ(status, 0u);

    WORD statuses[2] = {}, callIds[2] = {}, modes[2] = {};
    WORD count = 2;
    ASSERT_EQ(service.VornCallStatusInfoAndModeRead(CVornCallTest35::kAllCalls, callIds, statuses, modes, &count), 0)
        << service.GetErrorText();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(statuses[0], 0x08);  // the server's 5, active
    EXPECT_EQ(modes[0], 0x00);     // the server's 0x0B back to the service's mode
    EXPECT_EQ(callIds[0], 1);

    // A second call is refused with CALL_TERMINATED: the status is not OK.
    ASSERT_EQ(service.VornCallCreate(0x00, u"911"), 0);
    EXPECT_EQ(service.VornCallCreate(2, u"911", &status), VornStatus::General);
    EXPECT_EQ(status, phone::CallServer::kCauseBusy);

    ASSERT_EQ(service.VornCallRelease(1, 4), 0) << service.GetErrorText();
    ASSERT_EQ(service.VornCallRelease(2), 0) << service.GetErrorText();
    count = 2;
    ASSERT_EQ(service.VornCallStatusInfoRead(CVornCallTest35::kAllCalls, statuses, &count), 0);
    EXPECT_EQ(count, 0);

    Server().Ring(0x0B);
    WORD callId = 0;
    ASSERT_EQ(service.VornCallAnswer(), 0);
    ASSERT_EQ(service.VornCallAnswer(2, &callId), 0) << service.GetErrorText();
    EXPECT_EQ(callId, 1);
    ASSERT_EQ(service.VornServerModeChange(1), 0) << service.GetErrorText();
}

TEST_F(CallTestService, ArgumentsTheServiceRefuses)
{
    EXPECT_EQ(service.VornCallCreate(0x04, u"112"), E_INVALIDARG);  // no such mode: nothing sent
    EXPECT_STREQ(service.GetErrorText(), "VornCallCreate 'unknown call mode';VORN=0x80070057|");
    EXPECT_EQ(service.VornCallRelease(2, 4), E_INVALIDARG);
    EXPECT_EQ(service.VornCallRelease(1, 7), E_INVALIDARG);
    WORD statuses[1] = {};
    WORD count = 1;
    EXPECT_EQ(service.VornCallStatusInfoRead(1, statuses, &count), E_INVALIDARG);
    EXPECT_EQ(service.VornServerModeChange(0), E_INVALIDARG);
    EXPECT_EQ(service.VornCallSaveEmergencyNumbers(nullptr), E_INVALIDARG);
    EXPECT_EQ(service.VornCallLoadEmergencyNumbers(nullptr), E_INVALIDARG);
    for (const std::string& frame : Frames())
        EXPECT_EQ(frame.find("> 00 00 10 01"), std::string::npos) << frame;
}

TEST_F(CallTestService, FourNumbersAreSavedToAndLoadedFromTheIniFile)
{
    // The demo phone: 112 at 1, 911 at 2, none at 3, 08 at 4.
    ASSERT_EQ(service.VornCallSaveEmergencyNumbers(Ini().c_str()), 0) << service.GetErrorText();
    EXPECT_EQ(IniText(), "[Emergency]\r\nIndex1=112\r\nIndex2=911\r\nIndex3=\r\nIndex4=08\r\n");

    std::ofstream(Ini(), std::ios::binary) << "[Emergency]\r\nIndex1=999\r\nIndex3=ThisCantBeRealNumber\r\nIndex4=\r\n";
    ASSERT_EQ(service.VornCallLoadEmergencyNumbers(Ini().c_str()), 0) << service.GetErrorText();
    EXPECT_EQ(Server().Current().indexedNumbers, (std::map<int, std::string>{{1, "999"}, {2, "911"}}));

    // A file without the section sets nothing and succeeds.
    std::ofstream(Ini(), std::ios::binary) << "[Other]\r\nIndex1=5\r\n";
    EXPECT_EQ(service.VornCallLoadEmergencyNumbers(Ini().c_str()), 0);
    EXPECT_EQ(Server().Current().indexedNumbers.at(1), "999");

    // The INI file is never written through a link.
    const fs::path link = folder / "link.ini";
    fs::create_symlink(Ini(), link);
    EXPECT_EQ(service.VornCallSaveEmergencyNumbers(link.string().c_str()), VornStatus::FileError);
    EXPECT_EQ(IniText(), "[Other]\r\nIndex1=5\r\n");
}

}  // namespace
