#include "trav/fileheader.h"

#include <new>

bool CItemList::Grow(WORD count)
{
    if (count <= GetCount())
        return false;
    try {
        m_entries.resize(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

DWORD& CItemList::At(WORD index)
{
    if (index >= m_entries.size())
        throw CException("Unvalid index");
    return m_entries[index];
}

const DWORD& CItemList::At(WORD index) const { return const_cast<CItemList&>(*this).At(index); }

void CFileHeaderRecord::SetFileId(DWORD fileId)
{
    if (m_FileId == 0)
        m_FileId = fileId;
    else if (m_FileId != fileId)
        throw m_FileId;
}

void CFileHeaderRecord::SetName(const WCHAR16* bigEndianName)
{
    m_Name.reset();
    if (!bigEndianName)
        return;
    const WORD length = WideStrLen(bigEndianName);
    std::u16string name(length, u'\0');
    SwapWideBytes(bigEndianName, name.data(), length);  // the terminator too, into the string's own
    m_Name = std::move(name);
}

void CFileHeaderRecord::SetExtHeader(const CExtHeader& header)
{
    m_ExtHeader = header;
    m_bExtHeaderValid = true;
}

void CFileHeaderRecord::SetJavaHeader(const CJavaHeader& header)
{
    m_JavaHeader = header;
    m_bJavaHeaderValid = true;
}
