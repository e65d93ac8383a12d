// GUID, IID and CLSID: parsing, formatting, comparison, and the link from an
// interface type to its identifier (uuid_of<I>(), which stands in for __uuidof).
#pragma once

#include <array>
#include <compare>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b)
    {
        if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
        return std::strong_ordering::equal;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace platform {

namespace detail {
constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
template <class Char>
constexpr std::optional<GUID> parse_guid(std::basic_string_view<Char> text)
{
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    constexpr int dashes[] = {8, 13, 18, 23};
    for (int d : dashes)
        if (text[d] != '-')
            return std::nullopt;
    std::array<BYTE, 16> bytes{};
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        char c = text[i] < 128 ? static_cast<char>(text[i]) : '?';
        int v = hex_digit(c);
        if (v < 0)
            return std::nullopt;
        bytes[n / 2] = static_cast<BYTE>(bytes[n / 2] << 4 | v);
        ++n;
    }
    GUID g{};
    g.Data1 = DWORD{bytes[0]} << 24 | DWORD{bytes[1]} << 16 | DWORD{bytes[2]} << 8 | bytes[3];
    g.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}
}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional).
constexpr std::optional<GUID> parse_guid(std::string_view text) { return detail::parse_guid(text); }
constexpr std::optional<GUID> parse_guid(std::u16string_view text) { return detail::parse_guid(text); }

// A GUID from a literal known to be well formed; a malformed literal fails to compile.
consteval GUID make_guid(std::string_view text)
{
    auto g = detail::parse_guid(text);
    if (!g)
        throw "malformed GUID literal";
    return *g;
}

// "{7A451F58-1992-481A-97D1-301D5CF5F3CD}", upper case with braces, as the registry writes it.
std::string to_string(const GUID& g);
std::u16string to_u16string(const GUID& g);

// The identifier of an interface type; declared with KX_INTERFACE_ID next to the interface.
template <class I>
struct interface_id;  // no definition: an interface without an identifier fails to compile

template <class I>
constexpr const IID& uuid_of()
{
    return interface_id<I>::value;
}

}  // namespace platform

// Declares Interface's identifier and the constant IID_Interface.
#define KX_INTERFACE_ID(Interface, text)                                   \
    inline constexpr IID IID_##Interface = ::platform::make_guid(text);     \
    template <>                                                            \
    struct platform::interface_id<Interface> {                             \
        static constexpr const IID& value = IID_##Interface;               \
    }

#define KX_DEFINE_GUID(name, text) inline constexpr GUID name = ::platform::make_guid(text)

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::size_t h = g.Data1;
        h = h * 31 + g.Data2;
        h = h * 31 + g.Data3;
        for (BYTE b : g.Data4)
            h = h * 31 + b;
        return h;
    }
};
