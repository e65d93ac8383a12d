// The Certificates item over the host, the module and the simulated phone: the stored record
// of the demo phone, restore into a blank phone, the WTLS road with its software check, the
// scrambler key as a setting, and the statuses as the item reports them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/certificate_test.h"
#include "host/product_configuration.h"
#include "platform/handles.h"
#include "support/item_support.h"

namespace {

using namespace certificate_test;
using namespace test_support;

// The document of a certificate record, as the item stream writes it.
std::string Stored(const std::string& record)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><Certificates Version=\"1.0\"><![CDATA[" +
           record + "]]></Certificates></SettingsData>\r\n";
}

class Certificates : public ItemTest {
protected:
    Certificates() : ItemTest(phone::Profile::Demo()) {}

    CComPtr<IDataItemComponent> Item(const std::string& name = "Certificates", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_Certificates, name, version);
    }

    // Items created from now on read `body` as their Configuration element's content.
    void Configure(const std::string& body)
    {
        const std::filesystem::path path = folder.path() / "configuration.xml";
        std::ofstream(path) << "<ProductConfiguration><ProductData><DataItems><Certificates><Configuration>" << body
                            << "</Configuration></Certificates></DataItems></ProductData></ProductConfiguration>";
        CComPtr<IConfigurationSet> set;
        ASSERT_EQ(host::LoadProductConfiguration(path.string(), &set), S_OK);
        UseConfiguration(set);
    }

    template <class Server>
    Server& ServerOf()
    {
        return dynamic_cast<Server&>(*router->FindServer(Server::kResource));
    }
    std::vector<phone::PhoneCertificate> WimHeld() const { return PhoneState().Section<phone::WimSection>().state.certificates; }
    std::vector<phone::PhoneCertificate> WtlsHeld() const { return PhoneState().Section<phone::WtlsSection>().state.certificates; }

    // Whether any frame went to `resource`.
    bool Reached(BYTE resource) const
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", resource);
        for (const std::string& frame : Frames())
            if (frame[0] == '>' && frame.substr(2 + 3 * 3, 2) == hex)
                return true;
        return false;
    }

    // The result of a backup into `storage` ("Item").
    HRESULT BackUp(IStorage* storage) { return Backup(Item(), storage); }

    TempFolder folder;
};

TEST_F(Certificates, TheDemoPhonesRecordRestoresIntoABlankPhoneAndBacksUpAgainTheSame)
{
    auto item = Item();
    ProgressRecorder progress(item);
    const std::optional<std::string> stored = BackupDocument(item);
    ASSERT_EQ(stored, Stored(WimRecord(phone::DemoWimCertificates(), true)));
    EXPECT_TRUE(Traced("CCertificates::BackupDataItem"));
    EXPECT_EQ(progress.Values(), (std::vector<LONG>{33, 66, 100, 100}));
    for (const Progress& event : progress.events)
        EXPECT_EQ(event, (Progress{"Certificates", 1, event.value}));
    EXPECT_FALSE(Reached(0x27));

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_TRUE(WimHeld().empty());
    auto restoring = Item();
    ProgressRecorder restored(restoring);
    ASSERT_EQ(RestoreDocument(restoring, *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CCertificates::RestoreDataItem"));
    EXPECT_EQ(restored.Values(), (std::vector<LONG>{6, 13, 20, 46, 73, 100, 100}));
    EXPECT_EQ(WimHeld(), phone::DemoWimCertificates());
    EXPECT_EQ(BackupDocument(Item()), stored);

    // Into the phone that holds them all: each refused as held already, and the restore succeeds.
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(WimHeld(), phone::DemoWimCertificates());
}

TEST_F(Certificates, TheItemServesItsOwnNameAndVersionOnly)
{
    const std::string stored = Stored(WimRecord(phone::DemoWimCertificates(), true));
    for (const auto& [name, version] : {std::pair{"Certificates", "2.0"}, std::pair{"Certificate", "1.0"}, std::pair{"Certificates", ""}}) {
        SCOPED_TRACE(std::string(name) + " " + version);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(name, version), storage), hr(0x841F0005));
        EXPECT_TRUE(ElementNames(storage).empty());
        EXPECT_EQ(RestoreDocument(Item(name, version), stored), hr(0x841F0005));
    }
    EXPECT_FALSE(Reached(0xDB));
}

