// The recursive-descent parser runtime of the settings and bookmark texts. A grammar derives
// from CPTL<T>: it names its tokens (DefineTokens) and describes its rules as one table of
// CPTLRule rows, which the runtime walks with the same loop guards, choices and repetitions
// for every grammar. T is the value slot through which a rule hands a result to its caller.
//
// Errors are texts: the first message of a failed parse is preceded by the range of the token
// where it happened ("<Line/Pos: 1/5 to Line/Pos: 1/9> "); nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// What a rule takes from a terminal.
struct CPTLValue {
    std::string text;     // empty when the token carries none
    int32_t number = 0;   // the number of a number token
};

// Keyword and token-name pairs, searched in the order they were added. The strings are not
// copied: they outlive the table.
class CPTLKeywordTable {
public:
    void Add(const char* keyword, const char* token);
    // Starts a search before the first pair.
    void Rewind() { m_cursor = -1; }
    // The next keyword that begins with `c`, or null when none is left.
    const char* FindNext(char c);
    // The token name of the pair under the cursor.
    const char* GetToken() const;

private:
    struct Pair {
        const char* keyword;
        const char* token;
    };
    std::vector<Pair> m_pairs;
    long m_cursor = -1;
};

// What DefineTokens sets; an empty string switches the feature off. Each at most 31 characters.
struct CPTLScannerStrings {
    const char* whitespace = "";
    const char* endToken = "";       // empty: the end of the input is an error
    const char* commentOpener = "";
    const char* commentCloser = "";
    const char* stringDelimiter = "";  // one character
    const char* stringToken = "";
    const char* decimalToken = "";
    const char* hexPrefix = "";
    const char* hexToken = "";
    const char* binaryPrefix = "";
    const char* binaryToken = "";
    const char* identifierToken = "";  // empty: a word that is no keyword is an error
};

// The scanner of the system's text formats: blanks, tabs and line ends between tokens, C
// comments, quoted strings without escapes ("str"), an end token ("eof"), no numbers and no
// identifiers.
inline CPTLScannerStrings QuotedTextScanner()
{
    CPTLScannerStrings strings;
    strings.whitespace = " \t\r\n";
    strings.endToken = "eof";
    strings.commentOpener = "/*";
    strings.commentCloser = "*/";
    strings.stringDelimiter = "\"";
    strings.stringToken = "str";
    return strings;
}

// The scanner and the error text, the part of the runtime that does not depend on T.
class CPTLScanner {
public:
    static constexpr std::size_t kMaxErrorLength = 999;

    CPTLScanner() = default;
    virtual ~CPTLScanner() = default;
    CPTLScanner(const CPTLScanner&) = delete;
    CPTLScanner& operator=(const CPTLScanner&) = delete;

    const char* GetErrorMessages() const { return m_error.c_str(); }

protected:
    // Sets the scanner strings and fills both keyword tables; 0 refuses the input.
    virtual int DefineTokens() = 0;
    // 0 when a string is 32 characters or longer.
    int SetScannerStrings(const CPTLScannerStrings& strings);

    int Open(std::istream* input);
    int FirstToken();
    int Scan();
    int IsToken(std::string_view name) const;
    int TakeToken(CPTLValue& value);
    void AddError(std::string_view message);
    void ClearErrors() { m_error.clear(); }
    // The current token's name, or null before the first token and after a failed scan.
    const char* CurrentToken() const { return m_token; }
    int32_t TokenIndex() const { return m_tokenIndex; }
    // Counts a token without reading one: a rule that refuses a value seems to have consumed
    // input, so that no enclosing choice tries another alternative (which would drop the message).
    void SkipTokenIndex() { ++m_tokenIndex; }
    // A grammar's action refusing a value: its message, and the token counted. Always false.
    bool Refuse(std::string_view message)
    {
        AddError(message);
        SkipTokenIndex();
        return false;
    }

    CPTLKeywordTable m_punctuation;
    CPTLKeywordTable m_words;

private:
    struct Position {
        int32_t line = 0;
        int32_t column = 0;
        std::size_t next = 0;  // the input offset after the current character
        char current = 0;
        bool ended = true;     // nothing more could be read: no current character
    };

