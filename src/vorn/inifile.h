// A forward-only reader of INI-style text files, section by section. Lines are read with a
// cap of 287 bytes (a longer physical line arrives as several); sections are found only
// forward from the current line.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The pairs of one section: each key once, in the order the keys first appear; a key given
// again keeps its place and takes the later value.
using IniKeyValueList = std::vector<std::pair<std::string, std::string>>;

class CIniFile {
public:
    static constexpr std::size_t kLineBufferSize = 288;

    CIniFile() = default;
    ~CIniFile() { Close(); }
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Opens the file for reading ("rb"); false when it cannot be opened.
    bool Open(const char* path);
    void SetAllowBlankLines(int allow) { m_allowBlankLines = allow; }
    void SetTrim(int trim) { m_trim = trim; }

    // The pairs of the named section (exact name); empty when it is not found ahead.
    IniKeyValueList ReadSection(const std::string& name);
    static IniKeyValueList::const_iterator FindKey(const IniKeyValueList& list, const std::string& key);

    void Close();

private:
    enum LineKind { kOther = -1, kSection = 0, kKeyValue = 1, kComment = 2 };

    bool ReadLine();
    LineKind ClassifyLine() const;
    std::string GetSectionName() const;
    std::pair<std::string, std::string> SplitKeyValue() const;
    static void FindOrAddKey(IniKeyValueList& list, std::string key, std::string value);

    std::string m_line;
    int m_allowBlankLines = 0;
    int m_trim = 0;
    std::FILE* m_input = nullptr;
};
