/*
 * Formats printf-style text from an array of typed arguments, for narrow and wide results with the
 * same code. format_all parses the format and turns each conversion into a Spec, and format_one
 * renders it with the next argument. Numbers go through snprintf with a rebuilt specification;
 * strings and characters are cut and padded here. Because arguments carry their kind, one that
 * does not match its conversion is converted instead of misread.
 */
#include "platform/format.h"

#include <cstdio>

#include "platform/codepage.h"

namespace platform {
namespace {

struct Spec {
    std::string flags;
    // -1 means not given, which differs from an explicit 0: a precision of 0 cuts a string to
    // nothing.
    int width = -1;
    int precision = -1;
    bool wide64 = false;  // ll, I64, j: the value is formatted in 64 bits
    char conversion = 0;
};

// The string argument in the width of the result.
template <class Char>
std::basic_string<Char> string_arg(const FormatArg& arg)
{
    // A null pointer becomes an empty literal, so it must come with a length of 0. Text of the
    // other width is converted through the code page helpers.
    if (arg.kind == FormatArg::Kind::Narrow) {
        std::string_view text(static_cast<const char*>(arg.p) ? static_cast<const char*>(arg.p) : "", arg.length);
        if constexpr (std::is_same_v<Char, char>) return std::string(text);
        else return to_wide(text);
    }
    if (arg.kind == FormatArg::Kind::Wide) {
        std::u16string_view text(static_cast<const char16_t*>(arg.p) ? static_cast<const char16_t*>(arg.p) : u"", arg.length);
        if constexpr (std::is_same_v<Char, char16_t>) return std::u16string(text);
        else return to_narrow(text);
    }
    // The argument is no string at all, such as a number given to "%s".
    if constexpr (std::is_same_v<Char, char>) return "(null)";
    else return u"(null)";
}

std::int64_t as_signed(const FormatArg& a, bool wide64)
{
    std::int64_t v = a.kind == FormatArg::Kind::Signed ? a.i : a.kind == FormatArg::Kind::Double ? static_cast<std::int64_t>(a.d)
                                                                                                : static_cast<std::int64_t>(a.u);
    // Without a 64-bit modifier only the low 32 bits count, sign included: an unsigned 0xFFFFFFFF
    // prints as -1 under "%d".
    return wide64 ? v : static_cast<std::int32_t>(v);
}

std::uint64_t as_unsigned(const FormatArg& a, bool wide64)
{
    std::uint64_t v = a.kind == FormatArg::Kind::Signed ? static_cast<std::uint64_t>(a.i)
                      : a.kind == FormatArg::Kind::Double ? static_cast<std::uint64_t>(a.d)
                                                          : a.u;
    // The same cut without a sign: -1 prints as 4294967295 under "%u", and as the full 64-bit
    // value under "%llu".
    return wide64 ? v : static_cast<std::uint32_t>(v);
}

// Rebuilds the specification for snprintf: flag "-", width 8, precision 3, length "ll" and
// conversion "d" give "%-8.3lld".
std::string printf_spec(const Spec& s, const char* length)
{
    std::string spec(1, '%');
    spec.append(s.flags);
    if (s.width >= 0) spec.append(std::to_string(s.width));
    if (s.precision >= 0) spec.append(1, '.').append(std::to_string(s.precision));
    spec.append(length).append(1, s.conversion);
    return spec;
}

template <class... T>
std::string c_format(const std::string& spec, T... value)
{
    // The first pass only measures, the second writes. The size passed then is one larger for the
    // terminator, which lands on the string's own.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, spec.c_str(), value...);
    return out;
}

template <class Char>
std::basic_string<Char> pad(std::basic_string<Char> text, const Spec& s)
{
    // Pads with blanks even under the "0" flag, which applies to numbers only. A longer text is
    // never cut here.
    if (s.width > 0 && text.size() < static_cast<std::size_t>(s.width)) {
        std::basic_string<Char> fill(static_cast<std::size_t>(s.width) - text.size(), Char(' '));
        text = s.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

template <class Char>
std::basic_string<Char> format_one(const Spec& s, const FormatArg& arg)
{
    auto widen = [](const std::string& t) { return std::basic_string<Char>(t.begin(), t.end()); };
    switch (s.conversion) {
    case 's':
    case 'S': {
        auto text = string_arg<Char>(arg);
        // The precision counts characters of the result, after any code page conversion, and cuts
        // before the padding is measured.
        if (s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision)) text.resize(static_cast<std::size_t>(s.precision));
        return pad(std::move(text), s);
    }
    case 'c':
    case 'C':
        return pad(std::basic_string<Char>(1, static_cast<Char>(as_unsigned(arg, false))), s);
    case 'd':
    case 'i':
        // The length is "ll" whatever the format said, since as_signed has already narrowed the
        // value and widened it again.
        return widen(c_format(printf_spec(s, "ll"), static_cast<long long>(as_signed(arg, s.wide64))));
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return widen(c_format(printf_spec(s, "ll"), static_cast<unsigned long long>(as_unsigned(arg, s.wide64))));
    case 'p':
        // A pointer takes 16 upper-case hex digits without a prefix; flags, width and precision
        // are ignored.
        return widen(c_format("%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg.p))));
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        double v = arg.kind == FormatArg::Kind::Double ? arg.d
                   : arg.kind == FormatArg::Kind::Signed ? static_cast<double>(arg.i)
                                                          : static_cast<double>(arg.u);
        return widen(c_format(printf_spec(s, ""), v));
    }
    default:
        return {};
    }
}

template <class Char>
std::basic_string<Char> format_all(std::basic_string_view<Char> fmt, std::span<const FormatArg> args)
{
    std::basic_string<Char> out;
    // Shared by "*" and the conversions, so arguments are used up in reading order: "%*d" with 5
    // and 42 gives 42 in a field of five.
    std::size_t next = 0;
    auto take_int = [&](int& into) {
        // With no argument left the value stays as it was: width not given, precision 0.
        if (next < args.size()) into = static_cast<int>(as_signed(args[next++], false));
    };
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        // A lone "%" at the end prints nothing.
        if (++i >= fmt.size()) break;
        if (fmt[i] == '%') {
            out += Char('%');
            continue;
        }
        Spec s;
        for (; i < fmt.size() && std::string_view("-+ #0").find(static_cast<char>(fmt[i])) != std::string_view::npos; ++i)
            s.flags += static_cast<char>(fmt[i]);
        if (i < fmt.size() && fmt[i] == '*') {
            take_int(s.width);
            ++i;
        } else {
            // The first digit replaces the -1, the following ones shift in: "12" goes -1, 1, 12.
            for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) s.width = (s.width < 0 ? 0 : s.width * 10) + (fmt[i] - '0');
        }
        if (i < fmt.size() && fmt[i] == '.') {
            // A "." without digits means a precision of 0.
            s.precision = 0;
            if (++i < fmt.size() && fmt[i] == '*') {
                take_int(s.precision);
                ++i;
            } else {
                for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) s.precision = s.precision * 10 + (fmt[i] - '0');
            }
        }
        // Length modifiers: only the 64-bit ones change anything.
        for (; i < fmt.size(); ++i) {
            Char c = fmt[i];
            if (c == 'h' || c == 'l' || c == 'z' || c == 't' || c == 'L' || c == 'w') {
                if (c == 'l' && i + 1 < fmt.size() && fmt[i + 1] == 'l') {
                    s.wide64 = true;
                    ++i;
                }
            } else if (c == 'j') {
                s.wide64 = true;
            } else if (c == 'I') {
                if (i + 2 < fmt.size() && fmt[i + 1] == '6' && fmt[i + 2] == '4') {
                    s.wide64 = true;
                    // Stops on the last character of "I64", because the loop's own step moves past
                    // it to the conversion.
                    i += 2;
                } else if (i + 2 < fmt.size() && fmt[i + 1] == '3' && fmt[i + 2] == '2') {
                    i += 2;
                }
            } else {
                break;
            }
        }
        if (i >= fmt.size()) break;
        s.conversion = static_cast<char>(fmt[i]);
        // A conversion without an argument prints nothing. An unknown conversion prints nothing
        // either but still uses up its argument.
        if (next < args.size()) out += format_one<Char>(s, args[next++]);
    }
    return out;
}

}  // namespace

std::string vformat(std::string_view format, std::span<const FormatArg> args) { return format_all(format, args); }
std::u16string vformat(std::u16string_view format, std::span<const FormatArg> args) { return format_all(format, args); }

}  // namespace platform
