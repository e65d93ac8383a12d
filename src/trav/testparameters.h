// The parameter-check base of the permanent-memory messages and the phonebook service: tests
// pointer and value arguments, appending a check text to the error holder for each failure.
#pragma once

#include <optional>
#include <string>

#include "trav/errbase.h"

class CTestParameters : public virtual CErrBase {
public:
    // `format` takes the operation's name and the code ("CMsgPM::%s;PARAM=0x%08X|"); without
    // one a failed test writes nothing and answers 0x80004201.
    explicit CTestParameters(const char* format);

    // 0 for a non-null pointer, else 0x80004202.
    LONG TestPointer(const char* name, const void* pointer);
    // 0 for a nonzero value, else 0x80004203.
    LONG TestNonZero(const char* name, DWORD value);
    // The second when it is nonzero, else the first; stored as the error code and answered.
    LONG TestResult(LONG first, LONG second);
    LONG TestParameters(const char* name, const void* pointer1, const void* pointer2, DWORD value);

private:
    LONG Failed(const char* name, LONG code);

    std::optional<std::string> m_format;
};
