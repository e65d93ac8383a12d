// The File settings: a phone file identifier on the phone, the file's path in the document.
#include "framework/handlerbase.h"

#include "base/exceptions.h"

// The file identifiers of the phone's file server are not reachable from this build yet: both
// conversions fail, and the handler reports the setting as one it cannot translate.
std::u16string CHandlerBase::FilePathOfId(DWORD) { throw Qel::CHrException(SourcePosition(), E_NOTIMPL); }

DWORD CHandlerBase::FileIdOfPath(const std::u16string&) { throw Qel::CHrException(SourcePosition(), E_NOTIMPL); }
