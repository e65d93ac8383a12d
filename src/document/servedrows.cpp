/*
 * Formats the refusal of a pair that no row serves; the array order makes the inserts class, name,
 * version.
 */
#include "document/servedrows.h"

#include "messages/kx_productdata_dataitems_lib.h"

HRESULT RefuseServedPair(IDLogInterface* log, std::u16string_view classInsert, const CItemIdentity& item)
{
    const platform::MessageInsert inserts[] = {classInsert, item.name, item.version};
    return FormatErrorInfo(DataItemError::NameVersionNotServed, 0, GetDataItemsMessageDllPath().c_str(), inserts, log);
}
