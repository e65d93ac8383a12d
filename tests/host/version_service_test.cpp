// The host's phone version service over a simulated phone.
#include <gtest/gtest.h>

#include "support/item_test.h"
#include "host/phone_version_service.h"

namespace {

using namespace test_support;

class VersionService : public ::testing::Test {
protected:
    VersionService()
    {
        phone::VersionTexts versions = phone::Profile::Demo().versions;
        versions.ppm = "\u00E9t\u00E9\nII";
        facts = std::make_shared<phone::ProductFacts>(versions, phone::ftd::kRd);
        service = host::PhoneVersionService::Create(facts);
        EXPECT_EQ(service->GetVersionReader(&reader), S_OK);
        EXPECT_EQ(service->GetFtdModeAccess(&access), S_OK);
    }

    std::pair<HRESULT, std::u16string> Read(bool ape, LONG selector)
    {
        CComBSTR text;
        const HRESULT hr = ape ? reader->ReadApeVersion(selector, &text) : reader->ReadVersion(selector, &text);
        return {hr, std::u16string(text.view())};
    }

    std::shared_ptr<phone::ProductFacts> facts;
    CComPtr<IPhoneVersionService> service;
    CComPtr<IPhoneVersionReader> reader;
    CComPtr<IFtdModeAccess> access;
};

TEST_F(VersionService, EachSelectorReadsItsTextThroughItsOwnMethod)
{
    const std::tuple<bool, LONG, std::u16string> cases[] = {
        {false, PHONE_VERSION_MCU_SOFTWARE, u"V 21.0.045\n12-03-08\nRM-424\n(c) Velmora"},
        {false, PHONE_VERSION_PPM, u"\u00E9t\u00E9\nII"},
        {false, PHONE_VERSION_ADSP_SOFTWARE, u"ADSP 5.0.1"},
        {true, PHONE_VERSION_APE_CORE, u"APE 21.045"},
        {true, PHONE_VERSION_APE_TEST, u"APE TEST 21.045.2"},
    };
    for (const auto& [ape, selector, text] : cases) {
        EXPECT_EQ(Read(ape, selector), std::make_pair(S_OK, text)) << selector;
        // The other method does not know the selector.
        EXPECT_EQ(Read(!ape, selector).first, E_INVALIDARG) << selector;
        EXPECT_EQ(TakeErrorDescription(), std::string(ape ? "ReadVersion" : "ReadApeVersion") + ": 0x" +
                                              (selector == 0x100 ? "100" : selector == 0x400 ? "400" : std::to_string(selector)) +
                                              " is not one of its selectors");
    }
    EXPECT_EQ(Read(false, 0x4).first, E_INVALIDARG);
    EXPECT_EQ(reader->ReadVersion(1, nullptr), E_POINTER);
}

TEST_F(VersionService, APartThePhoneLacksIsNotFound)
{
    facts->SetVersions({});
    EXPECT_EQ(Read(true, PHONE_VERSION_APE_TEST).first, host::KX_E_PHONE_PART_ABSENT);
    EXPECT_EQ(TakeErrorDescription(), "the phone has no application-processor test version");
}

TEST_F(VersionService, TheOperatorModeNeedsAPreparationRightBefore)
{
    LONG mode = -7;
    EXPECT_EQ(access->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(access->SetMode(FTD_MODE_OPERATOR), host::KX_E_OPERATOR_MODE_UNPREPARED);
    EXPECT_EQ(TakeErrorDescription(), "the phone was not prepared for the operator mode");
    EXPECT_EQ(access->PrepareOperatorMode(-1), S_OK);
    EXPECT_EQ(access->SetMode(FTD_MODE_IDLE), S_OK);
    EXPECT_EQ(access->SetMode(FTD_MODE_OPERATOR), host::KX_E_OPERATOR_MODE_UNPREPARED);  // used up by the Idle
    EXPECT_EQ(access->PrepareOperatorMode(-1), S_OK);
    EXPECT_EQ(access->SetMode(FTD_MODE_OPERATOR), S_OK);
    EXPECT_EQ(facts->FtdMode(), phone::ftd::kOperator);
    for (LONG wrong : {-1, 4, 0x7FFFFFFF}) {
        EXPECT_EQ(access->SetMode(wrong), E_INVALIDARG);
        EXPECT_EQ(TakeErrorDescription(), std::to_string(wrong) + " is no FTD mode (0 to 3)");
    }
    EXPECT_EQ(facts->FtdMode(), phone::ftd::kOperator);
    EXPECT_EQ(access->GetMode(nullptr), E_POINTER);
    EXPECT_EQ(facts->ModeRequests(), (std::vector<std::string>{"SetMode(2)", "Prepare(-1)", "SetMode(3)", "SetMode(2)", "Prepare(-1)",
                                                               "SetMode(2)", "SetMode(-1)", "SetMode(4)", "SetMode(2147483647)"}));
}

TEST_F(VersionService, AConnectedHostOffersTheServiceItself)
{
    const phone::ProfiledPhone device = phone::MakePhone(phone::Profile::Demo());
    const host::SimulatedPhone simulated = host::ConnectSimulatedPhone({}, device);
    host::HostOptions options;
    options.phoneVersion = simulated.versions;
    auto connected = host::BuildSubsystemAccess(options);
    CComPtr<IUnknown> offered;
    ASSERT_EQ(connected->GetSubsystem(&SID_PhoneVersionService, &offered), S_OK);
    // The pointer handed out is the service interface, usable as it is.
    EXPECT_EQ(static_cast<IUnknown*>(simulated.versions.p), offered.p);
    CComPtr<IFtdModeAccess> ftd;
    ASSERT_EQ(static_cast<IPhoneVersionService*>(offered.p)->GetFtdModeAccess(&ftd), S_OK);
    LONG mode = 0;
    EXPECT_EQ(ftd->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, phone::ftd::kOperator);  // the demo phone's

    CComPtr<IUnknown> none;
    EXPECT_EQ(host::BuildSubsystemAccess()->GetSubsystem(&SID_PhoneVersionService, &none), E_NOTIMPL);
    EXPECT_EQ(service->GetVersionReader(nullptr), E_POINTER);
}

}  // namespace
