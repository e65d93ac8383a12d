// The WIM and WTLS certificate services against the simulated phone's certificate servers:
// the record they write, the WIM layout by server version, the restore with its refusals,
// progress and abort.
#include <gtest/gtest.h>

#include "support/certificate_test.h"
#include "document/stream.h"
#include "kxapi/link.h"
#include "support/trav_phone.h"
#include "vorn/vorn_certificates/vornwim.h"
#include "vorn/vorn_certificates/vornwtls.h"

namespace {

using namespace certificate_test;
using test_support::MemoryStorage;
using test_support::StreamText;
using test_support::WriteStream;

class CertificateServices : public test_support::ItemTest {
protected:
    CertificateServices() : ItemTest(phone::MakeBlankProfile()) {}

    template <class Service>
    void Attach(Service& service, const std::string& key = kDemoKey)
    {
        CComPtr<IKvtConnection> kvt;
        ASSERT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        ASSERT_EQ(service.SetIKvtConnection(kvt), 0);
        service.SetOwner(&owner);
        service.SetSettings({key, 42});
    }

    // The record a backup writes (raw, without the envelope).
    template <class Service>
    std::string Backup(Service& service, LONG& result)
    {
        CComPtr<IStorage> storage = MemoryStorage();
        CStreamEx stream(false);
        EXPECT_EQ(stream.Create(u"Record", storage), S_OK);
        result = service.VornReadCertificateFromPhoneToFile(&stream, &cause, true);
        EXPECT_TRUE(stream.Close());
        return StreamText(storage, "Record").value_or("(none)");
    }
    template <class Service>
    LONG Restore(Service& service, const std::string& record)
    {
        CComPtr<IStorage> storage = MemoryStorage();
        WriteStream(storage, "Record", record);
        CStreamEx stream(false);
        EXPECT_EQ(stream.Open(u"Record", storage), S_OK);
        return service.VornWriteCertificateFromFileToPhone(&stream, &cause, true);
    }

    std::vector<phone::PhoneCertificate> WimHeld()
    {
        return dynamic_cast<phone::WimServer&>(*router->FindServer(phone::WimServer::kResource)).Current().certificates;
    }
    std::vector<phone::PhoneCertificate> WtlsHeld()
    {
        return dynamic_cast<phone::WtlsServer&>(*router->FindServer(phone::WtlsServer::kResource)).Current().certificates;
    }
    // Whether a request with this message id went to the WIM server.
    bool Asked(BYTE messageId) const
    {
        for (const std::string& frame : Frames()) {
            // "> " then the bytes: resource at byte 3, the message id at byte 9.
            if (frame.size() < 2 + 10 * 3 || frame[0] != '>' || frame.substr(2 + 3 * 3, 2) != "71")
                continue;
            if (std::stoul(frame.substr(2 + 9 * 3, 2), nullptr, 16) == messageId)
                return true;
        }
        return false;
    }

