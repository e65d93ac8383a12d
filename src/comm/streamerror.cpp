#include "comm/streamerror.h"

namespace Qel::Communication {

HRESULT FormatStreamErrorInfo(IDLogInterface* log, HRESULT hr, MessageInserts inserts) noexcept
{
    try {
        const std::string path = GetSupportDllPath(kStreamMessageDll);
        return FormatErrorInfo(hr, 0, path.c_str(), inserts, log);
    } catch (...) {
        return hr;
    }
}

}  // namespace Qel::Communication
