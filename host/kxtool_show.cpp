/*
 * Turns an item's bytes into indented text for a reader. ShowContent chooses between a short hex
 * dump, XML laid out by its nesting, and plain lines; the last two meet in AddLines, which folds
 * blocks of encoded data, and ShowLine, which cuts long runs and adds the text they spell. The XML
 * tokens are views into the caller's bytes and hold only while those live. The result cannot be
 * turned back into the input, as blanks are trimmed and runs cut.
 */
#include "host/kxtool_show.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "platform/format.h"

namespace host::tool {

namespace {

constexpr std::size_t kShownStart = 32;  // the characters of a long run that are shown

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsBase64(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='; }

// Bytes that are not UTF-8 do not survive the round trip through UTF-16. Control characters are
// valid UTF-8, so a second test refuses them: one zero byte makes the content binary.
bool IsText(const std::string& bytes)
{
    if (platform::wide_to_utf8(platform::utf8_to_wide(bytes)) != bytes)
        return false;  // not UTF-8
    return std::ranges::none_of(bytes, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F;
    });
}

std::string Thousands(std::size_t n)
{
    std::string digits = std::to_string(n);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// The text that hex digits spell as big-endian UCS-2, when every character is a printable one
// of the first blocks (a trailing terminator of zeros aside); none otherwise.
std::optional<std::string> Ucs2Text(std::string_view hex)
{
    if (hex.size() % 4 != 0 || hex.size() < 8 || !std::ranges::all_of(hex, IsHexDigit))
        return std::nullopt;
    std::u16string text;
    for (std::size_t at = 0; at < hex.size(); at += 4)
        text += static_cast<char16_t>(std::stoul(std::string(hex.substr(at, 4)), nullptr, 16));
    // 004800690000 loses its terminator and gives Hi, while 00480000 keeps one character and is
    // refused below. A number such as 12345678 fails the range test, 0x1234 being above 0x7FF.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    const bool printable = text.size() >= 2 && std::ranges::all_of(text, [](char16_t c) {
        return c >= 0x20 && c <= 0x7FF && !(c >= 0x7F && c <= 0x9F);
    });
    if (!printable)
        return std::nullopt;
    return platform::wide_to_utf8(text);
}

// The end of a run of bytes in hex separated by commas ("03,01,00,43,") that starts at `at`;
// `at` itself when there is none.
std::size_t CommaHexEnd(std::string_view line, std::size_t at)
{
    // `end` moves only past complete bytes and their commas. In "03,01,ABC" the third group runs
    // on after two digits, so the run ends before ABC, which is left to the caller. A lone byte
    // such as 43 is no run.
    std::size_t end = at, bytes = 0;
    for (std::size_t i = at;;) {
        std::size_t digits = 0;
        while (i + digits < line.size() && digits < 2 && IsHexDigit(line[i + digits]))
            ++digits;
        if (digits == 0 || (i + digits < line.size() && IsBase64(line[i + digits])))
            break;
        i += digits;
        ++bytes;
        end = i;
        if (i >= line.size() || line[i] != ',')
            break;
        end = ++i;
    }
    return bytes >= 2 ? end : at;
}

// The texts that bytes spell as big-endian UCS-2 of the Latin range, four characters or more
// each, as the profiles' settings hold their file names.
std::vector<std::string> Ucs2Texts(std::string_view commaHex)
{
    std::vector<unsigned> bytes;
    for (std::size_t at = 0; at < commaHex.size();) {
        const std::size_t comma = std::min(commaHex.find(',', at), commaHex.size());
        if (comma > at)
            bytes.push_back(static_cast<unsigned>(std::stoul(std::string(commaHex.substr(at, comma - at)), nullptr, 16)));
        at = comma + 1;
    }
    std::vector<std::string> texts;
    // Nothing says where a text starts, so a failed try moves on by one byte, not by a pair: in
    // 03,00,61,00,62,00,63,00,64 the try at index 1 gives abcd. A found text is skipped whole, so
    // its tail is not reported again.
    for (std::size_t i = 0; i + 1 < bytes.size();) {
        std::string text;
        std::size_t j = i;
        for (; j + 1 < bytes.size() && bytes[j] == 0 && bytes[j + 1] >= 0x20 && bytes[j + 1] < 0x7F; j += 2)
            text += static_cast<char>(bytes[j + 1]);
        if (text.size() >= 4) {
            texts.push_back(text);
            i = j;
        } else {
            ++i;
        }
    }
    return texts;
}

// The kind of a run of letters, digits and Base64 signs: "hex", "Base64", or none for a word.
const char* RunKind(std::string_view run)
{
    // Hex comes first, since its digits are Base64 signs too. A plain word also consists of Base64
    // signs, hence the length asked for that kind; hex has no such limit here, and callers apply
    // their own.
    if (std::ranges::all_of(run, IsHexDigit))
        return "hex";
    if (run.size() > kLongRun && std::ranges::all_of(run, IsBase64))
        return "Base64";
    return nullptr;
}

// One line of text with its long runs cut and its UCS-2 hex read.
std::string ShowLine(const std::string& line)
{
    std::string shown;
    std::size_t at = 0;
    while (at < line.size()) {
        if (!IsBase64(line[at])) {
            shown += line[at++];
            continue;
        }
        // Tried before the plain run, which would stop at the first comma and miss that the bytes
        // form one sequence.
        if (const std::size_t end = CommaHexEnd(line, at); end > at) {
            const std::string_view run(line.data() + at, end - at);
            // Bytes are counted by their commas, plus one when the last byte has none: "03,01" has
            // one comma and two bytes, "03,01," has two of each.
            shown += run.size() > kLongRun ? std::string(run.substr(0, kShownStart)) + "... (" +
                                                 Thousands(static_cast<std::size_t>(std::ranges::count(run, ',') + (run.ends_with(',') ? 0 : 1))) +
                                                 " bytes of hex)"
                                           : std::string(run);
            for (const std::string& text : Ucs2Texts(run))
                shown += " (\"" + text + "\")";
            at = end;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && IsBase64(line[end]))
            ++end;
        const std::string_view run(line.data() + at, end - at);
        const char* kind = RunKind(run);
        if (kind && run.size() > kLongRun)
            shown += std::string(run.substr(0, kShownStart)) + "... (" + Thousands(run.size()) + " characters of " + kind + ")";
        else
            shown += run;
        if (const auto text = Ucs2Text(run))
            shown += " (\"" + *text + "\")";
        at = end;
    }
    return shown;
}

bool IsWholeRun(const std::string& line)
{
    // Hex counts from kShownStart characters on, Base64 only above kLongRun; a shorter last line
    // of a block is thus left out and shown by itself.
    return line.size() >= kShownStart && std::ranges::all_of(line, IsBase64) && RunKind(line);
}

// Lines of text under `indent`: a block of lines that are each nothing but a run of hex or
// Base64 is shown as one.
void AddLines(std::string& out, const std::vector<std::string>& lines, const std::string& indent)
{
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        std::size_t characters = 0;
        while (end < lines.size() && IsWholeRun(lines[end]))
            characters += lines[end++].size();
        // Two lines of 64 hex digits become the first 32 digits and "128 characters of hex on 2
        // lines"; a single such line goes to ShowLine, which also reads its UCS-2 text.
        if (end - i >= 2) {
            out += indent + lines[i].substr(0, kShownStart) + "... (" + Thousands(characters) + " characters of " +
                   RunKind(lines[i]) + " on " + Thousands(end - i) + " lines)\n";
            i = end;
            continue;
        }
        out += indent + ShowLine(lines[i]) + "\n";
        ++i;
    }
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first, last - first + 1));
}

