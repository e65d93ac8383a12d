/*
 * Checks text lengths and list indexes before anything is changed or read: the setters answer
 * false, the list throws.
 */
#include "wap/bookmark.h"

#include <new>
#include <utility>

namespace {

bool SetText(std::u16string& field, const char16_t* text, std::size_t limit)
{
    const std::u16string_view given = text ? std::u16string_view(text) : std::u16string_view();
    // A text of exactly the limit still fits: 50 characters make a name, 51 are refused.
    if (given.size() > limit)
        return false;
    field = given;
    return true;
}

}  // namespace

bool CWAPBookmark::SetName(const char16_t* name)
{
    return SetText(m_name, name, kMaxName);
}

bool CWAPBookmark::SetUrl(const char16_t* url)
{
    return SetText(m_url, url, kMaxUrl);
}

bool CWAPBookmark::SetLocked(bool locked)
{
    m_locked = locked ? 1 : 0;
    return true;
}

LONG CWAPBookmarkList::Append()
{
    try {
        m_bookmarks.emplace_back();
    } catch (const std::bad_alloc&) {
        throw CVectorError();
    }
    return static_cast<LONG>(m_bookmarks.size() - 1);
}

CWAPBookmark& CWAPBookmarkList::GetAt(LONG index)
{
    // The cast is sound because this list is not const here. The reference lasts only until the
    // next Append, which may move the bookmarks.
    return const_cast<CWAPBookmark&>(std::as_const(*this).GetAt(index));
}

const CWAPBookmark& CWAPBookmarkList::GetAt(LONG index) const
{
    if (index < 0 || index >= GetCount())
        throw CVectorError();
    return m_bookmarks[static_cast<std::size_t>(index)];
}
