// Each Info request exchanged with the simulated phone's Info server through the
// communication stream, over the real communication library and the host's link: the
// system's classes and the phone's parser, written apart, meet on the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "comm/stream.h"
#include "comm/streamerror.h"
#include "host/simulated_phone.h"
#include "support/info_test_support.h"
#include "phone/phone.h"
#include "phone/servers/info.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

using namespace info_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Info;
using Qel::Communication::CStream;
using Qel::Communication::StreamError::Success;
using phone::InfoServer;
using phone::InfoState;

constexpr char16_t kLinkKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";

// The communication library beside this program, as the installation would name it.
void UseTheProgramsLibrary()
{
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::u16string path = platform::utf8_to_wide(folder.string());
    std::replace(path.begin(), path.end(), u'/', u'\\');
    platform::test::ResetRegistry();
    platform::test::SetRegistryValue(kLinkKey, u"StreamsDll", path);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class InfoRoundTrip : public ::testing::Test {
protected:
    InfoRoundTrip()
    {
        UseTheProgramsLibrary();
        phone->AddServer(std::make_unique<InfoServer>());
        server = static_cast<InfoServer*>(phone->FindServer(InfoServer::kResource));
        setup = host::ConnectSimulatedPhone({host::LinkKind::Plain}, phone);
        stream = std::make_unique<CStream>(setup.link, u"InfoTest", 1024, nullptr, 1);
    }
    ~InfoRoundTrip() override
    {
        stream.reset();
        platform::test::ResetRegistry();
    }

    HRESULT Exchange(Qel::Communication::CMessageInterface& request, Qel::Communication::CMessageInterface& response) { return stream->SendAndWait(request, response); }
    const InfoState& State() const { return server->State(); }

    platform::ScopedVirtualClock clock;
    std::shared_ptr<phone::Phone> phone = std::make_shared<phone::Phone>();
    InfoServer* server = nullptr;
    host::SimulatedPhone setup;
    std::unique_ptr<CStream> stream;
};

CVersionReadReq_004_003 VersionRead(DWORD mask)
{
    CVersionReadReq_004_003 request;
    request.SetField1(0);
    request.SetField2(mask);
    return request;
}

TEST_F(InfoRoundTrip, TheVersionReadsOfTheItemsGiveThePhonesVersions)
{
    CVersionReadReq_004_003 single = VersionRead(0x400);
    CVersionReadResp response;
    ASSERT_EQ(Exchange(single, response), Success);
    EXPECT_EQ(response.GetField1(), 0u);
    EXPECT_EQ(response.GetSbContentPackVer_004_003(0).GetPackageVer(), u"022.301.10");

    CVersionReadReq_004_003 variant = VersionRead(0x4);
    ASSERT_EQ(Exchange(variant, response), Success);
    EXPECT_EQ(response.GetSbVariantVer_004_003(0).GetImageVer(), u"031.003.45");
    EXPECT_EQ(response.GetSbContentPackVer_004_003Count(), 0u);

    CVersionReadReq_004_003 contents = VersionRead(0x40000);
    ASSERT_EQ(Exchange(contents, response), Success);
    ASSERT_EQ(response.GetSbContentVersions_005_010Count(), 3u);
    std::vector<std::pair<DWORD, std::u16string>> got;
    for (DWORD i = 0; i < response.GetSbContentVersions_005_010Count(); ++i)
        got.emplace_back(response.GetSbContentVersions_005_010(i).GetField1(), response.GetSbContentVersions_005_010(i).GetContVer());
    EXPECT_EQ(got, (std::vector<std::pair<DWORD, std::u16string>>{{1, u"UDA 011.002"}, {2, u"HDD 003.001"}, {4, u"MC 001.000"}}));

    CVersionReadReq_004_003 images = VersionRead(0x80000);
    ASSERT_EQ(Exchange(images, response), Success);
    ASSERT_EQ(response.GetSbRofsVersion_006_001Count(), 2u);
    EXPECT_EQ(response.GetSbRofsVersion_006_001(1).GetField1(), 2u);
    EXPECT_EQ(response.GetSbRofsVersion_006_001(1).GetRofsVer(), u"ROFS2 031.003.12");
}

// The count getter of each of the 48 lists of the version response.
#define KIND(list) {#list, [](const CVersionReadResp& r) { return r.Get##list##Count(); }}
const std::pair<const char*, std::function<DWORD(const CVersionReadResp&)>> kVersionLists[] = {
    KIND(SbMcuswVersion_001_000),    KIND(SbHwVersion_001_000),
    KIND(SbPciVersion_001_000),      KIND(SbGorbeVersion_001_000),
    KIND(SbDaskelVersion_001_000),   KIND(SbRficVersion_001_000),
    KIND(SbDspVersion_001_000),      KIND(SbLcdVersion_001_000),
    KIND(SbPpmVersion_001_000),      KIND(SbBtMcmVersion_001_000),
    KIND(SbAdspVersion_001_000),     KIND(SbFlipMcuswVersion_001_000),
    KIND(SbVersionByDspCoreSrv_002_000), KIND(SbAdspDeviceId_002_001),
    KIND(SbAdspRevisionId_002_001),  KIND(SbBootcodeVer_004_003),
    KIND(SbApeSwCoreVer_004_003),    KIND(SbVariantVer_004_003),
    KIND(SbApeTestVer_004_003),      KIND(SbSolvaVer_004_003),
    KIND(SbMinketVer_004_003),       KIND(SbApeHwVersion_004_003),
    KIND(SbApeAdspSw_004_003),       KIND(SbCameraVer_004_003),
    KIND(SbApeBtVersion_004_003),    KIND(SbContentPackVer_004_003),
    KIND(SbFennicVersion_004_008),   KIND(SbApeDvbHRxHwVer_005_004),
    KIND(SbApeDvbHRxSwVer_005_004),  KIND(SbApeDvbHRxBootloaderVer_005_004),
    KIND(SbCameraDetailedVersionInfo_005_008), KIND(SbContentVersions_005_010),
    KIND(SbQuell_005_012),           KIND(SbApeCuiLcdVersion_005_013),
    KIND(SbApeIpdcVersion_005_013),  KIND(SbRofsVersion_006_001),
    KIND(SbBomId_008_004),           KIND(SbTumblerscrollVersion_008_005),
    KIND(SbAccelerometerVersion_008_005), KIND(SbCwsChipId_008_006),
    KIND(SbTouchSensorId_008_007),   KIND(SbProximitySensorId_008_009),
    KIND(SbNfcVersion_008_012),      KIND(SbFwid_008_014),
    KIND(SbMagnetometerId_008_019),  KIND(SbDbiId_008_016),
    KIND(SbHwDriverVersion_008_022), KIND(SbMcuSpeedVersion_008_023),
};
#undef KIND
constexpr BYTE kVersionIds[] = {0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x54, 0x55, 0x57, 0x58, 0x5B, 0x5F, 0x62, 0x64, 0x65, 0x66, 0x68,
                                0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0xA2, 0xA3, 0xA4, 0x75, 0xA5,
                                0x76, 0x9F, 0xA1, 0xA6, 0x77, 0xA7, 0xA8, 0x78, 0xA9, 0x79, 0xAA, 0xAB, 0xAC, 0x7F, 0x81, 0x82};
static_assert(std::size(kVersionIds) == std::size(kVersionLists));

TEST_F(InfoRoundTrip, EveryVersionKindThePhoneLaysOutDecodesIntoItsOwnList)
{
    InfoState& state = server->State();
    state.versions.clear();
    for (BYTE id : kVersionIds)
        state.versions.push_back({id, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "T" + std::to_string(id)});

    CVersionReadReq_004_003 all = VersionRead(0xFFFFFFFF);
    CVersionReadResp response;
    ASSERT_EQ(Exchange(all, response), Success);
    ASSERT_EQ(response.GetField1(), 0u);
    for (const auto& [name, count] : kVersionLists)
        EXPECT_EQ(count(response), 1u) << name;

    EXPECT_EQ(response.GetSbMcuswVersion_001_000(0).GetField1(), u"T72");
    EXPECT_EQ(response.GetSbHwVersion_001_000(0).GetField2(), u"T73");
    EXPECT_EQ(response.GetSbAdspVersion_001_000(0).GetField1(), 1u);
    EXPECT_EQ(response.GetSbVersionByDspCoreSrv_002_000(0).GetField3(), u"T100");
    EXPECT_EQ(response.GetSbApeIpdcVersion_005_013(0).GetField1(), u"T161");
    EXPECT_EQ(response.GetSbFwid_008_014(0).GetField1(), u"T171");
    EXPECT_EQ(response.GetSbTumblerscrollVersion_008_005(0).GetField13(), 13u);
    EXPECT_EQ(response.GetSbAccelerometerVersion_008_005(0).GetField4(), 4u);
    EXPECT_EQ(response.GetSbNfcVersion_008_012(0).GetField6(), 6u);
    EXPECT_EQ(response.GetSbDbiId_008_016(0).GetField7(), 7u);
    EXPECT_EQ(response.GetSbDbiId_008_016(0).GetField8(), u"T127");
    EXPECT_EQ(response.GetSbHwDriverVersion_008_022(0).GetField1(), 1u);
    EXPECT_EQ(response.GetSbCameraDetailedVersionInfo_005_008(0).GetField3(), 3u);

    // A phone of 8.22 leaves out what comes with 8.23, and the response of 8.23 takes the rest.
    server->SetVersion({8, 22});
    ASSERT_EQ(Exchange(all, response), Success);
    EXPECT_EQ(response.GetSbMcuSpeedVersion_008_023Count(), 0u);
    EXPECT_EQ(response.GetSbHwDriverVersion_008_022Count(), 1u);
}

TEST_F(InfoRoundTrip, ProductInformationAndRatBands)
{
    CProductInfoReadReq product;
    product.SetField1(10);
    CProductInfoReadResp info;
    ASSERT_EQ(Exchange(product, info), Success);
    EXPECT_EQ(info.GetField1(), 0u);
    EXPECT_EQ(info.GetSbProductInfoTypeId_004_005(0).GetField1(), Wide(State().productTexts.at(10)));

    product.SetField1(11);
    ASSERT_EQ(Exchange(product, info), Success);
    const CSbUsbVendorId_004_010& vendor = info.GetSbUsbVendorId_004_010(0);
    EXPECT_EQ((std::vector<BYTE>{BYTE(vendor.GetField1(0)), BYTE(vendor.GetField1(1))}), State().productIds.at(11));

    product.SetField1(9);  // the demo phone has none
    ASSERT_EQ(Exchange(product, info), Success);
    EXPECT_NE(info.GetField1(), 0u);

    CProductRatBandReadReq request;
    CProductRatBandReadResp bands;
    ASSERT_EQ(Exchange(request, bands), Success);
    EXPECT_EQ(bands.GetField1(), 0u);
    const InfoShared::CSbRatBandInfo_005_001& block = bands.GetSbRatBandInfo_005_001(0);
    EXPECT_EQ(block.GetField1(), State().ratBands[0].technologies);
    ASSERT_EQ(block.GetBandsCount(), 32u);
    for (DWORD i = 0; i < 32; ++i)
        EXPECT_EQ(block.GetBands(i), State().ratBands[0].bands[i]) << i;
}

TEST_F(InfoRoundTrip, TheProductProfileIsReadResetAndWrittenAsTheProductProfileItemDoes)
{
    CPpDataReadReq read;
    read.SetField1(1);
    CPpDataReadResp profile;
    ASSERT_EQ(Exchange(read, profile), Success);
    ASSERT_EQ(profile.GetField1(), 0u);
    ASSERT_EQ(profile.GetSbPpData_004_017Count(), 1u);
    std::vector<DWORD> features;
    for (DWORD i = 0; i < profile.GetSbPpData_004_017(0).GetPpFeavalCount(); ++i)
        features.push_back(profile.GetSbPpData_004_017(0).GetPpFeaval(i));
    EXPECT_EQ(features, State().profile.at(1));

    // A restore into a phone: its defaults first, then the features backed up.
    server->State().profile[1] = {0x00090009};
    CPpCustomerDefaultsReq defaults(1);
    CPpCustomerDefaultsResp reset;
    ASSERT_EQ(Exchange(defaults, reset), Success);
    EXPECT_EQ(reset.GetField1(), 0u);
    EXPECT_EQ(State().profile.at(1), State().customerDefaults.at(1));

    CSbPpData_004_017 block(1);
    for (DWORD feature : features)
        block.AddPpFeaval(feature);
    CPpDataWriteReq write;
    write.AddSbPpData_004_017(block);
    CPpDataWriteResp written;
    ASSERT_EQ(Exchange(write, written), Success);
    EXPECT_EQ(written.GetField1(), 0u);
    ASSERT_EQ(Exchange(read, profile), Success);
    std::vector<DWORD> restored;
    for (DWORD i = 0; i < profile.GetSbPpData_004_017(0).GetPpFeavalCount(); ++i)
        restored.push_back(profile.GetSbPpData_004_017(0).GetPpFeaval(i));
    std::sort(restored.begin(), restored.end());
    std::sort(features.begin(), features.end());
    EXPECT_EQ(restored, features);
}

TEST_F(InfoRoundTrip, ARefusingPhoneReachesTheCallerAsTheStatusOrTheCodeOfItsReply)
{
    server->State().statuses.versionRead = 2;
    CVersionReadReq_004_003 request = VersionRead(0x400);
    CVersionReadResp response;
    ASSERT_EQ(Exchange(request, response), Success);
    EXPECT_EQ(response.GetField1(), 2u);
    EXPECT_EQ(response.GetSbContentPackVer_004_003Count(), 0u);

    server->SetVersion({5, 0});  // no RAT bands yet
    CProductRatBandReadReq bands;
    CProductRatBandReadResp bandsResponse;
    EXPECT_EQ(Exchange(bands, bandsResponse), Error::ServiceNotIdentified);

    phone->InjectFault(phone::Fault::EntityNotReachable());
    CPpCustomerDefaultsReq defaults(1);
    CPpCustomerDefaultsResp reset;
    EXPECT_EQ(Exchange(defaults, reset), Error::EntityNotReachable);
    phone->InjectFault(phone::Fault::NotAuthenticated());
    EXPECT_EQ(Exchange(defaults, reset), Error::ServiceNotAuthenticated);
    phone->InjectFault(phone::Fault::LyingLength(2));
    EXPECT_EQ(Exchange(defaults, reset), Error::WrongLength);
    EXPECT_EQ(Exchange(defaults, reset), Success);
    EXPECT_EQ(reset.GetField1(), 0u);
}

}  // namespace