    bool AtEnd() const { return m_at.next >= m_input.size(); }
    void ReadChar();
    int Match(const char* literal);
    bool SkipWhitespaceAndComments();
    int ScanString();
    int ScanNumber(int base, const char* token, const char* invalid);
    int ScanWord();
    int ScanPunctuation();
    int UnknownToken();
    int AppendTokenChar(char c);

    std::string m_whitespace, m_endToken, m_commentOpener, m_commentCloser, m_stringDelimiter,
        m_stringToken, m_decimalToken, m_hexPrefix, m_hexToken, m_binaryPrefix, m_binaryToken,
        m_identifierToken;

    int32_t m_number = 0;
    int32_t m_tokenIndex = 0;
    std::string m_input;  // the whole input: literals are matched and put back within it
    Position m_at;
    std::string m_tokenText;
    std::string m_error;
    const char* m_token = nullptr;
    int32_t m_tokenLine = 0;
    int32_t m_tokenColumn = 0;
};

// One part of a rule's body: a terminal, another rule, another rule that may be missing, or a
// choice among other rules.
struct CPTLPart {
    enum Kind { Token, Rule, OptionalRule, AnyOf };
    Kind kind;
    const char* token = nullptr;
    int rule = -1;
    std::vector<CPTLPart> alternatives;

    static CPTLPart Terminal(const char* name) { return {Token, name, -1, {}}; }
    static CPTLPart Of(int rule) { return {Rule, nullptr, rule, {}}; }
    static CPTLPart Maybe(int rule) { return {OptionalRule, nullptr, rule, {}}; }
    static CPTLPart OneOf(std::vector<CPTLPart> rules) { return {AnyOf, nullptr, -1, std::move(rules)}; }
};

// One rule of a grammar's table. Sequence runs the parts in order; Choice tries them in
// order; Repeat is X := (part | part ...) [X], at least one round, and takes no action.
template <class Grammar, class T>
struct CPTLRule {
    // What an action sees: the values of the rule's terminals in order, the slot the rule's
    // parts filled, the caller's slot and the row's argument.
    struct Match {
        std::vector<CPTLValue> values;
        T inner{};
        T* result = nullptr;
        const char* argument = nullptr;
    };
    enum Shape { Sequence, Choice, Repeat };
    using Action = bool (Grammar::*)(Match&);

    std::string name;  // as "Loop detected in rule " names it
    Shape shape = Sequence;
    std::vector<CPTLPart> parts;
    Action action = nullptr;  // runs when the body was read; false fails the rule
    const char* argument = nullptr;
};

template <class T>
class CPTL : public CPTLScanner {
public:
    // 1 when the whole input was accepted, else 0 with the error text set.
    int Parse(std::istream* input, T* value)
    {
        ClearErrors();
        if (PreParse() && Open(input) && FirstToken() && StartRule(value))
            return 1;
        if (std::string_view(GetErrorMessages()).empty()) {
            AddError("Input not accepted");
            if (CurrentToken()) {
                AddError(", current token: ");
                AddError(CurrentToken());
            }
        }
        ParseFailed();
        return 0;
    }

protected:
    virtual int PreParse() { return 1; }
    virtual void ParseFailed() {}
    // Runs the grammar's top rule and requires the end of the input after it.
    virtual int StartRule(T* value) = 0;

    // Runs rule `index` of `rules` for `grammar` (the derived parser). `entries` holds the
    // token index at each rule's last entry (-1 before the first).
    template <class Grammar>
    int RunRule(Grammar& grammar, const std::vector<CPTLRule<Grammar, T>>& rules, std::vector<int32_t>& entries,
                int index, T* value);
    // The start rule: rule `index` and then the end-of-input token. A failure that no message
    // explains gets `unexplained`.
    template <class Grammar>
    int RunToEnd(Grammar& grammar, const std::vector<CPTLRule<Grammar, T>>& rules, std::vector<int32_t>& entries,
                 int index, T* value, const char* endToken, const char* unexplained)
    {
        if (RunRule(grammar, rules, entries, index, value) && IsToken(endToken))
            return 1;
        if (std::string_view(GetErrorMessages()).empty())
            AddError(unexplained);
        return 0;
    }

private:
    template <class Grammar>
    struct Walk {
        Grammar& grammar;
        const std::vector<CPTLRule<Grammar, T>>& rules;
        std::vector<int32_t>& entries;
    };

