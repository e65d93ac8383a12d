/*
 * Captures standard error to check that debug output appears there, with its characters converted,
 * only while KX_DEBUG_OUTPUT is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/debug.h"

namespace {

std::string CapturedOutput(bool enabled)
{
    if (enabled) setenv("KX_DEBUG_OUTPUT", "1", 1);
    else unsetenv("KX_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringA("price \x80 5\n");  // the euro sign in the ANSI code page
    OutputDebugStringW(u"Gr\u00FC\u00DFe\n");
    // A null text must add nothing to the output.
    OutputDebugString(nullptr);
    std::string output = testing::internal::GetCapturedStderr();
    // Removed again so that later tests do not start with it.
    unsetenv("KX_DEBUG_OUTPUT");
    return output;
}

TEST(OutputDebugString, GoesToStandardErrorOnlyWhenAskedFor)
{
    EXPECT_EQ(CapturedOutput(false), "");
    EXPECT_EQ(CapturedOutput(true), "price \u20AC 5\nGr\u00FC\u00DFe\n");
}

}  // namespace
