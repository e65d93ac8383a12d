/*
 * Translates UCS-2 strings to and from escaped ASCII, each in one pass straight into the caller's
 * buffer. Both directions stop at the first problem with a WebEscape code; the terminator is
 * written only on kDone, so only then is the output a complete string.
 */
#include "document/webescape.h"

#include <cstdio>

namespace {

// Folds lower case to upper first, so 'b' gives 11; -1 for anything else, the terminator included.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Escaping '&' and '#' lets plain text such as "&#0041" come back as itself and not as 'A'.
bool NeedsEscape(char16_t c) { return c > 126 || c < 32 || c == '"' || c == '\\' || c == '#' || c == '&'; }

}  // namespace

int WebEscapeToUnicode(const char* text, char16_t* destination, WORD capacity)
{
    if (!text || !destination)
        return WebEscape::kNullArgument;
    if (capacity == 0)
        return WebEscape::kFull;
    WORD count = 0;
    WORD at = 0;
    while (text[at] != 0) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (!Printable(c))
            return WebEscape::kNotPrintable;
        char16_t character = c;
        if (c == '&' && text[at + 1] == '#') {
            // The end of the text is looked for before any digit is judged, so "&#G" is kCutShort,
            // not kBadDigit, and nothing past the terminator is read.
            for (int i = 2; i < 6; ++i) {
                if (text[at + i] == 0)
                    return WebEscape::kCutShort;
            }
            character = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = HexDigit(text[at + i]);
                if (digit < 0)
                    return WebEscape::kBadDigit;
                // For "&#0041" the value runs 0, 0, 4, 0x41.
                character = static_cast<char16_t>(character * 16 + digit);
            }
            at = static_cast<WORD>(at + 6);
        } else {
            at = static_cast<WORD>(at + 1);
        }
        destination[count++] = character;
        if (count >= capacity)
            return WebEscape::kFull;
    }
    destination[count] = 0;
    return WebEscape::kDone;
}

int UnicodeToWebEscape(const char16_t* text, char* destination, WORD capacity)
{
    if (!text || !destination)
        return WebEscape::kNullArgument;
    if (capacity == 0)
        return WebEscape::kFull;
    WORD count = 0;
    for (WORD at = 0; text[at] != 0; ++at) {
        const char16_t c = text[at];
        if (NeedsEscape(c)) {
            // Six characters and the terminator must fit: at count 0 a capacity of 7 is enough, 6
            // is not.
            if (count + 6 >= capacity)
                return WebEscape::kFull;
            char escape[8];
            std::snprintf(escape, sizeof escape, "&#%04X", static_cast<unsigned>(c));
            for (int i = 0; i < 6; ++i)
                destination[count++] = escape[i];
        } else {
            destination[count++] = static_cast<char>(c);
            if (count >= capacity)
                return WebEscape::kFull;
        }
    }
    destination[count] = 0;
    return WebEscape::kDone;
}