    template <class Grammar>
    int Enter(Walk<Grammar>& walk, int index);
    template <class Grammar>
    int RunPart(Walk<Grammar>& walk, const CPTLPart& part, typename CPTLRule<Grammar, T>::Match& match);
    template <class Grammar>
    int RunChoice(Walk<Grammar>& walk, const std::vector<CPTLPart>& parts, typename CPTLRule<Grammar, T>::Match& match);
    template <class Grammar>
    int RunBody(Walk<Grammar>& walk, int index, T* value);
};

template <class T>
template <class Grammar>
int CPTL<T>::RunRule(Grammar& grammar, const std::vector<CPTLRule<Grammar, T>>& rules, std::vector<int32_t>& entries,
                     int index, T* value)
{
    Walk<Grammar> walk{grammar, rules, entries};
    if (!Enter(walk, index))
        return 0;
    return RunBody(walk, index, value);
}

// The loop guard: a rule entered again at the token index of its previous entry fails.
template <class T>
template <class Grammar>
int CPTL<T>::Enter(Walk<Grammar>& walk, int index)
{
    if (walk.entries[index] == TokenIndex()) {
        AddError("Loop detected in rule " + walk.rules[index].name + "\n");
        SkipTokenIndex();
        return 0;
    }
    walk.entries[index] = TokenIndex();
    return 1;
}

template <class T>
template <class Grammar>
int CPTL<T>::RunPart(Walk<Grammar>& walk, const CPTLPart& part, typename CPTLRule<Grammar, T>::Match& match)
{
    switch (part.kind) {
    case CPTLPart::Token: {
        if (!IsToken(part.token))
            return 0;
        CPTLValue value;
        if (!TakeToken(value) || !Scan())
            return 0;
        match.values.push_back(std::move(value));
        return 1;
    }
    case CPTLPart::Rule:
        return Enter(walk, part.rule) && RunBody(walk, part.rule, &match.inner);
    case CPTLPart::OptionalRule: {
        const int32_t start = TokenIndex();
        if (Enter(walk, part.rule) && RunBody(walk, part.rule, &match.inner))
            return 1;
        if (TokenIndex() != start)
            return 0;
        ClearErrors();
        return 1;
    }
    case CPTLPart::AnyOf:
        return RunChoice(walk, part.alternatives, match);
    }
    return 0;
}

// Alternatives are tried while they fail without consuming a token.
template <class T>
template <class Grammar>
int CPTL<T>::RunChoice(Walk<Grammar>& walk, const std::vector<CPTLPart>& parts,
                       typename CPTLRule<Grammar, T>::Match& match)
{
    const int32_t start = TokenIndex();
    for (const CPTLPart& part : parts) {
        if (RunPart(walk, part, match))
            return 1;
        if (TokenIndex() != start)
            return 0;
        ClearErrors();
    }
    AddError("Token not in choice list, current token: ");
    AddError(CurrentToken() ? CurrentToken() : "");
    return 0;
}

template <class T>
template <class Grammar>
int CPTL<T>::RunBody(Walk<Grammar>& walk, int index, T* value)
{
    using Rule = CPTLRule<Grammar, T>;
    const Rule& rule = walk.rules[index];
    typename Rule::Match match;
    match.result = value;
    match.argument = rule.argument;
    switch (rule.shape) {
    case Rule::Sequence:
        for (const CPTLPart& part : rule.parts) {
            if (!RunPart(walk, part, match))
                return 0;
        }
        break;
    case Rule::Choice:
        if (!RunChoice(walk, rule.parts, match))
            return 0;
        break;
    case Rule::Repeat: {
        // X := A [X], walked as a loop: each round is the inner X, entered with its loop guard.
        // An inner X that fails without consuming ends the repetition well; one that fails
        // after consuming fails every level, so the whole rule.
        auto once = [&] { return rule.parts.size() == 1 ? RunPart(walk, rule.parts[0], match) : RunChoice(walk, rule.parts, match); };
        if (!once())
            return 0;
        for (;;) {
            const int32_t start = TokenIndex();
            if (!Enter(walk, index) || !once()) {
                if (TokenIndex() != start)
                    return 0;
                ClearErrors();
                break;
            }
        }
        break;
    }
    }
    return !rule.action || (walk.grammar.*rule.action)(match);
}
