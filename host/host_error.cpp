/*
 * Pairs a failure code with a description for the calling thread; a failure to set the description
 * never changes the code returned.
 */
#include "host/host_error.h"

#include <string>

#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace host {

HRESULT ReportHostError(HRESULT result, std::u16string_view description)
{
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return result;
    // Writable copies, since the setters take non-const strings.
    std::u16string text(description);
    std::u16string source(u"kxhost");
    create->SetDescription(text.data());
    create->SetSource(source.data());
    if (CComQIPtr<IErrorInfo> info(create); info)
        SetErrorInfo(0, info);
    return result;
}

}  // namespace host