    RecordingOwner owner;
    BYTE cause = 0xFF;
};

// The demo's certificates as a WIM server of the first form keeps them.
std::vector<phone::PhoneCertificate> FirstFormCertificates()
{
    std::vector<phone::PhoneCertificate> certificates = phone::DemoWimCertificates();
    for (phone::PhoneCertificate& c : certificates) {
        c.field6.clear();
        c.field7.clear();
        c.valueC = 0;
    }
    return certificates;
}

TEST_F(CertificateServices, TheWimLayoutByServerVersion)
{
    struct Case {
        phone::IsiVersion version;
        bool secondForm;
        bool counted;
        std::vector<LONG> progress;
    };
    const Case cases[] = {
        {{5, 9}, false, false, {5, 10, 15, 100}},
        {{6, 0}, true, false, {5, 10, 15, 100}},
        {{6, 1}, true, false, {5, 10, 15, 100}},  // the 6.0 form without a count
        {{6, 2}, true, true, {33, 66, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.version.major} << "." << int{c.version.minor});
        const std::vector<phone::PhoneCertificate> held = c.secondForm ? phone::DemoWimCertificates() : FirstFormCertificates();
        ConnectPhone(WimPhone(c.version, held));
        owner = {};
        CVornWim wim(nullptr);
        Attach(wim);
        LONG result = -1;
        const std::string record = Backup(wim, result);
        ASSERT_EQ(result, 0) << wim.GetErrorText();
        EXPECT_EQ(cause, 0);
        EXPECT_EQ(record, WimRecord(held, c.secondForm));
        EXPECT_EQ(Asked(0x4D), c.counted);
        EXPECT_EQ(owner.progress, c.progress);

        ConnectPhone(WimPhone(c.version, {}));
        CVornWim into(nullptr);
        Attach(into);
        ASSERT_EQ(Restore(into, record), 0) << into.GetErrorText();
        EXPECT_EQ(WimHeld(), held);
    }
}

TEST_F(CertificateServices, AWtlsBackupAndRestoreKeepEveryCertificate)
{
    ConnectPhone(WtlsPhone(WtlsCertificates()));
    CVornWtls wtls(nullptr);
    Attach(wtls);
    LONG result = -1;
    const std::string record = Backup(wtls, result);
    ASSERT_EQ(result, 0) << wtls.GetErrorText();
    EXPECT_EQ(record, WtlsRecord(WtlsCertificates()));
    EXPECT_EQ(owner.progress, (std::vector<LONG>{5, 10, 15, 100}));

    ConnectPhone(WtlsPhone({}));
    CVornWtls into(nullptr);
    Attach(into);
    owner = {};
    ASSERT_EQ(Restore(into, record), 0) << into.GetErrorText();
    EXPECT_EQ(WtlsHeld(), WtlsCertificates());
    EXPECT_EQ(owner.progress, (std::vector<LONG>{6, 12, 18, 44, 70, 96, 100}));  // 20 / 3 and 80 / 3 a step
}

TEST_F(CertificateServices, TheRecordOfOneSmallCertificateLineByLine)
{
    phone::PhoneCertificate one;
    one.valueA = 0x0102;
    one.type = 2;
    one.valueC = 1;
    one.field1 = {0x01, 0x02};
    one.field4 = {0x10};
    one.content = {0x00, 0x00, 0x00};
    ConnectPhone(WtlsPhone({one}));
    CVornWtls wtls(nullptr);
    Attach(wtls, "ab");
    LONG result = -1;
    EXPECT_EQ(Backup(wtls, result),
              "57,41,50,00,\n"  // "WAP" and its zero
              "01,\n"           // one certificate
              "01,02,\n"        // value A
              "02,\n"           // the type
              "02,\n62,64,\n"   // field 1: 01 + 'a', 02 + 'b'
              "00,\n\n"         // field 2, empty
              "01,\n"           // value C, not scrambled
              "00,\n\n"         // field 3, empty
              "00,01,\n71,\n"   // field 4: 10 + 'a'
              "00,03,\n61,62,00,\n");  // the content: the key's zero leaves the third byte
    EXPECT_EQ(result, 0);
}

TEST_F(CertificateServices, AServerWithoutCertificatesGivesTheHeaderAndACountOfZero)
{
    CVornWim wim(nullptr);
    Attach(wim);
    LONG result = -1;
    EXPECT_EQ(Backup(wim, result), "57,41,50,32,20,28,49,53,49,20,56,2E,36,2E,30,29,00,\n00,\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(owner.progress, std::vector<LONG>{100});
}

TEST_F(CertificateServices, AnOlderRecordOntoANewerServerGetsTheDefaults)
{
    ConnectPhone(WimPhone({5, 9}, FirstFormCertificates()));
    CVornWim wim(nullptr);
    Attach(wim);
    LONG result = -1;
    const std::string record = Backup(wim, result);
    ASSERT_EQ(result, 0);

    ConnectPhone(WimPhone({6, 2}, {}));
    CVornWim into(nullptr);
    Attach(into);
    ASSERT_EQ(Restore(into, record), 0) << into.GetErrorText();
    const std::vector<phone::PhoneCertificate> held = WimHeld();
    ASSERT_EQ(held.size(), 3u);
    const Bytes oids = trav_test::Hex("06 0A 2B 06 01 04 01 2A 01 31 04 01 "  // 1.3.6.1.4.1.42.1.49.4.1
                                      "06 08 2B 06 01 05 05 07 03 01 "        // id-kp-serverAuth
                                      "06 0A 2B 06 01 04 01 2A 01 31 04 02");  // 1.3.6.1.4.1.42.1.49.4.2
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i].field6.empty());
        EXPECT_EQ(held[i].field7, oids);
        EXPECT_EQ(held[i].valueC, 0x41);
        EXPECT_EQ(held[i].content, FirstFormCertificates()[i].content);
    }
}

