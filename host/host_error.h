// Failures of the host's services, reported as COM reports them: an HRESULT, with a readable
// description set as the calling thread's error information.
#pragma once

#include <new>
#include <string_view>

#include "platform/hresult.h"

namespace host {

// Sets `description` as the thread's error information and answers `result`.
HRESULT ReportHostError(HRESULT result, std::u16string_view description);

// Runs the body of a COM method, so that no exception leaves it: running out of memory answers
// E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace host
