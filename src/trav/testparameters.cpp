#include "trav/testparameters.h"

#include "trav/travstatus.h"

CTestParameters::CTestParameters(const char* format)
{
    if (format)
        m_format = format;
}

LONG CTestParameters::Failed(const char* name, LONG code)
{
    if (!m_format)
        return ParamStatus::NoFormat;
    AppendError("%s", FormatPiece(m_format->c_str(), name ? name : "", code).c_str());
    return code;
}

LONG CTestParameters::TestPointer(const char* name, const void* pointer)
{
    return pointer ? 0 : Failed(name, ParamStatus::NullPointer);
}

LONG CTestParameters::TestNonZero(const char* name, DWORD value)
{
    return value ? 0 : Failed(name, ParamStatus::ZeroValue);
}

LONG CTestParameters::TestResult(LONG first, LONG second)
{
    const LONG result = second ? second : first;
    SetErrorCode(result);
    return result;
}

LONG CTestParameters::TestParameters(const char* name, const void* pointer1, const void* pointer2, DWORD value)
{
    const LONG pointers = TestPointer(name, pointer1) | TestPointer(name, pointer2);
    return TestResult(pointers, TestNonZero(name, value));
}
