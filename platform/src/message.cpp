/*
 * Builds message texts as FormatMessage does. format_message fetches a definition from the
 * caller's string, a module's message table or the built-in system texts, and expand then replaces
 * its escapes and numbered inserts. All of this works in UTF-16; the A form converts its source
 * string before and the result after. store finally puts the text into the caller's buffer or a
 * newly allocated one. A failing step sets the last error and answers nullopt, which the exported
 * calls return as 0.
 */
#include "platform/message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "module_internal.h"
#include "platform/codepage.h"
#include "platform/lasterror.h"
#include "platform/registry.h"

namespace {

// The platform's own texts, for FORMAT_MESSAGE_FROM_SYSTEM: Win32 errors by number and the
// common HRESULTs. An HRESULT of the Win32 facility has the text of its Win32 error.
const std::unordered_map<DWORD, std::u16string_view>& system_texts()
{
    // Built at the first use and kept. The views point at string literals, so they stay valid.
    // HRESULTs are cast because the keys are unsigned.
    static const std::unordered_map<DWORD, std::u16string_view> texts = {
        {ERROR_SUCCESS, u"The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, u"Incorrect function."},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
        {ERROR_ACCESS_DENIED, u"Access is denied."},
        {ERROR_INVALID_HANDLE, u"The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory is available to process this command."},
        {ERROR_OUTOFMEMORY, u"Not enough memory is available to complete this operation."},
        {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
        {ERROR_INSUFFICIENT_BUFFER, u"The buffer given is too small for the data."},
        {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
        {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
        {ERROR_BAD_EXE_FORMAT, u"The file is not a valid module."},
        {ERROR_ALREADY_EXISTS, u"The file already exists."},
        {ERROR_MORE_DATA, u"More data is available."},
        {ERROR_MR_MID_NOT_FOUND, u"The message text of this code cannot be found."},
        {ERROR_INVALID_FLAGS, u"Invalid flags."},
        {ERROR_BADKEY, u"The registry key is not valid."},
        {ERROR_CANTREAD, u"The registry key cannot be read."},
        {ERROR_KEY_DELETED, u"The registry key has been deleted."},
        {ERROR_NO_UNICODE_TRANSLATION, u"The character has no mapping in the target code page."},
        {ERROR_TIMEOUT, u"The time-out period expired before the operation completed."},
        {ERROR_RESOURCE_DATA_NOT_FOUND, u"The module has no resources."},
        {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The module has no resources of the type asked for."},
        {ERROR_RESOURCE_NAME_NOT_FOUND, u"The module has no resource of that name."},

        {static_cast<DWORD>(E_UNEXPECTED), u"Unexpected failure"},
        {static_cast<DWORD>(E_NOTIMPL), u"Not implemented"},
        {static_cast<DWORD>(E_NOINTERFACE), u"No such interface supported"},
        {static_cast<DWORD>(E_POINTER), u"Invalid pointer"},
        {static_cast<DWORD>(E_ABORT), u"Operation aborted"},
        {static_cast<DWORD>(E_FAIL), u"Unspecified error"},
        {static_cast<DWORD>(CLASS_E_NOAGGREGATION), u"Class does not support aggregation"},
        {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), u"The class factory cannot supply the requested class"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), u"Class not registered"},
        {static_cast<DWORD>(CO_E_ERRORINDLL), u"The module of the class cannot create it"},
        {static_cast<DWORD>(CONNECT_E_NOCONNECTION), u"No connection of this cookie"},
        {static_cast<DWORD>(CONNECT_E_ADVISELIMIT), u"No more connections can be made"},
        {static_cast<DWORD>(CONNECT_E_CANNOTCONNECT), u"The sink does not support the interface of the connection point"},
        {static_cast<DWORD>(CONNECT_E_OVERRIDDEN), u"The connection point has been overridden"},
        {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), u"Element not found"},
        {static_cast<DWORD>(DISP_E_UNKNOWNINTERFACE), u"Unknown interface"},
        {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), u"Member not found"},
        {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), u"Parameter not found"},
        {static_cast<DWORD>(DISP_E_TYPEMISMATCH), u"Type mismatch"},
        {static_cast<DWORD>(DISP_E_UNKNOWNNAME), u"Unknown name"},
        {static_cast<DWORD>(DISP_E_NONAMEDARGS), u"No named arguments"},
        {static_cast<DWORD>(DISP_E_BADVARTYPE), u"Bad variable type"},
        {static_cast<DWORD>(DISP_E_EXCEPTION), u"Exception occurred"},
        {static_cast<DWORD>(DISP_E_OVERFLOW), u"Out of present range"},
        {static_cast<DWORD>(DISP_E_BADINDEX), u"Invalid index"},
        {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters"},
        {static_cast<DWORD>(DISP_E_PARAMNOTOPTIONAL), u"Parameter not optional"},
        {static_cast<DWORD>(STG_E_INVALIDFUNCTION), u"Unable to perform the requested operation"},
        {static_cast<DWORD>(STG_E_FILENOTFOUND), u"The storage file could not be found"},
        {static_cast<DWORD>(STG_E_PATHNOTFOUND), u"The path could not be found"},
        {static_cast<DWORD>(STG_E_TOOMANYOPENFILES), u"There are too many open files"},
        {static_cast<DWORD>(STG_E_ACCESSDENIED), u"Access denied"},
        {static_cast<DWORD>(STG_E_INVALIDHANDLE), u"Attempted an operation on an invalid object"},
        {static_cast<DWORD>(STG_E_INSUFFICIENTMEMORY), u"There is insufficient memory available to complete the operation"},
        {static_cast<DWORD>(STG_E_INVALIDPOINTER), u"Invalid pointer error"},
        {static_cast<DWORD>(STG_E_NOMOREFILES), u"There are no more entries to return"},
        {static_cast<DWORD>(STG_E_WRITEFAULT), u"A disk error occurred during a write operation"},
        {static_cast<DWORD>(STG_E_READFAULT), u"A disk error occurred during a read operation"},
        {static_cast<DWORD>(STG_E_SHAREVIOLATION), u"A share violation has occurred"},
        {static_cast<DWORD>(STG_E_LOCKVIOLATION), u"A lock violation has occurred"},
        {static_cast<DWORD>(STG_E_FILEALREADYEXISTS), u"The element already exists"},
        {static_cast<DWORD>(STG_E_INVALIDPARAMETER), u"Invalid parameter error"},
        {static_cast<DWORD>(STG_E_MEDIUMFULL), u"There is insufficient disk space to complete the operation"},
        {static_cast<DWORD>(STG_E_INVALIDHEADER), u"The compound file was not created by a storage function"},
        {static_cast<DWORD>(STG_E_INVALIDNAME), u"The name is not valid"},
        {static_cast<DWORD>(STG_E_UNKNOWN), u"An unexpected error occurred"},
        {static_cast<DWORD>(STG_E_UNIMPLEMENTEDFUNCTION), u"That function is not implemented"},
        {static_cast<DWORD>(STG_E_INVALIDFLAG), u"Invalid flag error"},
        {static_cast<DWORD>(STG_E_REVERTED), u"The object has been invalidated by a revert operation or the storage has been released"},
        {static_cast<DWORD>(STG_E_CANTSAVE), u"The storage cannot be saved"},
        {static_cast<DWORD>(STG_E_OLDFORMAT), u"The compound file was produced with an incompatible version of storage"},
        {static_cast<DWORD>(STG_E_DOCFILECORRUPT), u"The compound file is corrupt"},
    };
    return texts;
}

std::optional<std::u16string> system_text(DWORD id)
{
    const auto& texts = system_texts();
    auto it = texts.find(id);
    // Only a failure HRESULT of the Win32 facility falls back to its code: 0x80070005 has no entry
    // of its own and takes the text of error 5, "Access is denied." Code 0 is left out, or
    // 0x80070000 would be reported as a success.
    if (it == texts.end() && HRESULT_FACILITY(static_cast<HRESULT>(id)) == FACILITY_WIN32 && (id & 0x80000000u) &&
        HRESULT_CODE(static_cast<HRESULT>(id)) != 0)
        it = texts.find(HRESULT_CODE(static_cast<HRESULT>(id)));
    if (it == texts.end())
        return std::nullopt;
    // System texts end in a line break, which the table leaves out; module texts are returned as
    // they stand.
    return std::u16string(it->second) + u"\r\n";
}

// Reports its failure through `error` and not as the last error, since the caller may still find
// the text among the system's.
std::optional<std::u16string> module_text(LPCVOID source, DWORD id, DWORD& error)
{
    const KxModuleResources* resources = platform::detail::module_resources(static_cast<HMODULE>(const_cast<void*>(source)));
    if (!resources) {
        error = GetLastError();
        return std::nullopt;
    }
    // The first entry with the id and a text wins; entries without text are passed over.
    for (std::uint32_t i = 0; i < resources->messageCount; ++i)
        if (resources->messages[i].id == id && resources->messages[i].text)
            return std::u16string(resources->messages[i].text);
    error = ERROR_MR_MID_NOT_FOUND;
    return std::nullopt;
}

// The definition of the message: the caller's string, the module's table, the system's.
std::optional<std::u16string> definition(DWORD flags, LPCVOID source, DWORD id)
{
    // The caller's string comes before the other sources, and the id plays no part. It has to be
    // null-terminated, as no length is given.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        return std::u16string(static_cast<const char16_t*>(source));
    }
    // Without any source flag there is nowhere to look.
    if (!(flags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    DWORD error = ERROR_MR_MID_NOT_FOUND;
    if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
        if (auto text = module_text(source, id, error))
            return text;
        // A bad module handle ends the search at once, even when the system texts are allowed too.
        // Other failures of the module go on to them.
        if (error == ERROR_INVALID_HANDLE) {
            SetLastError(error);
            return std::nullopt;
        }
    }
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        if (auto text = system_text(id))
            return text;
        // With the system searched last, the caller learns that the message was not found and not
        // why the module had none.
        error = ERROR_MR_MID_NOT_FOUND;
    }
    SetLastError(error);
    return std::nullopt;
}

// One insert under its "!fmt!" conversion; an insert of the other kind keeps the flags,
// width and precision and takes the conversion of its own kind.
std::optional<std::u16string> format_insert(const platform::MessageInsert& insert, std::u16string_view fmt)
{
    // A "*" would take its width or precision from a further argument, but exactly one is passed
    // on below.
    if (fmt.empty() || fmt.find(u'*') != std::u16string_view::npos)
        return std::nullopt;
    std::u16string spec = u"%" + std::u16string(fmt);
    // The conversion is taken to be the last character. A number under "5s" is formatted with
    // "%5u", so 42 gets three blanks in front; a text under "04d" is formatted with "%04s".
    char16_t conversion = spec.back();
    bool textConversion = conversion == u's' || conversion == u'S';
    if (insert.is_number() && textConversion)
        spec.back() = u'u';
    else if (!insert.is_number() && !textConversion)
        spec.back() = u's';
    const platform::FormatArg args[] = {insert.arg()};
    return platform::vformat(spec, args);
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// What the escape "%c" of a letter or sign c stands for.
std::u16string_view escape(const char16_t& c)
{
    // The default case returns a view of `c` itself. That is why it is taken by reference, and why
    // the caller must pass a character that outlives the result, as expand does with an element of
    // its text.
    switch (c) {
    case u'n': return u"\r\n";
    case u'r': return u"\r";
    case u't': return u"\t";
    default: return std::u16string_view(&c, 1);  // "%%", "% ", "%." and "%!" alike
    }
}

// An insert "%N" or "%N!fmt!" that starts at text[at].
struct InsertReference {
    // Counted from 1, as written in the text.
    std::size_t number;
    std::u16string_view fmt;
    std::size_t length;  // of the reference in the text
};

// Needs a "%" at `at` and a digit behind it, which expand has checked. For "%12!5s!" at 0 the
// digits end at 3 and the closing sign is at 6, which gives number 12, fmt "5s" and length 7.
std::optional<InsertReference> read_insert(std::u16string_view text, std::size_t at)
{
    std::size_t end = at + 2;  // "%" and the first digit
    std::size_t number = static_cast<std::size_t>(text[at + 1] - u'0');
    // Two digits at most: "%123" is insert 12 followed by a plain "3".
    if (end < text.size() && is_digit(text[end]))
        number = number * 10 + static_cast<std::size_t>(text[end++] - u'0');
    // An insert without a format is a string; format_insert turns that into "u" for a number.
    std::u16string_view fmt = u"s";
    if (end < text.size() && text[end] == u'!') {
        std::size_t close = text.find(u'!', end + 1);
        // An opened format that is never closed makes the whole message fail.
        if (close == std::u16string_view::npos)
            return std::nullopt;
        fmt = text.substr(end + 1, close - end - 1);
        end = close + 1;
    }
    return InsertReference{number, fmt, end - at};
}

std::optional<std::u16string> expand(std::u16string_view text, DWORD flags, platform::MessageInserts inserts)
{
    const bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    // The full mask asks for one line, with the line breaks of the definition turned into blanks.
    const bool oneLine = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // A line break of the definition; in one-line output it is a blank.
            bool crlf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            // CR LF counts as one break and gives one blank, not two. Otherwise breaks are kept as
            // written, a lone CR or LF included.
            out += oneLine ? std::u16string_view(u" ") : crlf ? std::u16string_view(u"\r\n") : text.substr(i, 1);
            i += crlf ? 1 : 0;
            continue;
        }
        // A "%" that ends the text has nothing to escape and is kept as it is.
        if (c != u'%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // Tested before the digits are read, so an insert number is at least 1 and can be lowered
        // to an index below.
        if (text[i + 1] == u'0')
            return out;  // the end, without the line end that follows
        if (!is_digit(text[i + 1])) {
            // Escapes are replaced even when inserts are ignored, and "%n" stays a line break in
            // one-line output, as only breaks written in the definition are blanked.
            out += escape(text[++i]);
            continue;
        }
        auto reference = read_insert(text, i);
        std::optional<std::u16string> formatted;
        // The reference is copied unchanged, so the text can be expanded later with its inserts.
        // It still has to be well formed.
        if (reference && ignoreInserts)
            formatted = std::u16string(text.substr(i, reference->length));
        else if (reference && reference->number <= inserts.size())
            formatted = format_insert(inserts[reference->number - 1], reference->fmt);
        // Reached for an unclosed format, a number beyond the inserts given, or a format that
        // format_insert refuses.
        if (!formatted) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        out += *formatted;
        // One less than the length, because the loop adds the last step.
        i += reference->length - 1;
    }
    return out;
}

template <class Char>
DWORD store(const std::basic_string<Char>& text, DWORD flags, Char* buffer, DWORD size)
{
    // In this mode `buffer` is really the address of a pointer, which receives the new block, and
    // the caller frees it with LocalFree.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!buffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // `size` is a minimum here, in characters: a text of 5 with size 3 gets 6, with size 100
        // it gets 100. The zeroed block supplies the terminator.
        std::size_t count = std::max<std::size_t>(text.size() + 1, size);
        auto* allocated = static_cast<Char*>(LocalAlloc(LMEM_ZEROINIT, count * sizeof(Char)));
        *reinterpret_cast<Char**>(buffer) = allocated;
        if (!allocated) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::copy(text.begin(), text.end(), allocated);
        return static_cast<DWORD>(text.size());
    }
    // The terminator needs room too: a text of 5 does not fit a size of 5. Nothing is written in
    // that case.
    if (!buffer || text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    // The length leaves out the terminator. An empty text therefore gives 0, the same as a
    // failure.
    return static_cast<DWORD>(text.size());
}

template <class Char>
void clear_allocated(DWORD flags, Char* buffer)
{
    // Done before anything can fail, so that after a failure the caller finds null, which
    // LocalFree accepts, and not a stray pointer.
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && buffer)
        *reinterpret_cast<Char**>(buffer) = nullptr;
}

}  // namespace

