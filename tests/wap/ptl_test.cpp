// The parser runtime with a small grammar of its own: numbers, identifiers, keywords that
// begin others, comments, the loop guard and the error ranges.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "wap/ptl.h"

namespace {

// List := Item [List]; Item := num | hex | bin | id | word | str; Loop := Loop num.
class TestGrammar : public CPTL<int> {
public:
    using Rule = CPTLRule<TestGrammar, int>;
    enum { kList, kItem, kLoop, kRefuse };

    explicit TestGrammar(int start = kList) : m_start(start) {}

    CPTLScannerStrings strings = [] {
        CPTLScannerStrings s;
        s.whitespace = " \n";
        s.endToken = "end";
        s.commentOpener = "/*";
        s.commentCloser = "*/";
        s.stringDelimiter = "'";
        s.stringToken = "str";
        s.decimalToken = "num";
        s.hexPrefix = "0x";
        s.hexToken = "hex";
        s.binaryPrefix = "0b";
        s.binaryToken = "bin";
        s.identifierToken = "id";
        return s;
    }();
    std::vector<std::string> seen;

    std::string Run(const std::string& text)
    {
        std::istringstream input(text);
        int value = 0;
        return Parse(&input, &value) ? "ok" : GetErrorMessages();
    }

protected:
    int DefineTokens() override
    {
        if (!SetScannerStrings(strings))
            return 0;
        m_punctuation.Add("==", "eqeq");
        m_punctuation.Add("=", "eq");
        m_words.Add("alphabet", "long");
        m_words.Add("alpha", "short");
        m_words.Add("beta", "short");
        return 1;
    }
    int StartRule(int* value) override
    {
        static const std::vector<Rule> rules = {
            {"List", Rule::Repeat, {CPTLPart::Of(kItem)}},
            {"Item", Rule::Choice,
             {CPTLPart::Terminal("num"), CPTLPart::Terminal("hex"), CPTLPart::Terminal("bin"), CPTLPart::Terminal("id"),
              CPTLPart::Terminal("long"), CPTLPart::Terminal("short"), CPTLPart::Terminal("str"), CPTLPart::Terminal("eq"),
              CPTLPart::Terminal("eqeq")},
             &TestGrammar::Record},
            {"Loop", Rule::Sequence, {CPTLPart::Of(kLoop), CPTLPart::Terminal("num")}},
            {"Refuse", Rule::Sequence, {CPTLPart::Terminal("str")}, &TestGrammar::Refuse},
        };
        return RunToEnd(*this, rules, m_entries, m_start, value, "end", "end expected");
    }

private:
    bool Record(Rule::Match& match)
    {
        const CPTLValue& value = match.values.back();
        seen.push_back(value.text + ":" + std::to_string(value.number));
        return true;
    }
    // A message of the value's text, twice.
    bool Refuse(Rule::Match& match)
    {
        AddError(match.values.back().text);
        AddError(match.values.back().text);
        return false;
    }

    int m_start;
    std::vector<int32_t> m_entries = std::vector<int32_t>(4, -1);
};

TEST(ParserRuntime, ScansNumbersWordsStringsAndPunctuation)
{
    TestGrammar grammar;
    EXPECT_EQ(grammar.Run("12 0x1aF 0b101 alphabet alpha alphas beta_2 'a b\nc' = == /* skipped */ x"), "ok");
    EXPECT_EQ(grammar.seen, (std::vector<std::string>{":12", ":431", ":5", ":0", ":0", "alphas:0", "beta_2:0", "a b\nc:0", ":0",
                                                      ":0", "x:0"}));
}

TEST(ParserRuntime, ScannerFaults)
{
    const std::pair<std::string, std::string> cases[] = {
        {"0x", "<Line/Pos: 1/1 to Line/Pos: 1/2> Invalid hex number"},
        {"1 0bx", "<Line/Pos: 1/2 to Line/Pos: 1/5> Invalid binary number"},
        {"'open", "<Line/Pos: 1/1 to Line/Pos: 1/5> End of File found during read of string"},
        {"1 ! 2", "<Line/Pos: 1/2 to Line/Pos: 1/3> Unknown token, starting with : !"},
        {"", "<Line/Pos: 0/0 to Line/Pos: 0/0> Token not in choice list, current token: end"},
    };
    for (const auto& [text, error] : cases) {
        TestGrammar grammar;
        EXPECT_EQ(grammar.Run(text), error) << text;
    }
}

TEST(ParserRuntime, AnUnclosedCommentTakesTheRestButItsLastCharacter)
{
    TestGrammar closedByLineEnd;
    EXPECT_EQ(closedByLineEnd.Run("1 /* open\n"), "ok");
    TestGrammar lastCharacter;
    EXPECT_EQ(lastCharacter.Run("1 /* open 7"), "ok");
    EXPECT_EQ(lastCharacter.seen, (std::vector<std::string>{":1", ":7"}));
}

TEST(ParserRuntime, ARuleEnteredAgainAtTheSameTokenIsALoop)
{
    TestGrammar grammar(TestGrammar::kLoop);
    EXPECT_EQ(grammar.Run("1"), "<Line/Pos: 1/1 to Line/Pos: 1/1> Loop detected in rule Loop\n");
}

TEST(ParserRuntime, WithoutAnEndTokenTheEndIsAnError)
{
    TestGrammar grammar;
    grammar.strings.endToken = "";
    EXPECT_EQ(grammar.Run("1"), "<Line/Pos: 1/1 to Line/Pos: 1/1> EOF passed in stream");
}

TEST(ParserRuntime, WithoutIdentifiersAWordThatIsNoKeywordIsUnknown)
{
    TestGrammar grammar;
    grammar.strings.identifierToken = "";
    EXPECT_EQ(grammar.Run("alpha alphas"), "<Line/Pos: 1/6 to Line/Pos: 1/12> Unknown token, starting with : s");
}

TEST(ParserRuntime, AScannerStringOf32CharactersRefusesTheInput)
{
    TestGrammar grammar;
    const std::string longName(32, 't');
    grammar.strings.stringToken = longName.c_str();
    EXPECT_EQ(grammar.Run("1"), "<Line/Pos: 0/0 to Line/Pos: 1/1> Input not accepted");
}

TEST(ParserRuntime, TheErrorTextStaysWithin999Characters)
{
    TestGrammar grammar(TestGrammar::kRefuse);
    const std::string error = grammar.Run("'" + std::string(5000, 'x') + "'");
    EXPECT_EQ(error.size(), 999u);
    EXPECT_EQ(error.substr(0, 40), "<Line/Pos: 1/5002 to Line/Pos: 1/5002> x");
}

TEST(ParserRuntime, PositionsCountOnAlongALine)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "1 ";
    TestGrammar grammar;
    EXPECT_EQ(grammar.Run(text + "!"), "<Line/Pos: 1/4000 to Line/Pos: 1/4001> Unknown token, starting with : !");
}

TEST(ParserRuntime, ALongRepetitionRunsWithoutDeepRecursion)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "1\n";
    TestGrammar grammar;
    EXPECT_EQ(grammar.Run(text), "ok");
    EXPECT_EQ(grammar.seen.size(), 200000u);
}

}  // namespace
