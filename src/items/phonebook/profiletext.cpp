/*
 * Parses INI text into a list of lines, answers lookups and edits on that list, and moves the text
 * between memory and disk. Lookups go through the same two steps, finding the section's line and
 * then the key's line below it, and work on indexes into the list, so nothing is cached that an
 * edit could make stale. Lines are parsed again at each lookup, which is how comments and unknown
 * lines survive a rewrite. The two file functions know nothing of the format; a caller reads,
 * builds a CProfileText, sets keys and writes back Text().
 */
#include "items/phonebook/profiletext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only, whatever the locale; bytes above 0x7F must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The name of a section line "[name]"; none for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trimmed(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // Text after the first ']' is ignored: "[ A ] x" names the section "A".
    return Trimmed(line.substr(1, close - 1));
}

// The key and value of a line "key=value"; none for a comment or a line without "=".
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line)
{
    line = Trimmed(line);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    // Only the first '=' separates, so "a=b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
}

std::string Line(std::string_view key, std::string_view value)
{
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

}  // namespace

CProfileText::CProfileText(std::string_view text)
{
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd != std::string_view::npos)
        m_lineEnd = firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        // The last line may lack its '\n'; end is then npos, and end + 1 would wrap to 0 and never
        // shorten the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

std::optional<std::size_t> CProfileText::FindSection(std::string_view section) const
{
    // Of sections with the same name the first wins, for reading and writing alike.
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (const auto name = SectionName(m_lines[i]); name && SameIgnoringCase(*name, section))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> CProfileText::FindKey(std::size_t sectionLine, std::string_view key) const
{
    for (std::size_t i = sectionLine + 1; i < m_lines.size() && !SectionName(m_lines[i]); ++i)
        if (const auto pair = KeyValue(m_lines[i]); pair && SameIgnoringCase(pair->first, key))
            return i;
    return std::nullopt;
}

std::size_t CProfileText::SectionEnd(std::size_t sectionLine) const
{
    std::size_t end = sectionLine + 1;
    for (std::size_t i = sectionLine + 1; i < m_lines.size() && !SectionName(m_lines[i]); ++i)
        if (!Trimmed(m_lines[i]).empty())
            end = i + 1;
    return end;
}

std::optional<std::string> CProfileText::Get(std::string_view section, std::string_view key) const
{
    const auto sectionLine = FindSection(section);
    const auto keyLine = sectionLine ? FindKey(*sectionLine, key) : std::nullopt;
    if (!keyLine)
        return std::nullopt;
    // FindKey returns only lines that KeyValue could split, so the result is dereferenced without
    // a test.
    const std::string_view value = KeyValue(m_lines[*keyLine])->second;
    return std::string(value.substr(0, std::min(value.size(), kValueCharacters)));
}

void CProfileText::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const auto sectionLine = FindSection(section);
    if (!sectionLine) {
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(Line(key, value));
        return;
    }
    if (const auto keyLine = FindKey(*sectionLine, key)) {
        m_lines[*keyLine] = Line(key, value);
        return;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*sectionLine)), Line(key, value));
}

std::string CProfileText::Text() const
{
    std::string text;
    for (const std::string& line : m_lines)
        text += line + m_lineEnd;
    return text;
}

std::optional<std::string> ReadProfileFile(const std::string& path, std::size_t limit)
{
    struct stat status {};
    // An absent file gives empty text, not none: LoadPhonebookCapabilities writes the file only
    // when it got a text, so this is how a first file comes to be created.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > limit)
        return std::nullopt;
    // The path may have changed since lstat; O_NOFOLLOW makes the open fail if it is now a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is tested again because the file can grow after its size was taken.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

bool WriteProfileFile(const std::string& path, std::string_view text)
{
    struct stat old {};
    const bool existed = ::lstat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return false;
    std::string written = path + ".XXXXXX";
    // mkostemp puts the real name into `written`, which rename and unlink use below.
    const int fd = ::mkostemp(written.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The fresh file starts with owner-only access, so a replaced file's permission bits are
    // carried over.
    bool ok = !existed || ::fchmod(fd, old.st_mode & 07777) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A short write continues from `done`; an interrupted one is retried with nothing added.
        ok = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // The call stands left of && here and below, so the descriptor is closed even after a failed
    // write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The target must still be a regular file (or absent) when the new one takes its place.
    struct stat now {};
    if (ok && ::lstat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        ok = false;
    if (!ok || std::rename(written.c_str(), path.c_str()) != 0) {
        ::unlink(written.c_str());
        return false;
    }
    return true;
}
