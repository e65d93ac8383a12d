// The Certificates item: the phone's WAP security certificates. The phone's name service
// tells whether it has a WTLS certificate server (0x27); if so the WTLS service moves them,
// else the WIM service (0x71). Both write and read the certificate record (a text of hex
// lines, the certificates' fields scrambled) as the payload of the item stream, inside the
// envelope <SettingsData><Certificates Version="1.0">.
//
// The product configuration (/ProductConfiguration/ProductData/DataItems/Certificates/
// Configuration/) holds its settings, each with a default when absent:
//
//     <ScramblerKey>kx-cert-scramble</ScramblerKey>     16 characters; a record can be read
//                                                       only with the key that wrote it
//     <MakerEnterpriseNumber>42</MakerEnterpriseNumber> 0 to 127, in the default field 7 of an
//                                                       older WIM record restored onto 6.0
//     <ExcludedSoftware>                                the WTLS backups refused: the first
//       <Phone><Model>RM-424</Model>                    phone whose model code the software
//         <Version>V 04.53</Version> ...</Phone> ...    version text holds decides
//     </ExcludedSoftware>
#pragma once

#include <string>
#include <vector>

#include "framework/dataitemclass.h"
#include "framework/itemprogress.h"
#include "kxapi/moduleclasses.h"
#include "vorn/vorn_certificates/certificaterecord.h"

// One phone of the software exclusion list.
struct CExcludedSoftware {
    std::string model;
    std::vector<std::string> versions;
};

class CCertificates : public CDataItemClass<CCertificates, &CLSID_Certificates>, private ICertificateOwner {
public:
    static constexpr char kDefaultScramblerKey[] = "kx-cert-scramble";
    static constexpr BYTE kDefaultMakerEnterpriseNumber = 42;

    static constexpr std::u16string_view kServedClass = u"CCertificates";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"Certificates", .version = u"1.0", .tableRow = 10}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

    // The phone's MCU software version text (selector 1 of the version reader).
    HRESULT GetVersionInfo(CStringA& text);

    enum class Server { Wtls, Wim };
    enum class Direction { Backup, Restore };
    // The item's answer to the service's status `s` and the server's cause byte `c`.
    static HRESULT MapServiceStatus(Server server, Direction direction, LONG s, BYTE c);
    // Whether the list refuses a WTLS backup of the phone of this software version text.
    static bool IsExcluded(const std::string& version, const std::vector<CExcludedSoftware>& list);

private:
    struct Settings {
        CCertificateSettings services;
        std::vector<CExcludedSoftware> excluded;
    };

    HRESULT Transfer(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, Direction direction);
    // The configured settings, or the defaults; an unusable setting is reported and thrown.
    Settings ReadSettings();
    // The WTLS backup's check of the software version: S_OK or the reported code.
    HRESULT CheckSoftware(const std::vector<CExcludedSoftware>& excluded);

    void ReportProgress(LONG value) override { m_progress.Report(*this, value); }
    bool CanContinue() override { return ::CanContinue(*this); }

    CItemProgress m_progress;
};