TEST_F(Certificates, AWtlsPhonesCertificatesGoThroughItsWtlsServer)
{
    phone::Profile profile = WtlsPhone(WtlsCertificates());
    ConnectPhone(profile);
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_EQ(stored, Stored(WtlsRecord(WtlsCertificates())));
    EXPECT_FALSE(Reached(0x71));

    ConnectPhone(WtlsPhone({}));
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(WtlsHeld(), WtlsCertificates());
    EXPECT_EQ(BackupDocument(Item()), stored);
}

TEST_F(Certificates, TheSoftwareExclusionRefusesOnlyAWtlsBackup)
{
    const std::string stored = Stored(WtlsRecord(WtlsCertificates()));
    const std::pair<std::string, HRESULT> versions[] = {
        {"V 04.53\n12-03-08\nRM-424\n(c) Velmora", hr(0x841F2004)},
        {"Vp04.53\nRM-424", hr(0x841F2004)},
        {"V 04.10\nRM-424", S_OK},      // the version of another phone's entry
        {"V 04.10\nRM-311", hr(0x841F2004)},
        {"V 04.53\nRM-999", S_OK},      // no entry of the model
        {"", hr(0x841F2003)},
    };
    for (const auto& [version, expected] : versions) {
        SCOPED_TRACE(version);
        phone::Profile profile = WtlsPhone({});
        profile.versions.mcuSoftware = version;
        ConnectPhone(profile);
        auto storage = MemoryStorage();
        EXPECT_EQ(BackUp(storage), expected) << TakeErrorDescription();
        if (expected != S_OK) {
            EXPECT_FALSE(Reached(0x27));
            EXPECT_TRUE(ElementNames(storage).empty());
        }
        EXPECT_EQ(RestoreDocument(Item(), stored), S_OK) << TakeErrorDescription();
    }
    // A WIM phone is not checked.
    phone::Profile wim = phone::Profile::Demo();
    wim.versions.mcuSoftware = "V 04.53\nRM-424";
    ConnectPhone(wim);
    EXPECT_TRUE(BackupDocument(Item()).has_value());

    // The list is the configuration's.
    Configure("<ExcludedSoftware><Phone><Model>RM-999</Model><Version>V 04.53</Version></Phone></ExcludedSoftware>");
    phone::Profile other = WtlsPhone({});
    other.versions.mcuSoftware = "V 04.53\nRM-999";
    ConnectPhone(other);
    auto storage = MemoryStorage();
    EXPECT_EQ(BackUp(storage), hr(0x841F2004));
}

TEST_F(Certificates, TheScramblerKeyIsASettingAndARecordNeedsTheKeyThatWroteIt)
{
    Configure("<ScramblerKey>another key 16ch</ScramblerKey>");
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_EQ(stored, Stored(WimRecord(phone::DemoWimCertificates(), true, "another key 16ch")));
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK);
    EXPECT_EQ(WimHeld(), phone::DemoWimCertificates());

    // Read with the demo's key the certificates would come out other bytes: the restore is
    // refused, and the phone's certificates are as they were, on a blank phone and a full one.
    Configure("<ScramblerKey>" + kDemoKey + "</ScramblerKey>");
    for (const phone::Profile& profile : {phone::MakeBlankProfile(), WimPhone({6, 2}, {Small(9, 300)})}) {
        ConnectPhone(profile);
        const std::vector<phone::PhoneCertificate> before = WimHeld();
        EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F2016));
        EXPECT_EQ(TakeErrorDescription(),
                  "Data item error: The stored certificates do not unscramble with the configured scrambler key: the backup was "
                  "made with another key, and nothing was written to the phone");
        EXPECT_EQ(WimHeld(), before);
    }
    // A WTLS record likewise.
    ConnectPhone(WtlsPhone(WtlsCertificates()));
    EXPECT_EQ(RestoreDocument(Item(), Stored(WtlsRecord(WtlsCertificates(), "another key 16ch"))), hr(0x841F2016));
    EXPECT_EQ(WtlsHeld(), WtlsCertificates());

    // Without the setting, the default key is the demo configuration's.
    Configure("");
    ConnectPhone(phone::Profile::Demo());
    EXPECT_EQ(BackupDocument(Item()), Stored(WimRecord(phone::DemoWimCertificates(), true, kDemoKey)));
}

