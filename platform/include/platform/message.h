// Message texts: FormatMessage over the message tables of modules, a caller's string, or
// the platform's own texts of the common HRESULTs and Win32 errors.
//
// Inserts are a typed list, not a C variable-argument list: each platform::MessageInsert
// is a text (narrow in the ANSI code page, or wide) or a number of at most 32 bits. The
// text decides the form of each insert with "%N!fmt!" (a printf conversion without the
// "%": "s", "d", "u", "x", "08lX" ...; "s" when none is given); an insert of the other kind
// than its conversion asks for is written in its own kind (a number in decimal, a text as
// it is), so that no insert is ever read as what it is not. FORMAT_MESSAGE_ARGUMENT_ARRAY
// is accepted and changes nothing, since the list always is one.
//
// The escapes of a message text: %1 to %99 the inserts; %0 ends the text without the line
// end that follows; %n a line break "\r\n"; %r a carriage return; %t a tab; "%%", "% ",
// "%." and "%!" the character itself. Message-table texts end in "\r\n".
//
// Failures (result 0) set the last error: ERROR_MR_MID_NOT_FOUND (no text of that code),
// ERROR_RESOURCE_TYPE_NOT_FOUND (the module has no message table and the system is not
// searched), ERROR_INVALID_PARAMETER (an insert referenced that the list lacks, a "!fmt!"
// without its closing "!" or with a "*" width, an output line width other than 0 and
// FORMAT_MESSAGE_MAX_WIDTH_MASK), ERROR_INSUFFICIENT_BUFFER (the text and its zero do not
// fit), ERROR_INVALID_HANDLE (a module handle that is not one).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cstringt.h"
#include "platform/format.h"
#include "platform/hresult.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) { return (sub << 10) | primary; }

namespace platform {

class MessageInsert {
public:
    MessageInsert(const char* text) : arg_(text) {}
    MessageInsert(const char16_t* text) : arg_(text) {}
    MessageInsert(std::string_view text) : arg_(text) {}
    MessageInsert(std::u16string_view text) : arg_(text) {}
    MessageInsert(const std::string& text) : arg_(text) {}
    MessageInsert(const std::u16string& text) : arg_(text) {}
    template <class Char>
    MessageInsert(const CStringT<Char>& text) : arg_(text.view()) {}
    // An insert refers to its text: a temporary string would be gone before it is used.
    MessageInsert(std::string&&) = delete;
    MessageInsert(std::u16string&&) = delete;
    template <class Char>
    MessageInsert(CStringT<Char>&&) = delete;

    // Numbers of at most 32 bits (BYTE, WORD, DWORD, LONG, HRESULT, int ...); characters
    // and bool are not numbers here.
    template <class T>
        requires(std::is_integral_v<T> && sizeof(T) <= 4 && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                 !std::is_same_v<T, wchar_t>)
    MessageInsert(T number) : arg_(static_cast<DWORD>(number))
    {
    }

    bool is_number() const { return arg_.kind == FormatArg::Kind::Unsigned; }
    const FormatArg& arg() const { return arg_; }

private:
    FormatArg arg_;  // Narrow, Wide, or Unsigned holding the 32-bit value
};

using MessageInserts = std::span<const MessageInsert>;

// The text FormatMessageW would give, without the buffer handling: flags FROM_STRING
// (source: the format, a const char16_t*), FROM_HMODULE (source: the module, null for the
// program), FROM_SYSTEM, IGNORE_INSERTS and the line width. Sets the last error on failure.
std::optional<std::u16string> format_message(DWORD flags, LPCVOID source, DWORD messageId, MessageInserts inserts = {});

}  // namespace platform

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is the address of a pointer (as LPWSTR),
// which receives a buffer of at least `size` characters that the caller frees with
// LocalFree; otherwise `buffer` holds `size` characters. The language is ignored: there is
// one. Returns the characters stored without the zero.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     platform::MessageInserts inserts = {});
// The same in the ANSI code page: a FROM_STRING source is narrow text, and so is the result.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     platform::MessageInserts inserts = {});
inline DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                           platform::MessageInserts inserts = {})
{
    return FormatMessageW(flags, source, messageId, languageId, buffer, size, inserts);
}
inline DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                           platform::MessageInserts inserts = {})
{
    return FormatMessageA(flags, source, messageId, languageId, buffer, size, inserts);
}

// Local memory, as FormatMessage allocates it. LocalFree returns null on success.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
