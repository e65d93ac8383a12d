// The Rv10Settings item: backs up and restores the settings a basic-platform phone keeps in
// its settings server (resource 0x05), as a text of records inside the item stream's
// envelope. One class serves two rows, "Rv10Settings" 1.0 and "EmergencyNumbers" Rv10; the
// row decides only the element the text is stored under.
//
// A backup asks for all settings with one get, collects the replies (values too large for a
// reply come as fragments, put together by offset and id path), describes each setting from
// the MIB file among the product configuration's files for "Rv10Settings", and writes the
// records in numeric id-path order:
//
//     [Settings Server Data #829803BD-D1AA-4077-93B4-767BD2203919]
//     FileFormat = 5.0
//     <T>; "description"
//     <T>Setting ID<tab><tab>= .1.2
//     <T>Setting type<tab>= Integer16
//     <T>Setting length<tab>= 2
//     <T>Setting value<tab>= 257 (0x0101)
//     (an empty line)
//
// T is one tab for every id but the first. A restore reads the records back and sends them
// in set requests within the payload size the server announces; a value too large for one
// request goes in fragments, each in a request of its own; the last request has Field1 1.
//
// The message classes are final, so the item's additions to them (collecting replies,
// resetting a request, assembling a value) wrap them rather than derive from them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/dataitemclass.h"
#include "document/stream.h"
#include "kxapi/configuration.h"
#include "kxapi/registry.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "serverapi/settings.h"

namespace Qel::Communication {
class CStream;
}

// The replies of one get, collected.
class CGetRespEx {
public:
    // Takes the other reply's large blocks, then its small blocks, and its Field1.
    void Append(const Qel::ServerApi::Settings::CGetResp& other);
    // True when small block i's id path sorts before block j's (ids compared as numbers; a
    // prefix sorts first).
    bool operator()(std::size_t i, std::size_t j) const;

    std::vector<Qel::ServerApi::Settings::CSmallData_002_000> small;
    std::vector<Qel::ServerApi::Settings::CLargeData_002_000> large;
    DWORD field1 = 0;
};

// A set request being filled.
class CSetReqEx {
public:
    // Empties the block lists and sets Field1 to 0.
    void Reset() { request = Qel::ServerApi::Settings::CSetReq(); }

    Qel::ServerApi::Settings::CSetReq request;
};

// One node of the MIB description tree: the ids first .. first + count - 1 of its level.
struct CMIBNode {
    std::string description;
    WORD firstId = 0;
    WORD idCount = 0;
    std::vector<std::unique_ptr<CMIBNode>> children;

    bool Matches(WORD id) const { return firstId <= id && id - firstId < idCount; }
    CMIBNode* Child(WORD id) const;
};

class CRv10Settings : public CDataItemClass<CRv10Settings, &CLSID_Rv10Settings> {
public:
    using CSmallData = Qel::ServerApi::Settings::CSmallData_002_000;

    CRv10Settings();

    // Both rows take the same road; the row decides only where the text is stored.
    static constexpr std::u16string_view kServedClass = u"Rv10Settings v1.0";
    static constexpr ServedRow<> kServedRows[] = {{u"Rv10Settings", u"1.0"}, {u"EmergencyNumbers", u"Rv10"}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

    // The room one small block takes in a set request.
    static unsigned GetBlockSize(const CSmallData& block);
    // The id path text: "." and the id in decimal, for every id.
    static std::string FormatSettingId(const CSmallData& setting);

private:
    // Exchanges.
    // All the phone's settings; false when the host aborted between replies.
    bool CollectSettings(const CItemIdentity& item, CGetRespEx& collected);
    void SendSetRequest(CSetReqEx& request, Qel::Communication::CStream* stream);
    void SendFragments(const CSmallData& record, WORD payload, CSetReqEx& request, Qel::Communication::CStream* stream);

    // The settings text.
    void WriteHeader(CStream& stream);
    void WriteSetting(CStream& stream, const CSmallData& setting);
    std::string FormatValue(const CSmallData& setting) const;
    HRESULT ReadSetting(CStream& stream, CSmallData& setting, bool& found, unsigned& line);
    void ParseSettingId(CSmallData& setting, const std::string& text);
    // `type` is the type read so far (0 before the type line).
    void SetSettingValue(CSmallData& setting, BYTE type, const std::string& text);
    void SetOldStyleSettingValue(CSmallData& setting, const std::string& text);
    HRESULT MarkKeySeen(unsigned& mask, unsigned bit, unsigned line);

    // The MIB description.
    HRESULT FillMIBNodes();
    void ParseMIBFile(CStream& stream);
    CMIBNode& FindOrMake(const CSmallData& path);
    std::string Describe(const CSmallData& setting) const;

    // The configuration files.
    void GetConfiguration();
    HRESULT LoadConfigurationFiles(const CStringW& name);
    std::string GetFileContent(const std::string& fileName, const CStringW& queryName);

    std::map<BYTE, std::string> m_types;
    CMIBNode m_root;
    std::map<std::string, CComPtr<IKxConfigurationItem>> m_files;
    std::string m_mibFileName;
    CComPtr<IConfigurationService> m_configurationService;
    CComPtr<IConfigurationSet> m_configurationSet;
    CComPtr<IProductConfiguration> m_productConfiguration;
    CComPtr<ISubConfiguration> m_subConfiguration;
    CComPtr<IConfigurationDetail> m_detail;
};