TEST_F(CertificateServices, ARecordThatDoesNotHoldWhatItAnnouncesIsRefusedBeforeAnythingIsStored)
{
    const std::string good = WtlsRecord({Small(1), Small(2)}, "ab");
    const auto lines = [&] {
        std::vector<std::string> split;
        for (std::size_t at = 0; at < good.size();) {
            const std::size_t end = good.find('\n', at);
            split.push_back(good.substr(at, end - at + 1));
            at = end + 1;
        }
        return split;
    }();
    const auto with = [&](std::size_t line, const std::string& text) {
        std::string record;
        for (std::size_t i = 0; i < lines.size(); ++i)
            record += i == line ? text : lines[i];
        return record;
    };
    const auto cut = [&](std::size_t kept) {
        std::string record;
        for (std::size_t i = 0; i < kept; ++i)
            record += lines[i];
        return record;
    };
    const std::pair<std::string, const char*> records[] = {
        {with(0, Header("WAP2")), "header \"WAP2\" is not this server's"},
        {with(0, "\n"), "header \"\" is not this server's"},
        {with(1, "\n"), "line 2 holds 0 bytes, its number needs 1"},
        {with(2, "01,\n"), "line 3 holds 1 bytes, its number needs 2"},      // value A, a word line of one byte
        {with(5, "62,\n"), "line 6 holds 1 bytes, its length line says 2"},  // field 1 shorter
        {with(5, "62,64,65,\n"), "line 6 holds 3 bytes, its length line says 2"},
        {with(13, "00,\n"), "line 14 holds 1 bytes, its number needs 2"},   // the content's length word
        {cut(20), "holds 0 bytes"},                                          // the record ends early
        {"", "header \"\" is not this server's"},
    };
    for (const auto& [record, text] : records) {
        SCOPED_TRACE(text);
        ConnectPhone(WtlsPhone({}));
        CVornWtls wtls(nullptr);
        Attach(wtls, "ab");
        EXPECT_EQ(Restore(wtls, record), VornStatus::NotFound);
        EXPECT_NE(std::string(wtls.GetErrorText()).find(text), std::string::npos) << wtls.GetErrorText();
        EXPECT_NE(std::string(wtls.GetErrorText()).find("VornWriteCertificatesFromFileToPhone;VORN=0x80041004|"), std::string::npos);
        EXPECT_TRUE(WtlsHeld().empty());
    }
    ConnectPhone(WtlsPhone({}));
    CVornWtls wtls(nullptr);
    Attach(wtls, "ab");
    ASSERT_EQ(Restore(wtls, good), 0) << wtls.GetErrorText();
    EXPECT_EQ(WtlsHeld(), (std::vector<phone::PhoneCertificate>{Small(1), Small(2)}));
}

TEST_F(CertificateServices, CertificatesRefusedWithStatus13AreSkippedAndTheOthersStored)
{
    const std::vector<phone::PhoneCertificate> demo = phone::DemoWimCertificates();
    ConnectPhone(WimPhone({6, 2}, {demo[1]}));  // holds the second already
    CVornWim wim(nullptr);
    Attach(wim);
    EXPECT_EQ(Restore(wim, WimRecord(demo, true)), VornStatus::General);
    EXPECT_EQ(cause, kSkippedCertificate);  // though the last store succeeded
    EXPECT_EQ(WimHeld(), (std::vector<phone::PhoneCertificate>{demo[1], demo[0], demo[2]}));
    EXPECT_EQ(owner.progress.back(), 100);
    EXPECT_NE(std::string(wim.GetErrorText()).find("Server error, fragment len=2305, Type=2;SRV_113=13|"), std::string::npos)
        << wim.GetErrorText();
}

TEST_F(CertificateServices, AnyOtherRefusalEndsTheRestoreWithItsOwnStatusAfterASkippedOne)
{
    trav_test::ScriptedServer* server = nullptr;
    auto scripted = std::make_shared<phone::Phone>();
    server = static_cast<trav_test::ScriptedServer*>(&scripted->AddServer(std::make_unique<trav_test::ScriptedServer>(0x71)));
    ConnectPhone(scripted, nullptr);
    // The version, the read of what the phone holds (none), then the stores.
    Bytes noneHeld(97, 0);
    noneHeld[1] = 0x1D;
    noneHeld[96] = kNoSuchCertificate;
    server->Script({trav_test::Hex("00 F0 13 06 02 00 00 00"), noneHeld, trav_test::Hex("00 1B 0D 00"), trav_test::Hex("00 1B 07 00")});
    CVornWim wim(nullptr);
    Attach(wim);
    EXPECT_EQ(Restore(wim, WimRecord({Small(1), Small(2), Small(3)}, true)), VornStatus::General);
    EXPECT_EQ(cause, 7);  // the refusal that ended it, never the 13 before
    EXPECT_EQ(server->RequestData().size(), 4u);
    EXPECT_NE(std::string(wim.GetErrorText()).find(";SRV_113=7|VornWriteCertificatesFromFileToPhone;VORN=0x80041001|"), std::string::npos)
        << wim.GetErrorText();
}