namespace platform {

std::optional<std::u16string> format_message(DWORD flags, LPCVOID source, DWORD messageId, MessageInserts inserts)
{
    DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // Only no width or the full mask is supported; wrapping at a given column is refused.
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    auto text = definition(flags, source, messageId);
    if (!text)
        return std::nullopt;
    return expand(*text, flags, inserts);
}

}  // namespace platform

// The language argument is ignored, here and in the A form.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, platform::MessageInserts inserts)
{
    clear_allocated(flags, buffer);
    auto text = platform::format_message(flags, source, messageId, inserts);
    return text ? store(*text, flags, buffer, size) : 0;
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPSTR buffer, DWORD size, platform::MessageInserts inserts)
{
    clear_allocated(flags, buffer);
    // Declared out here because `source` points into it until format_message has returned.
    std::u16string wideSource;
    // A null source is left as it is, for definition to refuse.
    if ((flags & FORMAT_MESSAGE_FROM_STRING) && source) {
        wideSource = platform::to_wide(static_cast<const char*>(source));
        source = wideSource.c_str();
    }
    auto text = platform::format_message(flags, source, messageId, inserts);
    // Converted before it is stored, so the size and the returned length count narrow characters,
    // which can be more than the UTF-16 units.
    return text ? store(platform::to_narrow(*text), flags, buffer, size) : 0;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // A request for 0 bytes still gets a block, so null means that memory ran out. Of the flags
    // only LMEM_ZEROINIT has an effect.
    std::size_t n = std::max<SIZE_T>(bytes, 1);
    return (flags & LMEM_ZEROINIT) ? std::calloc(n, 1) : std::malloc(n);
}

// Null is accepted, as by free, and the result is null as a sign of success.
HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