TEST_F(Certificates, UnusableSettingsAreRefusedBeforeThePhoneIsAsked)
{
    const std::pair<std::string, HRESULT> settings[] = {
        {"<ScramblerKey>fifteen chars..</ScramblerKey>", hr(0x841F2014)},
        {"<ScramblerKey>seventeen chars..</ScramblerKey>", hr(0x841F2014)},
        {"<ScramblerKey>kx-cert-scrambl\xE4\xB8\x80</ScramblerKey>", hr(0x841F2014)},  // no character of the code page
        {"<MakerEnterpriseNumber>128</MakerEnterpriseNumber>", hr(0x841F2015)},
        {"<MakerEnterpriseNumber>-1</MakerEnterpriseNumber>", hr(0x841F2015)},
        {"<MakerEnterpriseNumber>many</MakerEnterpriseNumber>", hr(0x841F2015)},
    };
    for (const auto& [body, expected] : settings) {
        SCOPED_TRACE(body);
        Configure(body);
        ConnectPhone(phone::Profile::Demo());
        auto storage = MemoryStorage();
        EXPECT_EQ(BackUp(storage), expected);
        EXPECT_TRUE(ElementNames(storage).empty());
        EXPECT_EQ(RestoreDocument(Item(), Stored(WimRecord({}, true))), expected);
        EXPECT_FALSE(Reached(0xDB));
    }
}

}  // namespace

namespace {

// How a case makes the phone answer, on the phone the case connected.
struct StatusCase {
    const char* what;
    bool wtls;
    bool restore;
    std::function<void()> provoke;
    HRESULT expected;
};

}  // namespace

TEST_F(Certificates, TheServicesStatusesAsTheItemReportsThem)
{
    using phone::WimServer;
    using phone::WtlsServer;
    const auto forceWim = [this](BYTE id, BYTE status) {
        return [=, this] { ServerOf<WimServer>().ForceStatus(id, status); };
    };
    const auto forceWtls = [this](BYTE id, BYTE status) {
        return [=, this] { ServerOf<WtlsServer>().ForceStatus(id, status); };
    };
    const auto fault = [this](phone::Fault f) { return [=, this] { device.phone->InjectFault(f); }; };
    const StatusCase cases[] = {
        {"WIM backup, cause 7, the server's own", false, false, forceWim(WimServer::kRead, 7), VornStatus::General},
        {"WIM backup, cause 10", false, false, forceWim(WimServer::kRead, 10), VornStatus::General},
        {"WIM backup, cause 11", false, false, forceWim(WimServer::kRead, 11), hr(0x841F2008)},
        {"WIM backup, cause 12", false, false, forceWim(WimServer::kRead, 12), hr(0x841F2009)},
        {"WIM backup, cause 15", false, false, forceWim(WimServer::kRead, 15), VornStatus::General},
        {"WIM backup, cause 16", false, false, forceWim(WimServer::kRead, 16), hr(0x841F200B)},
        {"WIM backup, cause 13", false, false, forceWim(WimServer::kRead, 13), VornStatus::General},
        {"WIM backup, cause 20", false, false, forceWim(WimServer::kRead, 20), VornStatus::General},
        {"WIM backup, the count refused", false, false, forceWim(WimServer::kCount, 1), hr(0x841F2012)},
        {"WIM backup, not reachable", false, false, fault(phone::Fault::EntityNotReachable().ForResource(0x71)), hr(0x841F2010)},
        {"WIM backup, no answer", false, false, fault(phone::Fault::Silence().ForResource(0x71)), hr(0x841F200F)},
        {"WIM restore, cause 7", false, true, forceWim(WimServer::kStore, 7), VornStatus::General},
        {"WIM restore, cause 8", false, true, forceWim(WimServer::kStore, 8), VornStatus::General},
        {"WIM restore, cause 10", false, true, forceWim(WimServer::kStore, 10), hr(0x841F2007)},
        {"WIM restore, cause 15", false, true, forceWim(WimServer::kStore, 15), hr(0x841F200A)},
        {"WIM restore, cause 13", false, true, forceWim(WimServer::kStore, 13), S_OK},
        {"WIM restore, not reachable", false, true, fault(phone::Fault::EntityNotReachable().ForResource(0x71)), hr(0x841F2010)},
        {"WTLS backup, cause 7", true, false, forceWtls(WtlsServer::kRead, 7), hr(0x841F2005)},
        {"WTLS backup, cause 10", true, false, forceWtls(WtlsServer::kRead, 10), hr(0x841F2007)},
        {"WTLS backup, cause 15", true, false, forceWtls(WtlsServer::kRead, 15), hr(0x841F200A)},
        {"WTLS backup, cause 13", true, false, forceWtls(WtlsServer::kRead, 13), VornStatus::General},
        {"WTLS restore, cause 7", true, true, forceWtls(WtlsServer::kStore, 7), hr(0x841F2005)},
        {"WTLS restore, cause 8", true, true, forceWtls(WtlsServer::kStore, 8), hr(0x841F2006)},
        {"WTLS restore, cause 1, taken", true, true, forceWtls(WtlsServer::kStore, 1), S_OK},
        {"WTLS restore, cause 16", true, true, forceWtls(WtlsServer::kStore, 16), hr(0x841F200B)},
        {"WTLS restore, cause 13", true, true, forceWtls(WtlsServer::kStore, 13), S_OK},
        {"no name service", false, false, fault(phone::Fault::Silence().ForResource(0xDB)), hr(0x841F2001)},
    };
    const std::string wimStored = Stored(WimRecord(phone::DemoWimCertificates(), true));
    const std::string wtlsStored = Stored(WtlsRecord(WtlsCertificates()));
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.wtls)
            ConnectPhone(WtlsPhone(c.restore ? std::vector<phone::PhoneCertificate>{} : WtlsCertificates()));
        else
            ConnectPhone(c.restore ? phone::MakeBlankProfile() : phone::Profile::Demo());
        c.provoke();
        if (c.restore) {
            EXPECT_EQ(RestoreDocument(Item(), c.wtls ? wtlsStored : wimStored), c.expected);
            continue;
        }
        auto storage = MemoryStorage();
        EXPECT_EQ(BackUp(storage), c.expected);
        EXPECT_TRUE(ElementNames(storage).empty());  // a failed backup leaves no stream
    }
}

