#include "document/inistream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr char kSeparator[] = " = ";

bool IsSectionLine(const std::string& line) { return line.starts_with('['); }

// The key followed by a blank, "=" or nothing: a key is not found at the start of a longer key.
bool StartsWithKey(const std::string& line, const std::string& key)
{
    if (!line.starts_with(key))
        return false;
    return line.size() == key.size() || line[key.size()] == ' ' || line[key.size()] == '=';
}

}  // namespace

CINIStream::~CINIStream() { Close(); }

HRESULT CINIStream::Open(const CStringW& name, IStorage* storage)
{
    const HRESULT hr = CStream::Open(name, storage);
    if (FAILED(hr))
        return hr;
    m_lines.clear();
    m_dirty = false;
    // Every line, the piece after the last line feed too (empty when the text ends with one).
    for (bool end = false; !end;) {
        CStringA line;
        if (HRESULT read = ReadLine(line, &end); FAILED(read))
            return read;
        m_lines.push_back(std::move(line.str()));
    }
    return hr;
}

HRESULT CINIStream::WritePayload()
{
    if (!m_dirty)
        return S_OK;
    // A payload that was not written whole is no success: the lines stay to be written again.
    HRESULT hr = Seek(0, STREAM_SEEK_SET);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < m_lines.size(); ++i)
        hr = WriteLine(CStringA(m_lines[i]));
    if (SUCCEEDED(hr))
        hr = CutPayload();
    if (SUCCEEDED(hr))
        m_dirty = false;
    return hr;
}

HRESULT CINIStream::Commit()
{
    if (HRESULT hr = WritePayload(); FAILED(hr))
        return hr;
    return CStream::Commit();
}

bool CINIStream::Close()
{
    // A second Close (the destructor's after the item's) reports nothing: the error that the
    // item reported after its Close keeps its own text.
    if (!IsAttached())
        return false;
    if (FAILED(WritePayload()))
        return false;
    CStream::Commit();  // its result is not looked at: Close reports whether the envelope was saved
    m_lines.clear();
    return CStream::Close();
}

std::string CINIStream::SectionLine(const CStringA& section)
{
    return section.view().starts_with('[') ? section.str() : "[" + section.str() + "]";
}

std::size_t CINIStream::FindSection(const std::string& sectionLine) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (IsSectionLine(m_lines[i]) && m_lines[i] == sectionLine)
            return i;
    return npos;
}

std::size_t CINIStream::FindKey(std::size_t sectionIndex, const std::string& key, bool& found) const
{
    found = false;
    std::size_t i = sectionIndex + 1;
    for (; i < m_lines.size() && !IsSectionLine(m_lines[i]); ++i)
        if (StartsWithKey(m_lines[i], key)) {
            found = true;
            break;
        }
    return i;
}

int CINIStream::GetValue(const CStringA& section, const CStringA& key, CStringA* value)
{
    if (!value)
        return 0;
    const std::size_t sectionIndex = FindSection(SectionLine(section));
    if (sectionIndex == npos)
        return 0;
    bool found = false;
    const std::size_t keyIndex = FindKey(sectionIndex, key.str(), found);
    if (!found)
        return 0;
    const std::string& line = m_lines[keyIndex];
    const std::size_t start = std::min(line.find_first_not_of(" =", key.str().size()), line.size());
    *value = CStringA(line.substr(start));
    return value->GetLength();
}

int CINIStream::GetIntValue(const CStringA& section, const CStringA& key, int defaultValue)
{
    CStringA text;
    if (GetValue(section, key, &text) == 0)
        return defaultValue;
    // As atoi reads it, without its undefined overflow: the nearest integer is taken.
    const long number = std::strtol(text.GetString(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

HRESULT CINIStream::SetValue(const CStringA& section, const CStringA& key, const CStringA& value)
{
    std::string entry = key.str() + (value.IsEmpty() ? "" : kSeparator) + value.str();
    const std::string sectionLine = SectionLine(section);
    const std::size_t sectionIndex = FindSection(sectionLine);
    if (sectionIndex == npos) {
        m_lines.push_back(sectionLine);
        m_lines.push_back(std::move(entry));
    } else {
        bool found = false;
        const std::size_t keyIndex = FindKey(sectionIndex, key.str(), found);
        if (found)
            m_lines[keyIndex] = std::move(entry);
        else
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(keyIndex), std::move(entry));
    }
    m_dirty = true;
    return S_OK;
}

HRESULT CINIStream::SetIntValue(const CStringA& section, const CStringA& key, int value)
{
    return SetValue(section, key, CStringA(std::to_string(value)));
}
