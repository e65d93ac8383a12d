#include "base/exceptions.h"

#include <new>
#include <stdexcept>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/serverapi_exception.h"

std::string SourcePosition::Text() const
{
    return std::string(where.file_name()) + "(" + std::to_string(where.line()) + ") : Warning: ";
}

HRESULT TranslateException(IDLogInterface* log, const std::exception& e)
{
    try {
        if (const auto* hrException = dynamic_cast<const Qel::CHrException*>(&e))
            return hrException->GetHResult();  // its error information was set where it was raised
        if (const auto* unhandled = dynamic_cast<const Qel::CHrUnhandledException*>(&e)) {
            const HRESULT hr = unhandled->GetHResult();
            if (IsFrameworkCode(hr))
                return FormatErrorInfo(hr, 0, GetFrameworkMessageDllPath().c_str(), {}, log);
            return FormatErrorInfo(hr, 0, GetDataItemsMessageDllPath().c_str(), {}, log);
        }
        // A message of the server API that an item reads outside the stream: its own code and text.
        if (const auto* message = dynamic_cast<const Qel::ServerApi::CException*>(&e)) {
            SetErrorInfoFromException(*message);
            return message->GetHResult();
        }
        if (dynamic_cast<const Qel::CException*>(&e))
            return ReportFrameworkError(log, FrameworkError::QelException);
        if (dynamic_cast<const std::bad_alloc*>(&e))
            return FormatErrorInfo(E_OUTOFMEMORY, 0, GetDataItemsMessageDllPath().c_str(), {}, log);
        if (dynamic_cast<const std::out_of_range*>(&e))
            return ReportFrameworkError(log, FrameworkError::OutOfRange, e.what());
        if (dynamic_cast<const std::logic_error*>(&e))
            return ReportFrameworkError(log, FrameworkError::LogicError, e.what());
        return ReportFrameworkError(log, FrameworkError::StdException);
    } catch (...) {
        return FrameworkError::StdException;
    }
}

HRESULT TranslateUnknownException(IDLogInterface* log)
{
    try {
        return ReportFrameworkError(log, FrameworkError::UnknownException);
    } catch (...) {
        return FrameworkError::UnknownException;
    }
}
