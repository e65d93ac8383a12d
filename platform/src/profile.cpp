/*
 * Reads and edits INI text for GetPrivateProfileStringA and WritePrivateProfileStringA. Both turn
 * the file name into a native path with resolve, load the text with read_text and split it into
 * lines with IniText. A read then finds the section and the key and copies the answer into the
 * caller's buffer, cut to fit. A write changes the list of lines through Set, joins them again
 * with Text and hands the result to replace_file, which swaps the whole file in by a rename. No
 * text is kept between calls, and failures go to the last error.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "platform/lasterror.h"
#include "platform/paths.h"

namespace {

constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
// No INI text comes near this; a larger file is no profile.
constexpr std::size_t kMaxText = std::size_t{16} << 20;

// Held by a writer from its look at the old file to the rename, so that two threads cannot start
// from the same text and the second drop the first one's entry. Readers do not take it: the rename
// leaves them either the whole old file or the whole new one.
std::mutex g_writes;

// An errno that is not listed, such as ENOSPC for a full disk, becomes ERROR_WRITE_FAULT.
DWORD win32_error(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_WRITE_FAULT;
    }
}

// The native path of a profile file name; none (with the last error) when a bare name has
// no Windows folder to live in.
std::optional<std::string> resolve(LPCSTR fileName)
{
    // The name must not be null here; both entry points check that first.
    const std::string_view name(fileName);
    // Either slash makes the name a path of its own; a bare name such as "app.ini" is looked up
    // below KX_WINDOWS_DIR.
    if (name.find_first_of("/\\") != std::string_view::npos)
        return platform::native_path_a(name);
    const char* folder = std::getenv("KX_WINDOWS_DIR");
    if (!folder || !*folder || name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return (std::filesystem::path(folder) / platform::native_path_a(name)).string();
}

// The whole text of a regular file; none with the last error set (ERROR_FILE_NOT_FOUND for
// a file that is not there).
std::optional<std::string> read_text(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check below
    // then refuses it. Reads of a regular file are not affected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file is told apart here, because win32_error maps ENOENT to
        // ERROR_PATH_NOT_FOUND.
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : win32_error(errno));
        return std::nullopt;
    }
    std::string text;
    struct stat st {};
    DWORD error = ERROR_SUCCESS;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = ERROR_ACCESS_DENIED;
    char chunk[8192];
    while (error == ERROR_SUCCESS) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error = ERROR_CANTREAD;
            break;
        }
        // Tested before the append, so the text never grows past the limit; a file of exactly
        // kMaxText bytes still passes.
        if (text.size() + static_cast<std::size_t>(n) > kMaxText)
            error = ERROR_FILE_TOO_LARGE;
        else
            text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return std::nullopt;
    }
    return text;
}

// Writes `bytes` into a fresh file beside `path` and renames it over `path`; `mode` is the
// mode the file gets.
bool replace_file(const std::string& path, const std::string& bytes, mode_t mode)
{
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The same folder means the same file system, which rename needs. For "/w/app.ini" the
    // template is "/w/.app.ini.XXXXXX", and mkostemp fills in the six X in place.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(win32_error(errno));
        return false;
    }
    // mkostemp creates the file for its owner alone, and fchmod, unlike open, ignores the umask,
    // so the mode is exact. From here `failure` keeps the first errno and the later steps are
    // skipped once it is set.
    int failure = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (std::size_t done = 0; !failure && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        else
            done += static_cast<std::size_t>(n);
    }
    // The bytes must be on the disk before the rename, or a crash could leave the name pointing at
    // an incomplete file.
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // The descriptor is closed after a failure too, but a close error does not hide an earlier
    // one.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    // The target may have become something else meanwhile: it is never replaced then.
    struct stat now {};
    // lstat does not follow links, so a symbolic link counts as not regular. A target that does
    // not exist passes, which is how a new file comes into being.
    if (!failure && ::lstat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        failure = EACCES;
    if (!failure && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.c_str());
        SetLastError(win32_error(failure));
        return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    // Text of blanks alone has no first character to cut at and gives an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The lines of one INI text, and the line ending it uses.
class IniText {
public:
    explicit IniText(std::string_view text)
    {
        // Bare "\n" is kept only when the text has no "\r\n" at all; mixed, empty and single-line
        // texts without a line end use "\r\n".
        if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos)
            m_eol = "\n";
        while (!text.empty()) {
            // "a\nb" and "a\nb\n" both give two lines: a final line end does not add an empty one.
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            m_lines.emplace_back(line);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }

    // Each line gets the ending, so a last line that had none gains it when the file is written.
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : m_lines)
            text += line + m_eol;
        return text;
    }

    // The name of a section line.
    static std::optional<std::string_view> SectionName(std::string_view line)
    {
        line = trim(line);
        if (!line.starts_with('['))
            return std::nullopt;
        line.remove_prefix(1);
        // "[ main ] x" gives "main". Without a closing bracket find returns npos and the rest of
        // the line is the name.
        return trim(line.substr(0, line.find(']')));
    }

    // The key of an entry line (none for blank, comment and section lines).
    static std::optional<std::string_view> KeyName(std::string_view line)
    {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed.starts_with(';') || trimmed.starts_with('['))
            return std::nullopt;
        // A line without '=' is a key named by its whole text; Value gives an empty value for it.
        return trim(trimmed.substr(0, trimmed.find('=')));
    }

    static std::string_view Value(std::string_view line)
    {
        const auto equals = line.find('=');
        std::string_view value = equals == std::string_view::npos ? std::string_view() : trim(line.substr(equals + 1));
        // One pair of matching quotes is removed, which keeps blanks inside them. The size test
        // leaves a lone quote character as the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }

    // The lines [first, end) of the first section of that name: its own line first.
    struct Range {
        std::size_t first = 0;
        std::size_t end = 0;
    };
    // When a name occurs twice, this finds the first section only, so keys in the second are
    // neither read nor changed, though SectionNames lists both.
    std::optional<Range> FindSection(std::string_view name) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const auto found = SectionName(m_lines[i]);
            if (!found || !same_name(*found, name))
                continue;
            std::size_t end = i + 1;
            while (end < m_lines.size() && !SectionName(m_lines[end]))
                ++end;
            return Range{i, end};
        }
        return std::nullopt;
    }

    // The search starts after the section's own line; of two equal keys the first one counts.
    std::optional<std::size_t> FindKey(const Range& section, std::string_view key) const
    {
        for (std::size_t i = section.first + 1; i < section.end; ++i)
            if (const auto found = KeyName(m_lines[i]); found && same_name(*found, key))
                return i;
        return std::nullopt;
    }

    const std::string& Line(std::size_t index) const { return m_lines[index]; }

    std::vector<std::string> SectionNames() const
    {
        std::vector<std::string> names;
        for (const std::string& line : m_lines)
            if (const auto name = SectionName(line))
                names.emplace_back(*name);
        return names;
    }

    std::vector<std::string> KeyNames(const Range& section) const
    {
        std::vector<std::string> names;
        for (std::size_t i = section.first + 1; i < section.end; ++i)
            if (const auto key = KeyName(m_lines[i]))
                names.emplace_back(*key);
        return names;
    }

    // Answers whether the text changed.
    bool Set(std::string_view section, LPCSTR key, LPCSTR value)
    {
        // A null key deletes the whole section, whatever `value` is; a null value deletes one
        // entry; otherwise the entry is replaced or added. Indexes found here hold only until the
        // first insert or erase.
        const std::optional<Range> range = FindSection(section);
        if (!key) {
            if (!range)
                return false;
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                          m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
            return true;
        }
        std::optional<std::size_t> line;
        if (range)
            line = FindKey(*range, key);
        if (!value) {
            if (!line)
                return false;
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
            return true;
        }
        std::string entry = std::string(key) + "=" + value;
        if (line) {
            // KeyName cannot be none here, since FindKey has just matched this line by it.
            m_lines[*line] = std::string(*KeyName(m_lines[*line])) + "=" + value;  // the key keeps its spelling
        } else if (range) {
            // With "[a]", "x=1", "", "[b]" the section is [0, 3); `at` steps back from 3 to 2, so
            // the new entry lands under "x=1" and the blank line still parts the sections. It
            // stops at first + 1, below the section's own line.
            std::size_t at = range->end;  // after the section's last line that is not blank
            while (at > range->first + 1 && trim(m_lines[at - 1]).empty())
                --at;
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        } else {
            m_lines.push_back("[" + std::string(section) + "]");
            m_lines.push_back(std::move(entry));
        }
        return true;
    }

private:
    std::vector<std::string> m_lines;
    std::string m_eol = "\r\n";
};

// `size` must not be 0, or size - 1 would wrap around. "hello" into 4 bytes stores "hel" and a
// zero and returns 3, the length without the zero.
DWORD copy_text(std::string_view text, LPSTR buffer, DWORD size)
{
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// The names, each ended by a zero, and one more zero; cut to the buffer as the platform does.
DWORD copy_list(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    std::string list;
    for (const std::string& name : names)
        list.append(name).push_back('\0');
    // The extra 1 is the closing zero, which the returned length leaves out.
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    // Cut case: "ab" and "cd" make 6 bytes and need 7. With a size of 6, four bytes "ab", zero,
    // "c" are copied, two zeros follow and the result is 4.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    // The copy helpers write at least one zero, so they need a buffer of one byte or more.
    if (!buffer || size == 0)
        return 0;
    std::optional<std::string> text;
    if (fileName)
        if (const auto path = resolve(fileName))
            text = read_text(*path);
    // A missing or unreadable file counts as empty text: the caller gets the default or an empty
    // list, and the last error set on the way stays.
    const IniText ini(text ? *text : std::string());
    if (!section)
        return copy_list(ini.SectionNames(), buffer, size);
    const auto range = ini.FindSection(section);
    if (!key)
        return copy_list(range ? ini.KeyNames(*range) : std::vector<std::string>{}, buffer, size);
    if (range)
        if (const auto line = ini.FindKey(*range, key))
            return copy_text(IniText::Value(ini.Line(*line)), buffer, size);
    std::string_view fallback = defaultValue ? defaultValue : "";
    // Trailing spaces of the default are dropped. For a default of spaces alone the search gives
    // npos, and npos + 1 wraps to 0, which leaves an empty text.
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return copy_text(fallback, buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto path = resolve(fileName);
    if (!path)
        return FALSE;
    std::lock_guard lock(g_writes);
    struct stat old {};
    // lstat looks at the name itself, so a symbolic link is refused below instead of being
    // replaced by the rename.
    const bool exists = ::lstat(path->c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // An existing file that cannot be read stops the write; going on with empty text would replace
    // its content with the one new entry.
    std::optional<std::string> text = exists ? read_text(*path) : std::string();
    if (!text)
        return FALSE;
    IniText ini(*text);
    if (!ini.Set(section, key, value))
        return TRUE;  // nothing to delete: the file stays as it is
    // The umask can be read only by setting it, so it is set and put back at once.
    const mode_t umask = ::umask(077);  // read without ever widening it
    ::umask(umask);
    // An existing file keeps its permission bits. A new one under umask 022 gets 0666 & ~022 =
    // 0644.
    const mode_t mode = exists ? old.st_mode & 07777 : 0666 & ~umask;
    return replace_file(*path, ini.Text(), mode) ? TRUE : FALSE;
}
