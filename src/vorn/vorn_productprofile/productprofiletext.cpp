#include "vorn/vorn_productprofile/productprofiletext.h"

#include <cctype>

#include "trav/errbase.h"
#include "trav/travstatus.h"

namespace {

// The words of a text, upper-cased, separated by white space. The end of the text ends a
// word as white space does, so that a last line without its line feed is read.
class CWordReader {
public:
    explicit CWordReader(std::string_view text) : m_text(text) {}

    // The next word; none at the end of the text. A word longer than kProductProfileWordMax
    // leaves the reader failed.
    std::optional<std::string> Next()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        if (m_at == m_text.size())
            return std::nullopt;
        std::string word;
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
            if (word.size() == kProductProfileWordMax) {
                m_tooLong = true;
                return std::nullopt;
            }
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(m_text[m_at++])));
        }
        return word;
    }

    bool TooLong() const { return m_tooLong; }
    void Rewind() { m_at = 0; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_tooLong = false;
};

ProductProfileFailure Failed(std::string text) { return {VornStatus::FileError, std::move(text), false}; }

ProductProfileFailure TooLong()
{
    return {VornStatus::WordTooLong, FormatPiece("a word longer than %d characters", static_cast<int>(kProductProfileWordMax)), false};
}

ProductProfileFailure HeaderFailed(const char* format)
{
    return {VornStatus::FileError, FormatPiece(format, VornStatus::FileError), true};
}

// The optional LOAD_CUSTOMER_ID and the SETS and ELEMENTS lines.
std::optional<ProductProfileFailure> ReadHeader(CWordReader& words, ProductProfileTable& table, WORD& sets)
{
    const auto first = words.Next();
    if (words.TooLong())
        return TooLong();
    if (first == "LOAD_CUSTOMER_ID") {
        const auto customer = VornParseNumber(words.Next().value_or(""));
        if (!customer)
            return HeaderFailed("VornInfoProdProfileFileRead not a number after keyword LOAD_CUSTOMER_ID;VORN = 0x%x");
        if (*customer > kLastProductProfileCustomer)
            return HeaderFailed("VornInfoProdProfileFileRead LOAD_CUSTOMER_ID names no customer 0 to 10;VORN = 0x%x");
        table.customerId = static_cast<BYTE>(*customer);
    } else {
        words.Rewind();
        table.customerId = 0;
    }
    for (int i = 0; i < 2; ++i) {
        const auto keyword = words.Next();
        if (words.TooLong())
            return TooLong();
        if (!keyword)
            break;  // the counts missing are refused by the caller
        if (*keyword == "SETS") {
            const auto count = VornParseNumber(words.Next().value_or(""));
            if (!count)
                return HeaderFailed("VornInfoProdProfileFileRead not a number after keyword SETS;VORN = 0x%x");
            if (*count > 0xFF)
                return HeaderFailed("VornInfoProdProfileFileRead more than 255 sets after keyword SETS;VORN = 0x%x");
            sets = *count;
        } else if (*keyword == "ELEMENTS") {
            const auto count = VornParseNumber(words.Next().value_or(""));
            if (!count)
                return HeaderFailed("VornInfoProdProfileFileRead not a number after keyword ELEMENTS;VORN = 0x%x");
            table.elements = *count;
        } else {
            return HeaderFailed(
                "VornInfoProdProfileFileRead unknown keyword encountered in file. File should start with either SETS or "
                "ELEMENTS;VORN = 0x%x");
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<WORD> VornParseNumber(std::string_view word)
{
    if (word.empty())
        return std::nullopt;
    DWORD base = 10;
    DWORD value = 0;
    for (std::size_t p = 0; p < word.size(); ++p) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[p])));
        if (c >= '0' && c <= '9')
            value = value * base + static_cast<DWORD>(c - '0');
        else if (c >= 'A' && c <= 'F' && base == 16)
            value = value * 16 + static_cast<DWORD>(c - 'A' + 10);
        else if (c == 'X' && p == 1 && word[0] == '0')
            base = 16;
        else
            return std::nullopt;
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<WORD>(value);
}

std::optional<BYTE> VornParseByte(std::string_view word)
{
    const auto value = VornParseNumber(word);
    if (!value || *value > 0xFF)
        return std::nullopt;
    return static_cast<BYTE>(*value);
}

std::optional<ProductProfileFailure> ParseProductProfileText(std::string_view text, ProductProfileTable& table)
{
    table = {};
    CWordReader words(text);
    WORD declared = 0;
    if (auto failure = ReadHeader(words, table, declared))
        return failure;
    if (declared == 0 || table.elements == 0)
        return ProductProfileFailure{VornStatus::FileError,
                                     "VornInfoProdProfileFileRead; Expected SETS and ELEMENTS keywords first in stream.", true};

    std::size_t sets = declared;  // less one for every skipped set
    std::vector<ProductProfileSet> read(declared);
    std::vector<bool> given(std::size_t{declared} + 1, false);
    std::size_t seen = 0;
    bool open = false;  // a SET line came
    BYTE current = 0;   // the open set's number, 0 for a skipped one
    std::size_t pairs = 0;
    auto missing = [&] {
        return Failed(FormatPiece("element(s) missing in SET %d only %d element(s) defiend (%d expected)", int{current},
                                  static_cast<int>(pairs), int{table.elements}));
    };
    // A word too long ends the text where it stands.
    auto next = [&]() -> std::optional<std::string> { return words.TooLong() ? std::nullopt : words.Next(); };
    while (const auto word = next()) {
        if (*word == "SET") {
            if (open && pairs != table.elements)
                return missing();
            const auto numberWord = next();
            if (words.TooLong())
                return TooLong();
            const auto number = VornParseByte(numberWord.value_or(""));
            if (!number)
                return Failed("not a number after keyword SET");
            if (*number > sets || (*number == 0 && sets == 0))
                return Failed("setnumber bigger than defined");
            if (*number == 0) {
                --sets;
            } else {
                if (given[*number])
                    return Failed(FormatPiece("SET %d given twice", int{*number}));
                given[*number] = true;
                ++seen;
            }
            open = true;
            current = *number;
            pairs = 0;
            continue;
        }
        const auto valueWord = next();
        if (words.TooLong())
            return TooLong();
        if (!open || pairs >= table.elements)
            return Failed("more elements than defined");
        if (current != 0) {
            const auto feature = VornParseNumber(*word);
            if (!feature)
                return Failed("not a number trying to read featurenumber");
            const auto value = valueWord ? VornParseNumber(*valueWord) : std::nullopt;
            if (!value)
                return Failed("not a number trying to read featurevalue");
            read[current - 1].features.push_back(*feature);
            read[current - 1].values.push_back(*value);
        } else if (!valueWord) {
            return Failed("not a number trying to read featurevalue");
        }
        ++pairs;
    }
    if (words.TooLong())
        return TooLong();
    if (open && pairs != table.elements)
        return missing();
    bool complete = seen == sets;
    for (std::size_t s = 1; s <= sets; ++s)
        complete = complete && given[s];
    if (!complete)
        return Failed(FormatPiece("set(s) missing only %d set(s) defiend (%d expected)", static_cast<int>(seen),
                                  static_cast<int>(sets)));
    read.resize(sets);
    table.sets = std::move(read);
    return std::nullopt;
}