TEST_F(CertificateServices, ABackupStopsBeforeTheIndexWraps)
{
    std::vector<phone::PhoneCertificate> many;
    for (WORD n = 1; n <= 254; ++n)
        many.push_back(Small(n, 1));
    ConnectPhone(WimPhone({6, 1}, many));
    {
        CVornWim wim(nullptr);
        Attach(wim);
        LONG result = -1;
        const std::string record = Backup(wim, result);
        ASSERT_EQ(result, 0) << wim.GetErrorText();
        EXPECT_EQ(record.substr(record.find('\n') + 1, 4), "FE,\n");
    }
    many.push_back(Small(255, 1));
    ConnectPhone(WimPhone({6, 1}, many));
    CVornWim wim(nullptr);
    Attach(wim);
    LONG result = -1;
    Backup(wim, result);
    EXPECT_EQ(result, kVornTooManyCertificates);
    EXPECT_NE(std::string(wim.GetErrorText()).find("a certificate at index 255: more than a record counts"), std::string::npos);
}

TEST_F(CertificateServices, AnAbortEndsEitherTransferWithEFail)
{
    ConnectPhone(WimPhone({6, 2}, phone::DemoWimCertificates()));
    CVornWim wim(nullptr);
    Attach(wim);
    owner.allowed = 1;
    LONG result = -1;
    Backup(wim, result);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(owner.progress, std::vector<LONG>{33});
    EXPECT_NE(std::string(wim.GetErrorText()).find("VornReadCertificateFromPhoneToFile;VORN=0x80004005|"), std::string::npos);

    owner = {};
    owner.allowed = 3;  // three read, then the stop after the first one stored
    ConnectPhone(WimPhone({6, 2}, {}));
    CVornWim into(nullptr);
    Attach(into);
    EXPECT_EQ(Restore(into, WimRecord(phone::DemoWimCertificates(), true)), E_FAIL);
    EXPECT_EQ(owner.progress, (std::vector<LONG>{6, 13, 20}));
    EXPECT_EQ(WimHeld().size(), 1u);  // what was stored stays
}

TEST_F(CertificateServices, AWimServerThatDoesNotAnswer)
{
    CVornWim wim(nullptr);
    Attach(wim);
    LONG version = 0;
    device.phone->InjectFault(phone::Fault::EntityNotReachable().ForResource(0x71));
    EXPECT_EQ(wim.VornGetServerISIVersion(&version), VornStatus::NotSupported);
    EXPECT_NE(std::string(wim.GetErrorText()).find("CVornWim::VornGetServerISIVersion;PCI=0x8004100a|"), std::string::npos)
        << wim.GetErrorText();
    device.phone->InjectFault(phone::Fault::Silence().ForResource(0x71));
    LONG result = -1;
    Backup(wim, result);
    EXPECT_EQ(result, VornStatus::TravFailed);
    ASSERT_EQ(wim.VornGetServerISIVersion(&version), 0);
    EXPECT_EQ(version, 0x602);

    EXPECT_EQ(wim.VornReadCertificateFromPhoneToFile(nullptr, &cause, true), E_POINTER);
    EXPECT_STREQ(wim.GetErrorText(), "VornReadCertificateFromPhoneToFile,NULL passed;VORN=0x80004003|");
}

TEST_F(CertificateServices, AWtlsCertificateWhoseFieldsFillARequestTravelsWhole)
{
    phone::PhoneCertificate full = Small(7, 2000);
    full.field1.assign(255, 0x11);
    full.field2.assign(255, 0x22);
    full.field3.assign(200, 0x33);
    full.field4.assign(270, 0x44);  // with the 20 bytes of numbers exactly 1000
    ConnectPhone(WtlsPhone({}));
    CVornWtls wtls(nullptr);
    Attach(wtls);
    ASSERT_EQ(Restore(wtls, WtlsRecord({full})), 0) << wtls.GetErrorText();
    EXPECT_EQ(WtlsHeld(), std::vector<phone::PhoneCertificate>{full});

    // One byte more is refused before anything is stored.
    full.field4.push_back(0x45);
    ConnectPhone(WtlsPhone({}));
    CVornWtls again(nullptr);
    Attach(again);
    EXPECT_EQ(Restore(again, WtlsRecord({Small(1), full})), kVornDamagedCertificate);
    EXPECT_NE(std::string(again.GetErrorText()).find("certificate 2: its fields of 981 bytes leave no room in a request"),
              std::string::npos)
        << again.GetErrorText();
    EXPECT_TRUE(WtlsHeld().empty());
}

}  // namespace
