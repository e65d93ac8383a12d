/*
 * Splits a text into tokens for a parser. Open takes in the whole input, reads the first character
 * and lets the derived class define its strings and keywords; FirstToken then starts the scanning.
 * Each Scan skips blanks and comments and picks a reader by the first character, which leaves the
 * token's name, text and number in the members. The readers share one position, always one
 * character ahead of what has been consumed, and literals are tried by saving and restoring it.
 * Failures return 0 and add to a single error text.
 */
#include "wap/ptl.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// The digit's value, or -1 when it is none of the base: 'f' gives 15 in base 16, while '2' in base
// 2 gives -1 because 2 is not below the base.
int DigitValue(char c, int base)
{
    const int upper = std::toupper(static_cast<unsigned char>(c));
    const int value = IsDigit(c) ? c - '0' : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
    return value < base ? value : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPTLKeywordTable

void CPTLKeywordTable::Add(const char* keyword, const char* token)
{
    m_pairs.push_back({keyword, token});
}

// The search goes on after the previous hit, so a caller can try each keyword with the same first
// character in table order. It has to rewind before a new word, and ask GetToken before searching
// on, since that reads the pair at the cursor.
const char* CPTLKeywordTable::FindNext(char c)
{
    while (++m_cursor < static_cast<long>(m_pairs.size())) {
        if (m_pairs[m_cursor].keyword[0] == c)
            return m_pairs[m_cursor].keyword;
    }
    return nullptr;
}

const char* CPTLKeywordTable::GetToken() const
{
    return m_cursor >= 0 && m_cursor < static_cast<long>(m_pairs.size()) ? m_pairs[m_cursor].token : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CPTLScanner

int CPTLScanner::SetScannerStrings(const CPTLScannerStrings& strings)
{
    const std::pair<std::string*, const char*> fields[] = {
        {&m_whitespace, strings.whitespace},         {&m_endToken, strings.endToken},
        {&m_commentOpener, strings.commentOpener},   {&m_commentCloser, strings.commentCloser},
        {&m_stringDelimiter, strings.stringDelimiter}, {&m_stringToken, strings.stringToken},
        {&m_decimalToken, strings.decimalToken},     {&m_hexPrefix, strings.hexPrefix},
        {&m_hexToken, strings.hexToken},             {&m_binaryPrefix, strings.binaryPrefix},
        {&m_binaryToken, strings.binaryToken},       {&m_identifierToken, strings.identifierToken},
    };
    // All texts are checked before the first is stored, so a null one or one of 32 characters or
    // more leaves the scanner's strings as they were.
    for (const auto& [field, text] : fields) {
        if (!text || std::string_view(text).size() >= 32)
            return 0;
    }
    for (const auto& [field, text] : fields)
        *field = text;
    return 1;
}

int CPTLScanner::Open(std::istream* input)
{
    if (!input)
        return 0;
    // With the whole input in memory, going back is only a matter of restoring a Position.
    m_input.assign(std::istreambuf_iterator<char>(*input), std::istreambuf_iterator<char>());
    m_at = Position{};
    m_tokenLine = m_tokenColumn = 0;
    ReadChar();
    return DefineTokens();
}

int CPTLScanner::FirstToken()
{
    m_tokenIndex = 0;
    return Scan();
}

// The current character stands at (line, column), columns counted from 1; a line feed stands
// at column 0 of the line it opens.
void CPTLScanner::ReadChar()
{
    m_at.current = 0;
    // The end is tested before the read, so the last character is still current with ended false;
    // only the read after it sets ended. In "a", a line feed and "b", the three stand at 1/1, 2/0
    // and 2/1.
    m_at.ended = AtEnd();
    if (m_at.ended)
        return;
    m_at.current = m_input[m_at.next++];
    if (m_at.line == 0)
        m_at.line = 1;
    if (m_at.current == '\n') {
        ++m_at.line;
        m_at.column = 0;
    } else {
        ++m_at.column;
    }
}

// Consumes the literal whole or nothing at all: on a mismatch the saved position brings back the
// character, line and column together. An empty literal matches without moving.
int CPTLScanner::Match(const char* literal)
{
    const Position saved = m_at;
    for (const char* c = literal; *c; ++c) {
        if (m_at.ended || m_at.current != *c) {
            m_at = saved;
            return 0;
        }
        ReadChar();
    }
    return 1;
}

int CPTLScanner::IsToken(std::string_view name) const
{
    // A failed scan leaves the token null, which equals no name.
    return m_token && name == m_token;
}

int CPTLScanner::TakeToken(CPTLValue& value)
{
    try {
        value.number = m_number;
        value.text = m_tokenText;
        return 1;
    } catch (const std::bad_alloc&) {
        AddError("Unable to copy string. Insufficient memory.");
        return 0;
    }
}

void CPTLScanner::AddError(std::string_view message)
{
    // Only the first message gets the position range, so the text points at the first failure and
    // later messages just continue it.
    if (m_error.empty()) {
        char range[96];
        std::snprintf(range, sizeof range, "<Line/Pos: %i/%i to Line/Pos: %i/%i> ", static_cast<int>(m_tokenLine),
                      static_cast<int>(m_tokenColumn), static_cast<int>(m_at.line), static_cast<int>(m_at.column));
        m_error = range;
    }
    // The inner minimum keeps the subtraction from wrapping below zero when the text is already at
    // or over the limit; a message that does not fit is cut.
    m_error.append(message.substr(0, kMaxErrorLength - std::min(m_error.size(), kMaxErrorLength)));
}

int CPTLScanner::AppendTokenChar(char c)
{
    try {
        m_tokenText.push_back(c);
        return 1;
    } catch (const std::bad_alloc&) {
        m_tokenText.clear();
        AddError("Out Of Memory");
        return 0;
    }
}

// Skips blanks and comments; false at the end of the input. A comment that is not closed
// runs to the end, and its last character is still taken as the current one.
bool CPTLScanner::SkipWhitespaceAndComments()
{
    // Goes round again after each comment, since blanks or another comment may follow it.
    for (;;) {
        while (!m_at.ended && m_at.current != 0 && m_whitespace.find(m_at.current) != std::string::npos)
            ReadChar();
        if (m_at.ended)
            return false;
        if (m_commentOpener.empty() || m_at.current != m_commentOpener[0] || !Match(m_commentOpener.c_str()))
            return true;
        while (!AtEnd() && !Match(m_commentCloser.c_str()))
            ReadChar();
    }
}

int CPTLScanner::Scan()
{
    ++m_tokenIndex;
    m_number = 0;
    m_token = nullptr;
    // Taken before blanks are skipped, so the range in an error begins where the previous token
    // ended.
    m_tokenLine = m_at.line;
    m_tokenColumn = m_at.column;
    m_tokenText.clear();

    if (!SkipWhitespaceAndComments()) {
        if (m_endToken.empty()) {
            AddError("EOF passed in stream");
            return 0;
        }
        // Token names point into the scanner's own strings or the keyword tables rather than being
        // copied, so those must not change while a token is in use. At the end of the input each
        // further scan gives the end token again.
        m_token = m_endToken.c_str();
        return 1;
    }
    const char c = m_at.current;
    if (!m_stringDelimiter.empty() && c == m_stringDelimiter[0])
        return ScanString();
    // Prefixes are tried before plain digits, because one that begins with a digit would otherwise
    // be read as a decimal number. If the prefix does not match in full, the position is restored
    // and the character goes on to the tests below.
    if (!m_hexPrefix.empty() && c == m_hexPrefix[0] && Match(m_hexPrefix.c_str()))
        return ScanNumber(16, m_hexToken.c_str(), "Invalid hex number");
    if (!m_binaryPrefix.empty() && c == m_binaryPrefix[0] && Match(m_binaryPrefix.c_str()))
        return ScanNumber(2, m_binaryToken.c_str(), "Invalid binary number");
    if (IsDigit(c))
        return ScanNumber(10, m_decimalToken.c_str(), nullptr);
    return IsLetter(c) ? ScanWord() : ScanPunctuation();
}

// No escapes inside a string; line feeds are taken as they stand.
int CPTLScanner::ScanString()
{
    const char delimiter = m_at.current;
    ReadChar();
    while (m_at.ended || m_at.current != delimiter) {
        if (m_at.ended) {
            AddError("End of File found during read of string");
            return 0;
        }
        if (!AppendTokenChar(m_at.current))
            return 0;
        ReadChar();
    }
    // Steps over the closing delimiter, so the text holds neither quote and the next scan starts
    // behind it. Two delimiters in a row give a string token with an empty text.
    ReadChar();
    m_token = m_stringToken.c_str();
    return 1;
}

// After a prefix the first character must be a digit of the base (`invalid` names the fault);
// a decimal number begins with its first digit. The value wraps around in 32 bits.
int CPTLScanner::ScanNumber(int base, const char* token, const char* invalid)
{
    if (invalid && (m_at.ended || DigitValue(m_at.current, base) < 0)) {
        AddError(invalid);
        return 0;
    }
    uint32_t value = 0;
    while (!m_at.ended && DigitValue(m_at.current, base) >= 0) {
        // Unsigned arithmetic makes the wrap well defined. The hex digits 2F give 2, then 2 x 16 +
        // 15 = 47; FFFFFFFF ends up as -1 in the signed number.
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(m_at.current, base));
        ReadChar();
    }
    m_number = static_cast<int32_t>(value);
    m_token = token;
    return 1;
}

// The first keyword that matches decides: it is the token when no letter, digit or '_'
// follows, else its characters begin an identifier. So a keyword that begins another must
// stand after it in the table.
int CPTLScanner::ScanWord()
{
    m_words.Rewind();
    while (const char* keyword = m_words.FindNext(m_at.current)) {
        if (!Match(keyword))
            continue;
        if (m_at.ended || !IsWordChar(m_at.current)) {
            m_token = m_words.GetToken();
            return 1;
        }
        // Match has already consumed the keyword, so its characters are put back into the text by
        // hand. With the keyword "Name", the input "Names" stores "Name" here and the loop below
        // adds the "s".
        for (const char* c = keyword; *c; ++c) {
            if (!AppendTokenChar(*c))
                return 0;
        }
        break;
    }
    if (m_identifierToken.empty())
        return UnknownToken();
    while (!m_at.ended && IsWordChar(m_at.current)) {
        if (!AppendTokenChar(m_at.current))
            return 0;
        ReadChar();
    }
    m_token = m_identifierToken.c_str();
    return 1;
}

int CPTLScanner::ScanPunctuation()
{
    m_punctuation.Rewind();
    // The first entry that matches wins, with no look at what follows, so a longer sign must be
    // entered before a shorter one that begins it, such as "==" before "=".
    while (const char* keyword = m_punctuation.FindNext(m_at.current)) {
        if (Match(keyword)) {
            m_token = m_punctuation.GetToken();
            return 1;
        }
    }
    return UnknownToken();
}

int CPTLScanner::UnknownToken()
{
    AddError("Unknown token, starting with : ");
    if (!m_at.ended && m_at.current != 0)
        AddError(std::string_view(&m_at.current, 1));
    return 0;
}
