// The phone's WAP bookmarks as the engine holds them: a name of at most 50 and a URL of at
// most 255 UCS-2 characters, a locked flag and a go-to-menu flag, in a list in phone order.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/types.h"

class CWAPBookmark {
public:
    static constexpr std::size_t kMaxName = 50;
    static constexpr std::size_t kMaxUrl = 255;

    virtual ~CWAPBookmark() = default;

    // A longer text is refused and the old one kept. A null text is empty.
    bool SetName(const char16_t* name);
    bool SetUrl(const char16_t* url);
    // A bookmark the phone keeps locked stays locked in the text and through a restore.
    bool SetLocked(bool locked);
    void SetGoToMenu(BYTE goToMenu) { m_goToMenu = goToMenu; }

    const std::u16string& GetName() const { return m_name; }
    const std::u16string& GetUrl() const { return m_url; }
    BYTE GetLocked() const { return m_locked; }
    BYTE GetGoToMenu() const { return m_goToMenu; }

private:
    std::u16string m_name;
    std::u16string m_url;
    BYTE m_locked = 0;
    BYTE m_goToMenu = 0;
};

// An index outside the list.
class CVectorError : public std::out_of_range {
public:
    CVectorError() : std::out_of_range("bookmark index out of range") {}
};

class CWAPBookmarkList {
public:
    // A new, empty bookmark after the last; its index. No memory: CVectorError.
    LONG Append();
    // Throws CVectorError for an index outside the list.
    CWAPBookmark& GetAt(LONG index);
    const CWAPBookmark& GetAt(LONG index) const;
    LONG GetCount() const { return static_cast<LONG>(m_bookmarks.size()); }
    void Clear() { m_bookmarks.clear(); }

private:
    std::vector<CWAPBookmark> m_bookmarks;
};
