// The two messaging rows as a user runs them with kxtool, over the demo phone.
#include <gtest/gtest.h>

#include "support/row_round_trip.h"

namespace {

TEST(MessagingWithKxtool, BothRowsBackUpShowAndRestore)
{
    const std::string text = kxtooltest::BackUpShowAndRestoreIntoABlankPhone(
        "PreprogrammedMMSDestinationAddresses,PostcardServiceAddresses",
        "PreprogrammedMMSDestinationAddresses\t1.0\tok\nPostcardServiceAddresses\t1.0\tok\n",
        {"<Title>Operator MMS</Title>", "<Address>+358402220000</Address>"});
    EXPECT_NE(text.find("<Shortcut Title=\"Photo blog\" Address=\"blog@mms.example.com\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Postcard Title=\"Postcards\" Address=\"+358402220000\"/>"), std::string::npos) << text;
}

}  // namespace
