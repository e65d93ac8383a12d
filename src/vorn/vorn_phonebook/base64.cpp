#include "vorn/vorn_phonebook/base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;
constexpr int kWhiteSpace = -2;

constexpr std::array<int, 256> MakeValues()
{
    std::array<int, 256> values{};
    values.fill(kNotInAlphabet);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (unsigned char blank : {' ', '\t', '\r', '\n', '\v', '\f'})
        values[blank] = kWhiteSpace;
    return values;
}
constexpr std::array<int, 256> kValues = MakeValues();

// Appends characters, starting a new line before one that would overfill the current line.
class LineWriter {
public:
    LineWriter(std::string& out, std::size_t lineLength) : m_out(out), m_lineLength(lineLength) {}
    void Put(char c)
    {
        if (m_lineLength != 0 && m_onLine == m_lineLength) {
            m_out.push_back('\n');
            m_onLine = 0;
        }
        m_out.push_back(c);
        ++m_onLine;
    }

private:
    std::string& m_out;
    std::size_t m_lineLength;
    std::size_t m_onLine = 0;
};

}  // namespace

std::string Base64Encode(std::span<const BYTE> bytes, std::size_t lineLength)
{
    std::string text;
    const std::size_t characters = (bytes.size() + 2) / 3 * 4;
    text.reserve(characters + (lineLength ? characters / lineLength : 0));
    LineWriter out(text, lineLength);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.Put(kAlphabet[group >> shift & 0x3F]);
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const unsigned group = unsigned{bytes[i]} << 16 | (left == 2 ? unsigned{bytes[i + 1]} << 8 : 0u);
        for (std::size_t k = 0; k <= left; ++k)
            out.Put(kAlphabet[group >> (18 - 6 * k) & 0x3F]);
        for (std::size_t k = left; k < 3; ++k)
            out.Put('=');
    }
    return text;
}

std::optional<std::vector<BYTE>> Base64Decode(std::string_view text)
{
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int held = 0;
    int fill = 0;
    for (char c : text) {
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value == kWhiteSpace)
            continue;
        // The fill ends the text: only more fill, to a whole group, may follow.
        if (c == '=') {
            if (held < 2 || held + ++fill > 4)
                return std::nullopt;
            continue;
        }
        if (value == kNotInAlphabet || fill > 0)
            return std::nullopt;
        group = group << 6 | static_cast<unsigned>(value);
        if (++held == 4) {
            bytes.push_back(static_cast<BYTE>(group >> 16));
            bytes.push_back(static_cast<BYTE>(group >> 8));
            bytes.push_back(static_cast<BYTE>(group));
            group = 0;
            held = 0;
        }
    }
    // A last group of two or three characters carries one or two bytes; one alone none.
    if (held == 1)
        return std::nullopt;
    if (held >= 2) {
        group <<= 6 * (4 - held);
        bytes.push_back(static_cast<BYTE>(group >> 16));
        if (held == 3)
            bytes.push_back(static_cast<BYTE>(group >> 8));
    }
    return bytes;
}
