#include "vorn/inifile.h"

#include <algorithm>

namespace {

constexpr char kWhiteSpace[] = " \t\r\n\v\f";

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

bool CIniFile::Open(const char* path)
{
    if (!path)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    if (m_input)
        std::fclose(m_input);
    m_input = file;
    m_line.clear();
    return true;
}

void CIniFile::Close()
{
    if (m_input) {
        std::fclose(m_input);
        m_input = nullptr;
    }
}

bool CIniFile::ReadLine()
{
    if (!m_input || std::feof(m_input))
        return false;
    char buffer[kLineBufferSize] = {};
    m_line.clear();
    if (!std::fgets(buffer, sizeof buffer, m_input))
        return false;
    std::string line(buffer);
    line = line.substr(0, line.find_first_of("\r\n"));
    m_line = std::move(line);
    return true;
}

CIniFile::LineKind CIniFile::ClassifyLine() const
{
    if (!m_line.empty() && m_line[0] == '[')
        return kSection;
    if (!m_line.empty() && m_line[0] == ';')
        return kComment;
    if (m_line.find('=') != std::string::npos)
        return kKeyValue;
    return kOther;
}

std::string CIniFile::GetSectionName() const
{
    // Without its first and last byte; a lone '[' has the empty name.
    return m_line.size() < 2 ? std::string() : m_line.substr(1, m_line.size() - 2);
}

std::pair<std::string, std::string> CIniFile::SplitKeyValue() const
{
    const std::size_t equals = m_line.find('=');
    if (equals == std::string::npos)
        return {};
    std::string key = m_line.substr(0, equals);
    std::string value = m_line.substr(equals + 1);
    if (m_trim)
        return {Trimmed(key), Trimmed(value)};
    return {std::move(key), std::move(value)};
}

void CIniFile::FindOrAddKey(IniKeyValueList& list, std::string key, std::string value)
{
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& pair) { return pair.first == key; });
    if (found != list.end())
        found->second = std::move(value);
    else
        list.emplace_back(std::move(key), std::move(value));
}

IniKeyValueList::const_iterator CIniFile::FindKey(const IniKeyValueList& list, const std::string& key)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& pair) { return pair.first == key; });
}

IniKeyValueList CIniFile::ReadSection(const std::string& name)
{
    IniKeyValueList pairs;
    const auto atHeader = [&] { return ClassifyLine() == kSection && GetSectionName() == name; };
    while (!atHeader())
        if (!ReadLine())
            return pairs;
    while (ReadLine()) {
        switch (ClassifyLine()) {
        case kSection:
            return pairs;  // stays in the buffer for the next search
        case kKeyValue: {
            auto [key, value] = SplitKeyValue();
            FindOrAddKey(pairs, std::move(key), std::move(value));
            break;
        }
        case kComment:
            break;
        case kOther:
            if (!(m_allowBlankLines && m_line.empty()))
                return pairs;
            break;
        }
    }
    return pairs;
}
