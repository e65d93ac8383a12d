#include "wap/wapset.h"

#include <algorithm>
#include <cwctype>

using wap::Identifier;
using wap::Identifiers;

namespace {

std::u16string Upper(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t& c : upper)
        c = static_cast<char16_t>(std::towupper(c));
    return upper;
}

std::u16string_view View(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Empty, or 1 to 65535 in at most five decimal digits.
bool IsPortNumber(std::u16string_view text)
{
    if (text.empty())
        return true;
    if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    unsigned number = 0;
    for (char16_t c : text)
        number = number * 10 + (c - u'0');
    return number >= 1 && number <= 65535;
}

}  // namespace

CWapset::CWapset() : m_values(Identifiers().size())
{
    Reset();
}

void CWapset::Reset()
{
    const auto identifiers = Identifiers();
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        m_values[i].SetConstant(identifiers[i].defaultNumber, identifiers[i].defaultText);
    m_groups = 0;
    m_truncated = false;
    m_applicationValue = false;
    m_applicationIdentifiers.clear();
}

const CWapset::Value* CWapset::Find(const char* name) const
{
    const Identifier* identifier = name ? wap::FindIdentifier(name) : nullptr;
    return identifier ? &m_values[wap::IndexOf(*identifier)] : nullptr;
}

bool CWapset::SetValue(const char* name, const char16_t* text)
{
    const Identifier* identifier = name ? wap::FindIdentifier(name) : nullptr;
    if (!identifier)
        return false;
    Value& value = m_values[wap::IndexOf(*identifier)];
    const std::u16string_view given = View(text);
    try {
        if (identifier->enumerated) {
            const std::u16string upper = Upper(given);
            const auto rows = identifier->Rows();
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const wap::IdentifierRow& r) { return Upper(r.text) == upper; });
            if (row == rows.end())
                return false;
            value.SetConstant(row->value, row->text);
            m_truncated = false;
        } else if (identifier->IsPort()) {
            m_truncated = false;
            if (!IsPortNumber(given))
                return false;
            value.SetOwned(given);
        } else {
            m_truncated = given.size() > identifier->maxLength;
            value.SetOwned(given.substr(0, identifier->maxLength));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    Stored(*identifier);
    return true;
}

bool CWapset::SetEnumValue(const char* name, BYTE number)
{
    const Identifier* identifier = name ? wap::FindIdentifier(name) : nullptr;
    if (!identifier || !identifier->enumerated)
        return false;
    const auto rows = identifier->Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const wap::IdentifierRow& r) { return r.value == number; });
    if (row == rows.end())
        return false;
    m_values[wap::IndexOf(*identifier)].SetConstant(row->value, row->text);
    SetGroup(identifier->group);
    return true;
}

// After a stored value: the group is marked and the application identifiers brought up to date.
void CWapset::Stored(const Identifier& identifier)
{
    SetGroup(identifier.group);
    const auto index = static_cast<WORD>(identifier.firstRow);
    const auto listed = std::find(m_applicationIdentifiers.begin(), m_applicationIdentifiers.end(), index);
    const bool holds = identifier.IsApplication() && !m_values[wap::IndexOf(identifier)].Text().empty();
    if (holds && listed == m_applicationIdentifiers.end())
        m_applicationIdentifiers.push_back(index);
    else if (!holds && listed != m_applicationIdentifiers.end())
        m_applicationIdentifiers.erase(listed);
    m_applicationValue = !m_applicationIdentifiers.empty();
}

bool CWapset::GetValue(const char* identifier, std::u16string& text) const
{
    const Value* value = Find(identifier);
    if (!value)
        return false;
    text = value->Text();
    return true;
}

std::optional<std::u16string> CWapset::GetValueText(const char* identifier) const
{
    const Value* value = Find(identifier);
    return value ? std::optional<std::u16string>(value->Text()) : std::nullopt;
}

bool CWapset::GetEnumValue(const char* identifier, BYTE& number) const
{
    const Value* value = Find(identifier);
    if (!value)
        return false;
    number = value->number;
    return true;
}

bool CWapset::GetIntValue(const char* identifier, WORD& number) const
{
    const Value* value = Find(identifier);
    if (!value)
        return false;
    unsigned result = 0;
    for (char16_t c : value->Text()) {
        const auto narrow = static_cast<char>(c);
        if (narrow < '0' || narrow > '9')
            break;
        result = (result * 10 + static_cast<unsigned>(narrow - '0')) & 0xFFFF;
    }
    number = static_cast<WORD>(result);
    return true;
}

bool CWapset::SetGroup(unsigned group)
{
    if (group > 16)
        return false;
    if (group > 0)
        m_groups = static_cast<WORD>(m_groups | (1u << (group - 1)));
    return true;
}

bool CWapset::HasGroup(unsigned group) const
{
    return group >= 1 && group <= 16 && (m_groups & (1u << (group - 1))) != 0;
}

bool CWapset::IsApplicationValue(const char* name, const char16_t* text)
{
    const Identifier* identifier = name ? wap::FindIdentifier(name) : nullptr;
    return identifier && identifier->IsApplication() && !View(text).empty();
}
