// The base of a VORN service that moves one group of settings between the phone and a
// settings file, and that can take part in a product verification driven by such a file.
// The presence service is built on it.
#pragma once

#include "trav/errbase.h"

class CVornSettingsBase : public virtual CErrBase {
public:
    CVornSettingsBase() = default;
    ~CVornSettingsBase() override = default;

    // The verification with a third argument no service takes: E_NOTIMPL, with a text and
    // without a code.
    virtual LONG ExecuteProductVerification(const char* settingsFile, const char* outputFile, DWORD options);
    // Writes the phone's settings to `outputFile` when `settingsFile` holds the service's label.
    virtual LONG ExecuteProductVerification(const char* settingsFile, const char* outputFile) = 0;
    // Settings file to phone, and phone to settings file, for the settings of `kind`.
    virtual LONG ExecuteFileToPhone(const char* file, DWORD kind) = 0;
    virtual LONG ExecutePhoneToFile(const char* file, DWORD kind) = 0;
};