struct XmlToken {
    enum Kind { Text, Start, End, Empty, CData, Other } kind;
    std::string_view text;  // the whole markup, or the text; a CDATA section's content only
};

// The end of a tag that starts at `at` (quotes respected), or npos.
std::size_t TagEnd(std::string_view xml, std::size_t at)
{
    // A '>' inside an attribute value does not end the tag. A quote that is never closed gives
    // npos, and Tokens then refuses the document.
    char quote = 0;
    for (std::size_t i = at; i < xml.size(); ++i) {
        if (quote) {
            quote = xml[i] == quote ? 0 : quote;
        } else if (xml[i] == '"' || xml[i] == '\'') {
            quote = xml[i];
        } else if (xml[i] == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The document's tokens; none when it does not read as XML.
std::optional<std::vector<XmlToken>> Tokens(std::string_view xml)
{
    std::vector<XmlToken> tokens;
    std::size_t at = 0;
    // Moves `at` and adds a token only on a full match; an unclosed section changes nothing and
    // falls through to the ordinary tag scan.
    const auto markup = [&](std::string_view open, std::string_view close, XmlToken::Kind kind, bool content) {
        if (xml.substr(at, open.size()) != open)
            return false;
        const std::size_t end = xml.find(close, at + open.size());
        if (end == std::string_view::npos)
            return false;
        tokens.push_back({kind, content ? xml.substr(at + open.size(), end - at - open.size()) : xml.substr(at, end + close.size() - at)});
        at = end + close.size();
        return true;
    };
    while (at < xml.size()) {
        if (xml[at] != '<') {
            const std::size_t end = std::min(xml.find('<', at), xml.size());
            tokens.push_back({XmlToken::Text, xml.substr(at, end - at)});
            at = end;
            continue;
        }
        // These go ahead of TagEnd because their content may hold a '>' or a lone apostrophe,
        // which the tag scan would take for an end or an open quote.
        if (markup("<![CDATA[", "]]>", XmlToken::CData, true) || markup("<?", "?>", XmlToken::Other, false) ||
            markup("<!--", "-->", XmlToken::Other, false))
            continue;
        const std::size_t end = TagEnd(xml, at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view tag = xml.substr(at, end + 1 - at);
        const XmlToken::Kind kind = tag.starts_with("</")  ? XmlToken::End
                                    : tag.starts_with("<!") ? XmlToken::Other
                                    : tag.ends_with("/>")   ? XmlToken::Empty
                                                            : XmlToken::Start;
        tokens.push_back({kind, tag});
        at = end + 1;
    }
    return tokens;
}

// The document indented by its elements; none when it is no well-nested XML.
std::optional<std::string> IndentedXml(std::string_view xml, const std::string& indent)
{
    // Nesting is followed by a depth count, two spaces a level. A refusal discards what was built,
    // and ShowContent then falls back to plain lines.
    const auto tokens = Tokens(xml);
    if (!tokens)
        return std::nullopt;
    std::string out;
    std::size_t depth = 0;
    const auto pad = [&] { return indent + std::string(2 * depth, ' '); };
    const std::vector<XmlToken>& t = *tokens;
    for (std::size_t i = 0; i < t.size(); ++i) {
        switch (t[i].kind) {
        case XmlToken::Text:
            if (!IsBlank(t[i].text))
                AddLines(out, SplitLines(Trimmed(t[i].text)), pad());
            break;
        case XmlToken::CData:
            out += pad() + "<![CDATA[\n";
            // Unlike element text, a section's content is not trimmed, so its own indentation
            // survives.
            AddLines(out, SplitLines(t[i].text), pad() + "  ");
            out += pad() + "]]>\n";
            break;
        case XmlToken::Start:
            // An element of text alone, or empty, on one line.
            if (i + 2 < t.size() && t[i + 1].kind == XmlToken::Text && t[i + 2].kind == XmlToken::End &&
                t[i + 1].text.find('\n') == std::string_view::npos) {
                out += pad() + ShowLine(std::string(t[i].text) + std::string(t[i + 1].text) + std::string(t[i + 2].text)) + "\n";
                // With the loop's own step this passes all three tokens; depth is unchanged, as
                // the element is already closed.
                i += 2;
            } else if (i + 1 < t.size() && t[i + 1].kind == XmlToken::End) {
                out += pad() + std::string(t[i].text) + std::string(t[i + 1].text) + "\n";
                i += 1;
            } else {
                out += pad() + ShowLine(std::string(t[i].text)) + "\n";
                ++depth;
            }
            break;
        case XmlToken::End:
            // More ends than starts; without this test the unsigned depth would wrap around.
            if (depth == 0)
                return std::nullopt;
            // Lowered before the padding, so that the end tag lines up with its start tag.
            --depth;
            out += pad() + std::string(t[i].text) + "\n";
            break;
        case XmlToken::Empty:
        case XmlToken::Other: out += pad() + ShowLine(std::string(t[i].text)) + "\n"; break;
        }
    }
    if (depth != 0)
        return std::nullopt;
    return out;
}

}  // namespace

std::string Printable(std::string text)
{
    // Tabs and newlines become '?' as well, so the result stays on one line; bytes from 0x80 up
    // are kept, so the characters of UTF-8 text are not broken.
    std::ranges::replace_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return text;
}

std::string ShowContent(const std::string& bytes, const std::string& indent)
{
    if (!IsText(bytes)) {
        std::string hex;
        // At most 32 bytes are shown: of 40, the first 32 and then an ellipsis; exactly 32 have
        // none.
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 32); ++i)
            hex += platform::format(" %02X", static_cast<unsigned char>(bytes[i]));
        return indent + "(binary:" + hex + (bytes.size() > 32 ? " ...)" : ")") + "\n";
    }
    // Only the test trims; IndentedXml gets all the bytes and drops leading blanks itself, as a
    // blank text token.
    if (Trimmed(bytes).starts_with('<'))
        if (auto xml = IndentedXml(bytes, indent))
            return *xml;
    std::string out;
    AddLines(out, SplitLines(bytes), indent);
    return out;
}

}  // namespace host::tool
