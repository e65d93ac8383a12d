// The settings data model: the identifier table, a set's values, the data's header and sets.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "wap/wapdata.h"
#include "wap_support.h"

using wap_test::U16;

namespace {

std::u16string Value(const CWapset& set, const char* identifier)
{
    std::u16string value;
    EXPECT_TRUE(set.GetValue(identifier, value)) << identifier;
    return value;
}

TEST(WapIdentifierTable, Holds211RowsOf124IdentifiersAnd42ApplicationOnes)
{
    EXPECT_EQ(wap::IdentifierRows().size(), 211u);
    EXPECT_EQ(wap::Identifiers().size(), 124u);
    std::set<std::string> names;
    int application = 0;
    for (const wap::Identifier& identifier : wap::Identifiers()) {
        EXPECT_TRUE(names.insert(identifier.name).second) << identifier.name;
        application += identifier.IsApplication();
        for (const wap::IdentifierRow& row : identifier.Rows()) {
            EXPECT_STREQ(row.identifier, identifier.name);
            EXPECT_EQ(row.group, identifier.group);
            EXPECT_EQ(row.text != nullptr, identifier.enumerated);
        }
        EXPECT_NE(identifier.group, 5) << "no row has group 5";
    }
    // The named application identifiers: 6 Wireless Village, 9 SMTP, 6 POP3, 6 IMAP4, 6 POC,
    // 2 video streaming, 7 SyncML.
    EXPECT_EQ(application, 42);
    EXPECT_EQ(wap::FindIdentifier("set name"), wap::FindIdentifier("SET NAME"));
    EXPECT_EQ(wap::FindIdentifier("SET_NAME"), nullptr);
}

TEST(WapSet, StartsWithTheLastRowOfEveryIdentifier)
{
    const CWapset set;
    EXPECT_EQ(Value(set, "CSDDATASPEED"), u"9600");
    EXPECT_EQ(Value(set, "ACTIVE BEARER"), u"Data GSM");
    EXPECT_EQ(Value(set, "SETLOCK"), u"Unlocked");
    EXPECT_EQ(Value(set, "SET NAME"), u"");
    BYTE number = 99;
    EXPECT_TRUE(set.GetEnumValue("ACTIVE BEARER", number));
    EXPECT_EQ(number, 2);
    for (unsigned group = 0; group <= 16; ++group)
        EXPECT_FALSE(set.HasGroup(group));
}

TEST(WapSet, EnumeratedValuesMatchTheirTextInAnyCase)
{
    CWapset set;
    EXPECT_TRUE(set.SetValue("csddataspeed", u"autobaud"));
    EXPECT_EQ(Value(set, "CSDDATASPEED"), u"Autobaud");
    BYTE number = 99;
    EXPECT_TRUE(set.GetEnumValue("CSDDATASPEED", number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(set.SetValue("CSDDATASPEED", u"1200"));
    EXPECT_EQ(Value(set, "CSDDATASPEED"), u"Autobaud");
    EXPECT_FALSE(set.SetValue("NOSUCHIDENTIFIER", u"x"));

    EXPECT_TRUE(set.SetEnumValue("ACTIVE BEARER", 4));
    EXPECT_EQ(Value(set, "ACTIVE BEARER"), u"GPRS");
    EXPECT_FALSE(set.SetEnumValue("ACTIVE BEARER", 7));
    EXPECT_FALSE(set.SetEnumValue("SET NAME", 0));
}

TEST(WapSet, FreeTextIsCutToItsLimitAndTheFlagTellsIt)
{
    CWapset set;
    EXPECT_TRUE(set.SetValue("SET NAME", U16(std::string(25, 'n')).c_str()));
    EXPECT_EQ(Value(set, "SET NAME"), U16(std::string(20, 'n')));
    EXPECT_TRUE(set.IsTruncated());
    EXPECT_TRUE(set.SetValue("SET NAME", u"short"));
    EXPECT_FALSE(set.IsTruncated());
    EXPECT_EQ(Value(set, "SET NAME"), u"short");
}

TEST(WapSet, PortNumbersAreEmptyOrOneTo65535)
{
    CWapset set;
    for (const char16_t* good : {u"8080", u"", u"1", u"65535", u"00080"})
        EXPECT_TRUE(set.SetValue("PRIMPROXYPORT", good)) << std::string(good, good + std::char_traits<char16_t>::length(good));
    EXPECT_TRUE(set.SetValue("PRIMPROXYPORT", u"8080"));
    for (const char16_t* bad : {u"0", u"65536", u"123456", u"80a", u"-1", u" 80"})
        EXPECT_FALSE(set.SetValue("PRIMPROXYPORT", bad));
    EXPECT_EQ(Value(set, "PRIMPROXYPORT"), u"8080");
    WORD port = 0;
    EXPECT_TRUE(set.GetIntValue("PRIMPROXYPORT", port));
    EXPECT_EQ(port, 8080);
    EXPECT_TRUE(set.GetIntValue("SET NAME", port));
    EXPECT_EQ(port, 0);
}

TEST(WapSet, AStoredValueMarksItsGroup)
{
    CWapset set;
    EXPECT_TRUE(set.SetValue("PRIMPROXY", u"proxy"));
    EXPECT_TRUE(set.HasGroup(7));
    EXPECT_FALSE(set.HasGroup(8));
    EXPECT_TRUE(set.SetGroup(16));
    EXPECT_TRUE(set.HasGroup(16));
    EXPECT_FALSE(set.SetGroup(17));
    EXPECT_TRUE(set.SetGroup(0));
    EXPECT_FALSE(set.HasGroup(0));
    set.Reset();
    EXPECT_FALSE(set.HasGroup(7));
    EXPECT_EQ(Value(set, "PRIMPROXY"), u"");
}

TEST(WapSet, TheApplicationFlagFollowsTheApplicationTexts)
{
    CWapset set;
    EXPECT_TRUE(set.SetValue("WIRELESSVILLAGEUSERID", u"me"));
    EXPECT_TRUE(set.HasApplicationValue());
    EXPECT_TRUE(set.SetValue("SYNCMLUSERNAME", u"you"));
    EXPECT_TRUE(set.SetValue("WIRELESSVILLAGEUSERID", u""));
    EXPECT_TRUE(set.HasApplicationValue());
    EXPECT_EQ(set.ApplicationIdentifiers().size(), 1u);
    EXPECT_TRUE(set.SetValue("SYNCMLUSERNAME", u""));
    EXPECT_FALSE(set.HasApplicationValue());
    // Enumerated application-kind identifiers and the set's own ones are no application values.
    EXPECT_TRUE(set.SetValue("SYNCMLDATABASEVCARDSELECTED", u"Yes"));
    EXPECT_FALSE(set.HasApplicationValue());
    EXPECT_TRUE(CWapset::IsApplicationValue("EMAILSMTPOUTGOINGPORT", u"25"));
    EXPECT_FALSE(CWapset::IsApplicationValue("EMAILSMTPOUTGOINGPORT", u""));
    EXPECT_FALSE(CWapset::IsApplicationValue("EMAILSMTPUSEAUTHORIZATION", u"Login"));
    EXPECT_FALSE(CWapset::IsApplicationValue("HOMEPAGE", u"x"));
}

TEST(WapData, HeaderValues)
{
    CWapData data;
    EXPECT_TRUE(data.SetHeaderValue("ACTIVESET", u"7"));
    EXPECT_EQ(data.GetActiveSet(), 7);
    data.DecrementActiveSet();
    EXPECT_EQ(data.GetActiveSet(), 6);
    for (const char16_t* bad : {u"100", u"-1", u"a", u"7 "})
        EXPECT_FALSE(data.SetHeaderValue("ACTIVESET", bad));
    EXPECT_EQ(data.GetActiveSet(), 6);
    EXPECT_TRUE(data.SetHeaderValue("activeset", u""));
    EXPECT_EQ(data.GetActiveSet(), 0);
    data.DecrementActiveSet();
    EXPECT_EQ(data.GetActiveSet(), 0);
    EXPECT_TRUE(data.SetHeaderValue("ACTIVESET", u"0099"));
    std::u16string text;
    EXPECT_TRUE(data.GetHeaderValue("ACTIVESET", text));
    EXPECT_EQ(text, u"99");

    EXPECT_TRUE(data.SetHeaderValue("VISIBLE", u"yes"));
    EXPECT_TRUE(data.IsVisible());
    EXPECT_TRUE(data.SetHeaderValue("VISIBLE", u"TRUE"));
    EXPECT_FALSE(data.IsVisible());
    EXPECT_TRUE(data.SetHeaderValue("Visible", u"YES"));
    EXPECT_TRUE(data.SetHeaderValue("VISIBLE", u"No"));
    EXPECT_TRUE(data.GetHeaderValue("VISIBLE", text));
    EXPECT_EQ(text, u"NO");
    EXPECT_FALSE(data.SetHeaderValue("OTHER", u"1"));
    EXPECT_FALSE(data.GetHeaderValue("OTHER", text));
}

TEST(WapData, KeepsAtMost29SetsInUseThroughTheSetCount)
{
    CWapData data;
    EXPECT_EQ(data.GetSetCount(), 0u);
    EXPECT_EQ(data.GetSet(0), nullptr);
    EXPECT_EQ(data.SetSetCount(29), 29u);
    EXPECT_EQ(data.SetSetCount(30), 29u);
    EXPECT_EQ(data.GetSet(40), data.GetSet(28));
    EXPECT_NE(data.GetSet(27), data.GetSet(28));

    data.GetSet(3)->SetValue("SET NAME", u"kept");
    data.Allocate(25);  // fewer than made: the sets stay
    EXPECT_EQ(data.GetSetCount(), 25u);
    EXPECT_EQ(Value(*data.GetSet(3), "SET NAME"), u"kept");
    data.ResetSets();
    EXPECT_EQ(data.GetSetCount(), 25u);
    EXPECT_EQ(Value(*data.GetSet(3), "SET NAME"), u"");
    data.Allocate(35);
    EXPECT_EQ(data.GetAllocatedCount(), 35u);
    EXPECT_EQ(data.SetSetCount(34), 34u);
}

}  // namespace