TEST_F(Certificates, AFailedRestoreAndAStoppedTransferReportTheirOwnCodes)
{
    // A record that is not whole, and a stream that is missing.
    EXPECT_EQ(RestoreDocument(Item(), Stored(Header("WAP2") + "\n")), hr(0x841F2011));
    EXPECT_EQ(RestoreDocument(Item(), Stored(Header("WAP"))), hr(0x841F2011));
    EXPECT_EQ(Restore(Item(), MemoryStorage()), hr(0x841F200D));

    // More certificates than a backup counts.
    std::vector<phone::PhoneCertificate> many;
    for (WORD n = 1; n <= 255; ++n)
        many.push_back(Small(n, 1));
    ConnectPhone(WimPhone({6, 1}, many));
    auto storage = MemoryStorage();
    EXPECT_EQ(BackUp(storage), hr(0x841F2013));
    EXPECT_TRUE(ElementNames(storage).empty());

    // The host asks to stop: E_FAIL, and no stream of a backup.
    ConnectPhone(phone::Profile::Demo());
    SetEvent(abortEvent);
    storage = MemoryStorage();
    EXPECT_EQ(BackUp(storage), E_FAIL);
    EXPECT_TRUE(ElementNames(storage).empty());
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(RestoreDocument(Item(), Stored(WimRecord(phone::DemoWimCertificates(), true))), E_FAIL);
    EXPECT_TRUE(WimHeld().empty());
    ResetEvent(abortEvent);
}

