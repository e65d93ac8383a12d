#include "wap/wapdata.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace {

std::u16string Upper(const char16_t* text)
{
    std::u16string upper = text ? text : u"";
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return upper;
}

bool IsName(const char* name, const char* expected)
{
    return name && strcasecmp(name, expected) == 0;
}

}  // namespace

CWapData::CWapData()
{
    Allocate(kInitialSets);
    m_inUse = 0;
}

void CWapData::Allocate(ULONG n)
{
    if (n > m_sets.size()) {
        m_sets.clear();
        for (ULONG i = 0; i < n; ++i)
            m_sets.push_back(std::make_unique<CWapset>());
    }
    m_inUse = n;
}

ULONG CWapData::SetSetCount(ULONG n)
{
    if (n < m_sets.size())
        m_inUse = n;
    return m_inUse;
}

CWapset* CWapData::GetSet(ULONG index)
{
    return const_cast<CWapset*>(std::as_const(*this).GetSet(index));
}

const CWapset* CWapData::GetSet(ULONG index) const
{
    if (m_inUse == 0)
        return nullptr;
    return m_sets[index < m_inUse ? index : m_inUse - 1].get();
}

void CWapData::ResetSets()
{
    for (auto& set : m_sets)
        set->Reset();
}

bool CWapData::SetHeaderValue(const char* name, const char16_t* value)
{
    if (IsName(name, "VISIBLE")) {
        m_visible = Upper(value) == u"YES";
        return true;
    }
    if (!IsName(name, "ACTIVESET"))
        return false;
    LONG number = 0;
    for (const char16_t* c = value; c && *c; ++c) {
        if (*c < u'0' || *c > u'9')
            return false;
        number = number * 10 + (*c - u'0');
        if (number > 99)
            return false;
    }
    m_activeSet = number;
    return true;
}

bool CWapData::GetHeaderValue(const char* name, std::u16string& value) const
{
    if (IsName(name, "VISIBLE")) {
        value = m_visible ? u"YES" : u"NO";
        return true;
    }
    if (!IsName(name, "ACTIVESET"))
        return false;
    const std::string number = std::to_string(m_activeSet);
    value.assign(number.begin(), number.end());
    return true;
}

void CWapData::DecrementActiveSet()
{
    if (m_activeSet > 0)
        --m_activeSet;
}
