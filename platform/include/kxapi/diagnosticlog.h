// The host's log object and its record writer, as the module writes to them.
#pragma once

#include "platform/dispatch.h"

// The host's log object. The module only asks it for its record writer.
struct IKxDiagnosticLogWrite : IDispatch {};
KX_INTERFACE_ID(IKxDiagnosticLogWrite, "532A2FC5-E225-489F-97B3-74849E15733B");

// Writes one record; every method takes the level, the category and the source's name first.
struct IDiagnosticLogRecordWrite : IDispatch {
    virtual HRESULT WriteText(LONG level, LONG category, const char* source, const char* text) = 0;
    virtual HRESULT WriteValue(LONG level, LONG category, const char* source, LONG value, const char* text) = 0;
    // leaving: 0 when the scope is entered, 1 when it is left.
    virtual HRESULT WriteScope(LONG level, LONG category, const char* source, LONG leaving, const char* text) = 0;
    virtual HRESULT WriteTwoValues(LONG level, LONG category, const char* source, LONG value1, LONG value2, const char* text) = 0;
    virtual HRESULT WriteThreeValues(LONG level, LONG category, const char* source, LONG value3, LONG value1, LONG value2,
                                     const char* text) = 0;
};
KX_INTERFACE_ID(IDiagnosticLogRecordWrite, "F209C33E-EDC0-4C9B-A1A2-5FE6E0D23EC5");