// A damaged record is refused before a certificate is stored; the text names the certificate.
TEST_F(Certificates, ADamagedRecordIsRefusedWithThePhoneUnchanged)
{
    phone::PhoneCertificate wide = Small(2);
    wide.field1.assign(21, 0x11);
    const std::vector<phone::PhoneCertificate> demo = phone::DemoWimCertificates();
    const std::pair<std::string, const char*> records[] = {
        {WimRecord({demo[0], demo[1], demo[0]}, true), "certificate 3: the same as certificate 1"},
        {WimRecord({Small(1), wide}, true), "certificate 2: its field 1 holds 21 bytes, more than the 20 of its slot"},
    };
    for (const auto& [record, text] : records) {
        SCOPED_TRACE(text);
        ConnectPhone(WimPhone({6, 2}, {demo[2]}));
        EXPECT_EQ(RestoreDocument(Item(), Stored(record)), hr(0x841F2017));
        const std::string description = TakeErrorDescription();
        EXPECT_NE(description.find("The stored certificate record is damaged, and nothing was written to the phone: "),
                  std::string::npos)
            << description;
        EXPECT_NE(description.find(text), std::string::npos) << description;
        EXPECT_EQ(WimHeld(), std::vector<phone::PhoneCertificate>{demo[2]});
    }
    // A byte of a content or of a field changed: the phone holds the certificate, so the
    // restore would store a second copy of it beside the first.
    phone::PhoneCertificate changedContent = demo[2];
    changedContent.content[100] ^= 0x01;
    phone::PhoneCertificate changedField = demo[2];
    changedField.valueA = 0x0103;
    for (const auto& [changed, text] : {std::pair{changedContent, "of the same key identifier"}, std::pair{changedField, "of the same key identifier"}}) {
        ConnectPhone(WimPhone({6, 2}, demo));
        EXPECT_EQ(RestoreDocument(Item(), Stored(WimRecord({demo[0], demo[1], changed}, true))), hr(0x841F2017));
        const std::string description = TakeErrorDescription();
        EXPECT_NE(description.find("certificate 3: the phone holds its certificate 3 "), std::string::npos) << description;
        EXPECT_NE(description.find(text), std::string::npos) << description;
        EXPECT_EQ(WimHeld(), demo);
    }
    phone::PhoneCertificate otherKey = demo[2];
    otherKey.field1.assign(20, 0x5A);
    ConnectPhone(WimPhone({6, 2}, demo));
    EXPECT_EQ(RestoreDocument(Item(), Stored(WimRecord({otherKey}, true))), hr(0x841F2017));
    EXPECT_NE(TakeErrorDescription().find("certificate 1: the phone holds its certificate 3 of the same content"), std::string::npos);
    EXPECT_EQ(WimHeld(), demo);
    // The record the phone's certificates make restores onto it as it is: nothing twice.
    ASSERT_EQ(RestoreDocument(Item(), Stored(WimRecord(demo, true))), S_OK) << TakeErrorDescription();
    EXPECT_EQ(WimHeld(), demo);

    std::vector<phone::PhoneCertificate> wtlsChanged = WtlsCertificates();
    wtlsChanged[0].content[50] ^= 0x80;
    ConnectPhone(WtlsPhone(WtlsCertificates()));
    EXPECT_EQ(RestoreDocument(Item(), Stored(WtlsRecord(wtlsChanged))), hr(0x841F2017));
    EXPECT_NE(TakeErrorDescription().find("certificate 1: the phone holds its certificate 1 of the same key identifier"),
              std::string::npos);
    EXPECT_EQ(WtlsHeld(), WtlsCertificates());

    ConnectPhone(WtlsPhone({}));
    phone::PhoneCertificate untyped = Small(3);
    untyped.type = 9;
    EXPECT_EQ(RestoreDocument(Item(), Stored(WtlsRecord({Small(1), untyped}))), hr(0x841F2017));
    EXPECT_NE(TakeErrorDescription().find("certificate 2: its type 9 is none of 1 to 4"), std::string::npos);
    EXPECT_TRUE(WtlsHeld().empty());
}

// Only the item's own element is read: an empty SettingsData or another item's document is
// refused before the phone is asked.
TEST_F(Certificates, ADocumentThatIsNotTheItemsOwnIsRefused)
{
    const std::vector<phone::PhoneCertificate> before = WimHeld();
    for (const std::string& document :
         {std::string("<?xml version=\"1.0\"?><SettingsData/>"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><SettingsData><MyPresence Version=\"1.0\"><![CDATA[" +
              WimRecord(phone::DemoWimCertificates(), true) + "]]></MyPresence></SettingsData>",
          "<?xml version=\"1.0\"?><Certificates Version=\"1.0\"><![CDATA[" + WimRecord({}, true) + "]]></Certificates>"}) {
        EXPECT_EQ(RestoreDocument(Item(), document), hr(0x841F200D)) << document.substr(0, 80);
        EXPECT_EQ(WimHeld(), before);
    }
    EXPECT_FALSE(Reached(0x71));
}

TEST_F(Certificates, ASkippedCertificateDoesNotFailARestoreWhereverItStands)
{
    const std::vector<phone::PhoneCertificate> demo = phone::DemoWimCertificates();
    for (std::size_t held = 0; held < demo.size(); ++held) {
        SCOPED_TRACE(held);
        ConnectPhone(WimPhone({6, 2}, {demo[held]}));
        ASSERT_EQ(RestoreDocument(Item(), Stored(WimRecord(demo, true))), S_OK) << TakeErrorDescription();
        EXPECT_EQ(WimHeld().size(), 3u);
    }
}
