// printf-style formatting over a typed argument list, for narrow and wide text.
// The conversions of the C library are understood (%s %S %c %d %i %u %x %X %o %p %f %e %g %%,
// flags "-+ #0", width, precision, '*' taken from the list); length modifiers (h, l, ll, I64,
// z) are read and ignored, since every argument carries its own type. A string of either
// width fits %s and %S and is converted to the width of the result. A missing argument
// formats as nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

struct FormatArg {
    enum class Kind { Signed, Unsigned, Double, Narrow, Wide, Pointer } kind;
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const void* p;
    };
    std::size_t length = 0;  // for strings

    template <class T>
    FormatArg(T v) requires(std::is_integral_v<T> && std::is_signed_v<T>) : kind(Kind::Signed), i(v) {}
    template <class T>
    FormatArg(T v) requires(std::is_integral_v<T> && std::is_unsigned_v<T>) : kind(Kind::Unsigned), u(v) {}
    template <class T>
    FormatArg(T v) requires std::is_enum_v<T> : kind(Kind::Signed), i(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(const char* s) : kind(Kind::Narrow), p(s), length(s ? std::char_traits<char>::length(s) : 0) {}
    FormatArg(const char16_t* s) : kind(Kind::Wide), p(s), length(s ? std::char_traits<char16_t>::length(s) : 0) {}
    FormatArg(std::string_view s) : kind(Kind::Narrow), p(s.data()), length(s.size()) {}
    FormatArg(std::u16string_view s) : kind(Kind::Wide), p(s.data()), length(s.size()) {}
    FormatArg(const std::string& s) : FormatArg(std::string_view(s)) {}
    FormatArg(const std::u16string& s) : FormatArg(std::u16string_view(s)) {}
    FormatArg(const void* v) : kind(Kind::Pointer), p(v) {}
};

std::string vformat(std::string_view format, std::span<const FormatArg> args);
std::u16string vformat(std::u16string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return vformat(fmt, std::span<const FormatArg>(list, sizeof...(Args)));
}
template <class... Args>
std::u16string format(std::u16string_view fmt, const Args&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return vformat(fmt, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace platform
