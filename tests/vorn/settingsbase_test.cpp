// The settings-file base: the verification form no service takes answers E_NOTIMPL with its
// text, and leaves the code as it was.
#include <gtest/gtest.h>

#include "platform/hresult.h"
#include "vorn/settingsbase.h"

namespace {

class CSettingsService final : public CVornSettingsBase {
public:
    using CVornSettingsBase::ExecuteProductVerification;
    LONG ExecuteProductVerification(const char*, const char*) override { return 0; }
    LONG ExecuteFileToPhone(const char*, DWORD) override { return 0; }
    LONG ExecutePhoneToFile(const char*, DWORD) override { return 0; }
};

TEST(SettingsBase, TheVerificationOfThreeArgumentsIsNotSupported)
{
    CSettingsService service;
    service.SetErrorCode(7);
    CVornSettingsBase& base = service;
    EXPECT_EQ(base.ExecuteProductVerification("in.txt", "out.txt", 0), E_NOTIMPL);
    EXPECT_STREQ(service.GetErrorText(), "ExecuteProductVerification isn't supported|");
    EXPECT_EQ(service.GetErrorCode(), 7);
    EXPECT_EQ(base.ExecuteProductVerification("in.txt", "out.txt"), 0);
}

}  // namespace
