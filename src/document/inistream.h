// An item stream whose payload is INI-style text: "[Section]" lines, each followed by its
// "key = value" entries (a key alone when the value is empty). Open reads the payload into a
// list of lines, which the item reads and edits by section and key; Commit and Close write
// the list back into the payload, and so into the envelope.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document/stream.h"

class CINIStream : public CStreamEx {
public:
    CINIStream() = default;
    ~CINIStream() override;

    HRESULT Open(const CStringW& name, IStorage* storage) override;
    // Writes the lines back into the payload when they changed, then the stream's own Commit.
    HRESULT Commit() override;
    bool Close() override;

    // A section is given with or without its brackets. Sections and keys compare byte for byte;
    // a key matches a line that starts with it followed by a blank, "=" or the line's end.

    // The value's length; 0 (and `value` untouched) for a null `value`, a missing section or key.
    int GetValue(const CStringA& section, const CStringA& key, CStringA* value);
    // The value as a decimal integer; the default when it is missing or empty.
    int GetIntValue(const CStringA& section, const CStringA& key, int defaultValue);
    // Replaces the key's entry, or adds it at the end of its section, or adds the section with
    // the entry at the end of the text. Always S_OK.
    HRESULT SetValue(const CStringA& section, const CStringA& key, const CStringA& value);
    HRESULT SetIntValue(const CStringA& section, const CStringA& key, int value);

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Writes the lines into the payload when they changed; the first failure is answered.
    HRESULT WritePayload();
    static std::string SectionLine(const CStringA& section);
    std::size_t FindSection(const std::string& sectionLine) const;
    // The line of the key after the section's line, or (with found false) where the section ends.
    std::size_t FindKey(std::size_t sectionIndex, const std::string& key, bool& found) const;

    bool m_dirty = false;
    std::vector<std::string> m_lines;
};
