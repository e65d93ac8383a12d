// The user profiles item: the values of every profile's settings on the phone's user-profile
// server, and which profile is active. The product configuration says which profiles and
// setting types to back up; setting values that name a phone file are stored with the file's
// path, which a restore turns into the target phone's identifier of that file.
//
// The payload, hex lines of "%02X," bytes: the active profile (4 bytes, little-endian), the
// number of records (1 byte below 256, else 2, little-endian), then one line per record:
// setting type, profile number, extra byte and the stored value (0 and the phone's bytes, or
// 1, 00 00 00 01 and the file's path in UCS-2 with its zero unit).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "framework/dataitemclass.h"
#include "framework/itemprogress.h"
#include "document/stream.h"
#include "kxapi/configuration.h"
#include "kxapi/registry.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "serverapi/upf.h"

// One setting value of one profile.
struct CProfileSetting {
    BYTE profile = 0;
    BYTE type = 0;
    BYTE extra = 0;
    BYTE valid = 0;  // 1: read from the phone, 0: from the stored form
    std::vector<BYTE> value;

    // Replaces the value with a copy of `size` bytes at `data`.
    void Assign(const BYTE* data, std::size_t size) { value.assign(data, data + size); }
};

class CUserProfiles : public CDataItemClass<CUserProfiles, &CLSID_UserProfiles> {
public:
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // Whether the phone of this software version text is on the unsupported list, whose
    // groups of phone type codes the product configuration gives.
    static bool IsUnsupportedPhone(const CStringW& version, const std::array<std::vector<CStringW>, 3>& typeCodes);
    static const char* GetUpfStatusText(BYTE status);

private:
    using Flags = std::array<bool, 256>;
    using Records = std::vector<CProfileSetting>;

    CStringW GetVersionInfo();
    CComPtr<IKxConfigurationOfProduct> GetConfiguration();
    void ReadConfiguration(Flags& profiles, Flags& settings);
    std::array<std::vector<CStringW>, 3> ReadUnsupportedTypeCodes();
    BYTE ReadActiveMode();
    void ChangeActiveMode(BYTE profile);
    void ReadSettings(const Flags& profiles, Flags& settings, Records& records);
    bool TakeReadResponse(Flags& settings, Qel::ServerApi::Upf::CSettingsReadResp& response, Records& records);
    void ConvertReadValue(const Qel::ServerApi::Upf::CSbSettingInfo& block, CProfileSetting& record);
    void WriteToStream(CStream& stream, DWORD active, const Records& records);
    bool ReadFromStream(CStream& stream, DWORD& active, Records& records);
    void WriteSettings(const Records& records);
    void BuildWriteValue(const CProfileSetting& record, Qel::ServerApi::Upf::CSbSettingValueInfo& block);

    // The file references (file server, both file-system generations).
    std::optional<CStringW> GetFilePathById(DWORD id);
    DWORD GetFileIdByPath(const CStringW& path);

    // The stream of the item's exchanges: the default stream's 1024-byte receive buffer would
    // cut a settings reply of 128 blocks (at least 1036 bytes). Opened on first use, dropped
    // with the default stream.
    Qel::Communication::CStream& Stream();
    void OnDefaultStreamReleased() override { m_stream.reset(); }

    CItemProgress m_progress;  // empty text and 0: every event carries only the percentage
    std::unique_ptr<Qel::Communication::CStream> m_stream;
};
