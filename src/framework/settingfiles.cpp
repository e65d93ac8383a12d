// The File settings: a phone file identifier on the phone, the file's path in the document.
#include "framework/fileidhelper.h"
#include "framework/handlerbase.h"

std::u16string CHandlerBase::FilePathOfId(DWORD id)
{
    ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
    CStringW path;
    CFileIdHelper(*m_pStream, m_log).GetFilePathFromId(id, path);
    return path.str();
}

DWORD CHandlerBase::FileIdOfPath(const std::u16string& path)
{
    ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
    DWORD id = 0;
    CFileIdHelper(*m_pStream, m_log).GetFileIdFromPath(CStringW(path), id);
    return id;
}
