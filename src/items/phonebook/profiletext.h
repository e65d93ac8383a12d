// An INI text as the platform's private-profile functions read and write it: "[Section]"
// lines, each followed by its "Key=Value" lines; sections and keys compare without regard
// to letter case, blanks around keys and values do not count, ';' starts a comment line.
// A value is read cut to 258 characters (the 259-character buffer of the readers). Writing a
// key replaces its line, or adds it at the end of its section, or adds the section at the
// end of the text; every other line stays as it was.
//
// The file that holds such a text is read only from a regular file and written into a fresh
// file beside it that replaces it when complete, never through a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CProfileText {
public:
    static constexpr std::size_t kValueCharacters = 258;

    CProfileText() = default;
    explicit CProfileText(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole text, each line ended as the text it came from ended its first line ("\r\n"
    // for a new text).
    std::string Text() const;

private:
    // The index of the section's line, or none.
    std::optional<std::size_t> FindSection(std::string_view section) const;
    // The index of the key's line in the section from `sectionLine`, or none.
    std::optional<std::size_t> FindKey(std::size_t sectionLine, std::string_view key) const;
    // The index after the last line of the section from `sectionLine` that is not blank.
    std::size_t SectionEnd(std::size_t sectionLine) const;

    std::vector<std::string> m_lines;
    std::string m_lineEnd = "\r\n";
};

// What a profile file holds: its text when it is absent (empty) or a regular file of at most
// `limit` bytes; none when it cannot be used (a link, a folder, too large, unreadable).
std::optional<std::string> ReadProfileFile(const std::string& path, std::size_t limit);
// Replaces the file with `text` through a fresh file beside it; false when that fails or the
// target is no regular file.
bool WriteProfileFile(const std::string& path, std::string_view text);
