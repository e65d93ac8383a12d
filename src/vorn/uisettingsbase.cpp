#include "vorn/uisettingsbase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/hresult.h"
#include "trav/travstatus.h"

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// '[' first, ']' last or second-last, and the id's first occurrence between '#' and ']'.
bool IsLabelOf(const std::string& line, const std::string& id)
{
    const std::size_t n = line.size();
    if (n < 2 || line[0] != '[' || (line[n - 1] != ']' && line[n - 2] != ']'))
        return false;
    const std::size_t found = line.find(id);
    if (found == std::string::npos || found == 0 || line[found - 1] != '#')
        return false;
    return found + id.size() < n && line[found + id.size()] == ']';
}

}  // namespace

void CVornUiSettingsBase::FormatSettingLabel(char* out, const char* id, const char* name)
{
    if (!out || !id || !name)
        return;
    std::sprintf(out, "%c%s %c%s%c", '[', name, '#', id, ']');
}

LONG CVornUiSettingsBase::Open(const char* path, std::ios::openmode mode)
{
    m_nLine = 1;
    if (!path)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", "Open", E_POINTER);
    if (m_File.is_open())
        return Refuse(VornStatus::WrongFileState,
                      "%s,file is already open;VORN=0x%lx", "Open", VornStatus::WrongFileState);
    m_File.clear();
    m_File.open(path, mode);
    if (m_File.is_open())
        return 0;
    m_File.clear();
    return Refuse(VornStatus::FileError, "%s;VORN=0x%x", "Open, file opening error", VornStatus::FileError);
}

LONG CVornUiSettingsBase::ReadLine(char* out, DWORD size, DWORD* length)
{
    if (!out)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", "ReadLine", E_POINTER);
    if (!m_File.is_open())
        return Refuse(VornStatus::WrongFileState,
                      "%s,file not open;VORN=0x%lx", "ReadLine", VornStatus::WrongFileState);
    const std::size_t n = std::max<std::size_t>(size, kLineSize);
    m_line.assign(n + 2, '\0');
    m_File.getline(m_line.data(), static_cast<std::streamsize>(n + 1));
    const std::size_t read = std::strlen(m_line.c_str());
    const std::streamsize taken = m_File.gcount();
    if (read == n && m_File.fail() && !m_File.eof())
        m_File.clear();  // the line goes on: the next read takes the rest
    if (m_File.fail() && taken == 0) {
        if (length)
            *length = 0;
        return Refuse(VornStatus::FileError, "%s;VORN=0x%x", "ReadLine,getline failed", VornStatus::FileError);
    }
    if (static_cast<std::size_t>(taken) > read)
        ++m_nLine;
    const std::size_t kept = std::min<std::size_t>(read, size ? size - 1 : 0);
    std::memcpy(out, m_line.data(), kept);
    out[kept] = 0;
    if (length)
        *length = static_cast<DWORD>(kept);
    return 0;
}

LONG CVornUiSettingsBase::FindUniqueID(const char* id)
{
    if (!id)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", "FindUniqueID", E_POINTER);
    const std::streampos start = m_File.tellg();
    const DWORD startLine = m_nLine;
    const std::string wanted = Upper(id);
    std::string line(kLineSize, '\0');
    DWORD length = 0;
    while (ReadLine(line.data(), kLineSize, &length) == 0)
        if (IsLabelOf(Upper(std::string(line.c_str(), length)), wanted))
            return 0;
    m_File.clear();
    m_File.seekg(start);
    m_nLine = startLine;
    return Refuse(VornStatus::LabelNotFound,
                  "%s;VORN=0x%x", "FindUniqueID, given setting ID not found from file", VornStatus::LabelNotFound);
}

LONG CVornUiSettingsBase::Close()
{
    if (m_File.is_open())
        m_File.close();
    m_File.clear();
    m_nLine = 1;
    return 0;
}

CSettingLabel::CSettingLabel(const char* name, const char* id) : m_name(name ? name : ""), m_id(id ? id : "") {}

int CSettingLabel::Format(char* out, DWORD size) const
{
    if (!out || !m_hasTexts || size < m_name.size() + m_id.size() + 5)
        return 0;
    CVornUiSettingsBase::FormatSettingLabel(out, m_id.c_str(), m_name.c_str());
    return 1;
}

void CSettingLabel::Free()
{
    m_name.clear();
    m_id.clear();
    m_hasTexts = false;
}
