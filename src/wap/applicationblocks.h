// The application sub-blocks of one settings set of an application set type (3 SyncML to 9
// SMTP), as the mapping file "wap_app_mappings.ini" assigns the set's identifiers to their
// fields: built from a set for writing, and their values stored into a set when read. The
// mapping file is opened and closed within each operation; its texts and the failures go to
// the error holder given.
//
// Results: 0; E_POINTER a null output or an empty block; E_INVALIDARG a mapping file missing,
// a set type without application blocks, a mapping value too short for its fields or naming
// no field, an order entry that names no kind; 0x80041004 no order, a Wireless Village list
// that is no list of quoted items, values that do not fit their sub-blocks, a received
// sub-block that is not expected or runs past the block.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "trav/errbase.h"
#include "wap/wapset.h"

class CWapApplicationBlocks {
public:
    CWapApplicationBlocks(CErrBase& errors, std::string mappingFile, BYTE setType)
        : m_errors(errors), m_mappingFile(std::move(mappingFile)), m_setType(setType)
    {
    }

    // The block (the protocol sub-block first, its length the whole block's) and the number
    // of top-level sub-blocks the mapping counts.
    LONG Construct(const CWapset& set, std::vector<BYTE>* block, BYTE* count);
    LONG Deconstruct(CWapset& set, std::span<const BYTE> block);

private:
    CErrBase& m_errors;
    std::string m_mappingFile;
    BYTE m_setType;
};
