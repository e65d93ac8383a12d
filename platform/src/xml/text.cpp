// Text between the DOM's UTF-16 interface and libxml2's UTF-8, and the XML declaration.
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "dom.h"

namespace platform::xml {

std::u16string to_u16(std::string_view utf8) { return platform::to_wide(utf8, CP_UTF8); }
std::string to_utf8(std::u16string_view text) { return platform::to_narrow(text, CP_UTF8); }

HRESULT return_text(std::u16string_view text, BSTR* out)
{
    if (!out) return E_INVALIDARG;
    *out = platform::alloc_bstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT return_string_variant(std::string_view utf8, VARIANT* out)
{
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    BSTR text = nullptr;
    if (HRESULT hr = return_text(utf8, &text); FAILED(hr)) return hr;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
}

HRESULT variant_text(const VARIANT& value, std::string& utf8)
{
    // The kinds of value callers set as text; numbers are written as VariantChangeType writes them.
    std::optional<std::int64_t> number;
    switch (value.vt) {
    case VT_BSTR: utf8 = to_utf8(value.bstrVal); return S_OK;
    case VT_EMPTY: utf8.clear(); return S_OK;
    case VT_I1: number = value.cVal; break;
    case VT_I2: number = value.iVal; break;
    case VT_I4: number = value.lVal; break;
    case VT_INT: number = value.intVal; break;
    case VT_I8: number = value.llVal; break;
    case VT_UI1: number = value.bVal; break;
    case VT_UI2: number = value.uiVal; break;
    case VT_UI4: number = value.ulVal; break;
    case VT_UINT: number = value.uintVal; break;
    case VT_UI8:
        utf8 = std::to_string(value.ullVal);
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
    utf8 = std::to_string(*number);
    return S_OK;
}

HRESULT variant_bool(const VARIANT& value, bool& flag)
{
    switch (value.vt) {
    case VT_BOOL: flag = value.boolVal != VARIANT_FALSE; return S_OK;
    case VT_I2: flag = value.iVal != 0; return S_OK;
    case VT_I4: flag = value.lVal != 0; return S_OK;
    case VT_INT: flag = value.intVal != 0; return S_OK;
    case VT_UI4: flag = value.ulVal != 0; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

namespace {

// Whether the eight bytes at `at` are all printable ASCII (0x20 to 0x7F): no high bit set, and
// no byte below 0x20 (the subtraction borrows into a byte's high bit only where one is).
bool printable_ascii8(const char* at)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return ((word | ((word - 0x20 * kOnes) & ~word)) & 0x80 * kOnes) == 0;
}

}  // namespace

bool is_xml_text(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        if (i + 8 <= utf8.size() && printable_ascii8(utf8.data() + i)) {  // the common case, eight at a time
            i += 8;
            continue;
        }
        auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x20 && byte < 0x80) {  // the common case, without decoding
            ++i;
            continue;
        }
        int length = static_cast<int>(utf8.size() - i);
        int c = xmlGetUTF8Char(reinterpret_cast<const unsigned char*>(utf8.data() + i), &length);
        if (c < 0 || length <= 0) return false;
        bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                       (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool is_xml_name(const std::string& utf8)
{
    return !utf8.empty() && utf8.find('\0') == std::string::npos && xmlValidateName(xml_chars(utf8), 0) == 0;
}

namespace {

// One pseudo-attribute of the declaration: blanks, name, '=', a quoted value.
bool read_pseudo_attribute(std::string_view& rest, std::string_view& name, std::string_view& value)
{
    std::size_t start = 0;
    while (start < rest.size() && is_blank(rest[start]))
        ++start;
    if (start == 0 || start == rest.size()) return false;
    std::size_t equals = rest.find('=', start);
    if (equals == std::string_view::npos) return false;
    std::size_t nameEnd = equals;
    while (nameEnd > start && is_blank(rest[nameEnd - 1]))
        --nameEnd;
    name = rest.substr(start, nameEnd - start);
    std::size_t quote = equals + 1;
    while (quote < rest.size() && is_blank(rest[quote]))
        ++quote;
    if (quote == rest.size() || (rest[quote] != '"' && rest[quote] != '\'')) return false;
    std::size_t close = rest.find(rest[quote], quote + 1);
    if (close == std::string_view::npos) return false;
    value = rest.substr(quote + 1, close - quote - 1);
    rest.remove_prefix(close + 1);
    return true;
}

bool is_version(std::string_view v)
{
    if (v.size() < 3 || v.substr(0, 2) != "1.") return false;
    return v.find_first_not_of("0123456789", 2) == std::string_view::npos;
}

bool is_encoding_name(std::string_view e)
{
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (e.empty() || !alpha(e[0])) return false;
    for (char c : e)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

std::optional<Declaration> parse_declaration(std::string_view data)
{
    // The data may start without a blank; the grammar's leading blank belongs to the target.
    std::string padded = " ";
    padded += data;
    std::string_view rest = padded;
    while (!rest.empty() && is_blank(rest.back()))
        rest.remove_suffix(1);

    Declaration d;
    std::string_view name, value;
    if (!read_pseudo_attribute(rest, name, value) || name != "version" || !is_version(value)) return std::nullopt;
    d.version = value;
    if (rest.empty()) return d;
    if (!read_pseudo_attribute(rest, name, value)) return std::nullopt;
    if (name == "encoding") {
        if (!is_encoding_name(value)) return std::nullopt;
        d.encoding = value;
        if (rest.empty()) return d;
        if (!read_pseudo_attribute(rest, name, value)) return std::nullopt;
    }
    if (name != "standalone" || (value != "yes" && value != "no") || !rest.empty()) return std::nullopt;
    d.standalone = value;
    return d;
}

std::string declaration_data(const Declaration& declaration, bool withEncoding)
{
    std::string data = "version=\"" + declaration.version + "\"";
    if (withEncoding && !declaration.encoding.empty()) data += " encoding=\"" + declaration.encoding + "\"";
    if (!declaration.standalone.empty()) data += " standalone=\"" + declaration.standalone + "\"";
    return data;
}

}  // namespace platform::xml
