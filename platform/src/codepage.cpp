/*
 * Converts text between 8-bit code pages and UTF-16, offered both as the Win32 calls and as
 * to_wide and to_narrow. Both sets go through decode or encode, which resolve the code page and
 * pick a built-in converter for 1252 or UTF-8 and iconv for the rest. The built-in converters copy
 * runs of ASCII in bulk and handle other characters singly. A converter that cannot go on answers
 * nullopt, which the Win32 calls turn into a last error and a result of 0, and the two helpers
 * into an empty string.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/hresult.h"
#include "platform/lasterror.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Windows-1252, 0x80-0x9F; the five bytes the code page leaves undefined map to the
// C1 controls of the same value, as the original platform does.
constexpr std::array<char16_t, 32> kCp1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// The length of the run of characters below 0x80 that `text` starts with, which every code
// page here keeps as they are: eight bytes a step, then one character at a time.
template <class Char>
std::size_t ascii_run(std::basic_string_view<Char> text)
{
    // One lane per character, with the bits set that a value below 0x80 cannot have. All lanes are
    // alike, so the test does not depend on byte order.
    constexpr std::uint64_t kAboveAscii = sizeof(Char) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    constexpr std::size_t kStep = sizeof(std::uint64_t) / sizeof(Char);
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + kStep <= text.size(); i += kStep) {
        // Copied rather than read through a cast pointer, since the text need not be aligned for a
        // 64-bit read.
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & kAboveAscii)
            break;
    }
    // Finds the exact end inside the step that stopped the loop above, or walks the tail too short
    // for a step. The cast matters where char is signed: 0xE9 would be negative and pass as below
    // 0x80.
    while (i < text.size() && static_cast<std::make_unsigned_t<Char>>(text[i]) < 0x80)
        ++i;
    return i;
}

// Appends the ASCII run at `in[i]` to `out` unchanged, past which `i` moves; answers whether
// there was one.
template <class Out, class Char>
bool append_ascii_run(std::basic_string_view<Char> in, std::size_t& i, Out& out)
{
    const std::size_t run = ascii_run(in.substr(i));
    if (run == 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + run);
    std::copy_n(in.data() + i, run, out.data() + at);
    i += run;
    return true;
}

UINT resolve(UINT codePage)
{
    return (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_OEMCP) ? GetACP() : codePage;
}

// Each byte gives one character, so this cannot fail and needs no strict mode: 0x80 becomes U+20AC
// by the table, 0xE9 stays U+00E9.
std::u16string cp1252_to_wide(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (append_ascii_run(in, i, out))
            continue;
        const auto c = static_cast<unsigned char>(in[i++]);
        out += (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : char16_t{c};
    }
    return out;
}

// Outside 0x80-0x9F the character value is the byte itself; the rest is searched in the table,
// where U+20AC at index 0 gives 0x80. U+0080 is in neither and gives nullopt.
std::optional<char> wide_to_cp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// UTF-8 decoding; a malformed sequence becomes U+FFFD (or fails when strict).
std::optional<std::u16string> utf8_to_wide(std::string_view in, bool strict)
{
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (append_ascii_run(in, i, out))
            continue;
        auto b = static_cast<unsigned char>(in[i]);
        // The high bits of the lead byte tell how many continuation bytes follow; -1 marks a byte
        // that cannot start a sequence, such as a stray 0x80.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // Settled before any continuation byte is read, so a sequence cut off by the end of the
        // input is never read past it.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < in.size();
        // The payload bits of the lead byte, to which the loop adds six per continuation byte: E2
        // 82 AC goes 0x2, 0x82, 0x20AC.
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
        for (int k = 1; ok && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3Fu);
        }
        constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 would give 0, below the minimum 0x80), values past
        // U+10FFFF and encoded surrogates. `ok` comes first because `extra` may be -1, which is no
        // index.
        if (ok && (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            if (strict) return std::nullopt;
            out += kReplacement;
            // Skips one byte only, so a good character after a broken lead survives: E2 41 gives
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D and lower
            // ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string wide_to_utf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A run that stops short of the end leaves `i` on a non-ASCII character, which the same
        // pass then encodes. At the end the loop must stop here, before in[i] is read.
        if (append_ascii_run(in, i, out) && i == in.size())
            break;
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair, D83D DE00 back to U+1F600; the extra step passes its second
            // half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form.
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Six bits go into each trailing byte: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Any other code page goes through iconv, one character at a time where it refuses.
struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as possible; returns false at an unconvertible or incomplete input.
    bool run(const char*& in, std::size_t& inLeft, std::string& out)
    {
        char buffer[256];
        while (inLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            // iconv moves `in` and `inLeft` past what it converted, so after a refusal they stand
            // at the refused input, where the callers resume.
            std::size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &dst, &dstLeft);
            // Kept before the error is looked at, because output made ahead of the refused
            // character counts.
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means that `buffer` is full; the next round goes on with the rest.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }
};

std::string iconv_name(UINT codePage) { return "CP" + std::to_string(codePage); }

std::optional<std::u16string> iconv_to_wide(UINT codePage, std::string_view in, bool strict)
{
    // Naming the byte order keeps iconv from writing a byte order mark and fixes how the bytes are
    // joined below.
    Iconv cv("UTF-16LE", iconv_name(codePage).c_str());
    if (!cv.ok()) return std::nullopt;
    std::string bytes;
    const char* src = in.data();
    std::size_t left = in.size();
    // Each refusal costs one input byte and yields one U+FFFD, after which the conversion resumes.
    while (!cv.run(src, left, bytes)) {
        if (strict) return std::nullopt;
        bytes.append("\xFD\xFF", 2);  // U+FFFD, little-endian
        ++src;
        --left;
    }
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

std::optional<std::string> iconv_to_narrow(UINT codePage, std::u16string_view in, char defaultChar, bool& usedDefault)
{
    Iconv cv(iconv_name(codePage).c_str(), "UTF-16LE");
    if (!cv.ok()) return std::nullopt;
    std::string bytes;
    for (char16_t c : in) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    std::string out;
    const char* src = bytes.data();
    std::size_t left = bytes.size();
    while (!cv.run(src, left, out)) {
        out += defaultChar;
        usedDefault = true;
        // One UTF-16 unit is dropped per default character; the minimum keeps `left` from wrapping
        // below zero.
        std::size_t skip = std::min<std::size_t>(2, left);
        src += skip;
        left -= skip;
    }
    return out;
}

std::optional<std::u16string> decode(UINT codePage, std::string_view in, bool strict)
{
    switch (resolve(codePage)) {
    case 1252: return cp1252_to_wide(in);
    case CP_UTF8: return utf8_to_wide(in, strict);
    default: return iconv_to_wide(resolve(codePage), in, strict);
    }
}

// `usedDefault` is only ever set, so the caller must start it at false. UTF-8 uses neither it nor
// `defaultChar`: a lone surrogate becomes U+FFFD there.
std::optional<std::string> encode(UINT codePage, std::u16string_view in, char defaultChar, bool& usedDefault)
{
    switch (resolve(codePage)) {
    case 1252: {
        std::string out;
        out.reserve(in.size());
        for (std::size_t i = 0; i < in.size();) {
            if (append_ascii_run(in, i, out))
                continue;
            auto b = wide_to_cp1252(in[i++]);
            if (!b) usedDefault = true;
            out += b.value_or(defaultChar);
        }
        return out;
    }
    case CP_UTF8: return wide_to_utf8(in);
    default: return iconv_to_narrow(resolve(codePage), in, defaultChar, usedDefault);
    }
}

template <class Char>
int copy_out(const std::basic_string<Char>& text, Char* out, int capacity)
{
    // A capacity of 0 asks for the length needed; nothing is written and `out` may be null.
    if (capacity == 0) return static_cast<int>(text.size());
    // All or nothing: a text that does not fit leaves `out` untouched. No terminator is added
    // beyond one already in the text.
    if (!out || capacity < 0 || text.size() > static_cast<std::size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::char_traits<Char>::copy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

}  // namespace

UINT GetACP()
{
    // Read once, at the first call; later changes of KX_ACP have no effect. A missing,
    // non-numeric, zero or negative setting gives 1252.
    static const UINT acp = [] {
        const char* setting = std::getenv("KX_ACP");
        long value = setting ? std::strtol(setting, nullptr, 10) : 0;
        return value > 0 ? static_cast<UINT>(value) : 1252u;
    }();
    return acp;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int cbMultiByte, LPWSTR wide, int cchWideChar)
{
    if (!mb || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted too, so it is counted in the result; with an explicit
    // length the output ends where the input does.
    std::size_t length = cbMultiByte == -1 ? std::strlen(mb) + 1 : static_cast<std::size_t>(cbMultiByte);
    auto text = decode(codePage, std::string_view(mb, length), (flags & MB_ERR_INVALID_CHARS) != 0);
    if (!text) {
        // Without the strict flag malformed input is replaced, which leaves a code page that iconv
        // does not know as the cause.
        SetLastError((flags & MB_ERR_INVALID_CHARS) ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copy_out(*text, wide, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int cchWideChar, LPSTR mb, int cbMultiByte, LPCSTR defaultChar,
                        BOOL* usedDefaultChar)
{
    if (!wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t length = cchWideChar == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<std::size_t>(cchWideChar);
    bool used = false;
    auto text = encode(codePage, std::u16string_view(wide, length), defaultChar ? *defaultChar : '?', used);
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Written before the copy, so it is also set when the caller only asks for the length or the
    // buffer is too small.
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    return copy_out(*text, mb, cbMultiByte);
}

namespace platform {

std::u16string to_wide(std::string_view text, UINT codePage)
{
    // Malformed input is replaced, so the empty fallback stands for a code page that iconv cannot
    // open.
    return decode(codePage, text, false).value_or(std::u16string());
}

std::string to_narrow(std::u16string_view text, UINT codePage)
{
    bool used = false;
    return encode(codePage, text, '?', used).value_or(std::string());
}

}  // namespace platform
