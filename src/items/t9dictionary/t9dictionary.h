// The T9 dictionary item: the words the user added to the phone's predictive-text
// dictionary, one record (group 0x5B, index 0) of the permanent-memory server. Backup reads
// the record in chunks and stores its bytes as INI text; Restore reserves the room on the
// phone and writes the bytes back in preallocated chunks.
//
//     [Perm_Block]
//     Data = 68,69,0,...      the record's bytes, lower-case hex without leading zeros
//     Data_Length = 3000      the record's size (alone, 0, when the group holds nothing)
#pragma once

#include <vector>

#include "framework/dataitemclass.h"
#include "document/inistream.h"
#include "framework/itemprogress.h"
#include "kxapi/registry.h"
#include "messages/kx_productdata_dataitems_lib.h"

class CT9Dictionary : public CDataItemClass<CT9Dictionary, &CLSID_T9Dictionary> {
public:
    static constexpr std::u16string_view kServedClass = u"CT9Dictionary";
    static constexpr ServedRow<> kServedRows[] = {{u"T9Dictionary", u"1.0"}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    HRESULT BackupRecord(CINIStream& stream);
    HRESULT RestoreRecord(CINIStream& stream);
    // The size a usage, record-size or reservation reply carries; throws the item's codes.
    template <class Request, class Response>
    DWORD QuerySize(Request& request);
    // Sends and receives; a non-zero status is reported as ServerStatus and thrown.
    template <class Request, class Response>
    void Exchange(Request& request, Response& response);
    std::vector<BYTE> ReadChunk(DWORD offset, DWORD length);

    CItemProgress m_progress;
};
