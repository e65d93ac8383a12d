// The WAP bookmarks between the WAP connection server and the bookmark list. A restore makes
// the phone's bookmarks the list: the bookmarks beyond the phone's count are written first, as
// new ones, so that a phone without room for the list refuses before any of its own changes
// (the server has no capacity to ask; those written are deleted again); then the phone's
// bookmark at each position is overwritten under its id, and what the phone holds beyond the
// list is deleted. A bookmark that is locked stays locked where the server can lock (from
// version 2).
#include "wap/vornwapset.h"

#include <algorithm>
#include <vector>

namespace {

// The most bookmark ids there are: no phone answers more reads than that.
constexpr WORD kMostBookmarks = 0xFFFE;

}  // namespace

LONG CVornWapset::VornBookmarkReadFromPhone()
{
    Clear();
    m_bookmarks.Clear();
    if (const Answer answer = RegisterFor(0); !answer.Accepted()) {
        AppendError("\nUnable to register to WAP_CONN server.\nTRAV=0x%08X, WAP_CONN=0x%02X\n", VornStatus::General,
                    static_cast<unsigned>(answer.status));
        if (answer.result == 0)
            ReportServerStatus(answer.status);
        return VornStatus::General;
    }
    LONG result = 0;
    if (ServerVersion() == 0) {
        AppendError("\nWAP_CONN server returned an unsupported version.\nWAP_CONN server version: %i", 0);
    } else {
        for (WORD index = 0; index < kMostBookmarks; ++index) {
            std::u16string name, url;
            WORD id = 0;
            BYTE locked = 0, goToMenu = 0, status = kAccepted;
            const LONG transport = MsgReadBookmark(index, &name, &url, &id, &locked, &goToMenu, ServerVersion(), &status);
            if (transport == 0 && status == kAccepted) {
                CWAPBookmark& bookmark = m_bookmarks.GetAt(m_bookmarks.Append());
                bookmark.SetName(name.c_str());
                bookmark.SetUrl(url.c_str());
                if (locked)
                    bookmark.SetLocked(true);
                bookmark.SetGoToMenu(goToMenu);
                continue;
            }
            if (transport == 0 && status == kInvalidIndex)
                break;  // the end of the phone's bookmarks
            AppendError("\nUnable to read a bookmark from the WAP_CONN server.\nTRAV=0x%08X, WAP_CONN=0x%02X\n", transport,
                        static_cast<unsigned>(status));
            result = Refused({transport, status});
            break;
        }
    }
    const Answer answer = Unregister();
    if (answer.result == 0 && answer.status != kAccepted) {
        AppendError("\nError unregistering from WAP_CONN server\nWAP_CONN=0x%02X\n", static_cast<unsigned>(answer.status));
        ReportServerStatus(answer.status);
    }
    return result != 0 ? result : answer.result;
}

LONG CVornWapset::VornBookmarkWriteToPhone()
{
    Clear();
    if (const Answer answer = RegisterFor(0); !answer.Accepted()) {
        AppendError("\nUnable to register to WAP_CONN server.\nTRAV=0x%08LX, WAP_CONN=0x%02X\n", answer.result,
                    static_cast<unsigned>(answer.status));
        return Refused(answer);
    }
    LONG result = 0;
    if (ServerVersion() == 0) {
        AppendError("\nWAP_CONN server returned an unsupported version.\nWAP_CONN server version: %i", 0);
        // Bookmarks it cannot take are not dropped as if they were written.
        if (m_bookmarks.GetCount() > 0)
            result = VornStatus::FileError;
    } else {
        const auto count = static_cast<WORD>(std::min<LONG>(m_bookmarks.GetCount(), kMostBookmarks));
        WORD held = 0;
        result = CountPhoneBookmarks(held);
        if (result == 0 && count > held)
            result = AppendBookmarks(held, count);
        bool phoneHasMore = true;
        for (LONG i = 0; i < std::min(count, held) && result == 0; ++i)
            result = WriteOneBookmark(i, phoneHasMore);
        if (result == 0 && held > count)
            result = DeleteSurplusBookmarks(count);
    }
    const Answer answer = Unregister();
    if (answer.result == 0 && answer.status != kAccepted) {
        AppendError("\nError unregistering from WAP_CONN server\nWAP_CONN=0x%02X\n", static_cast<unsigned>(answer.status));
        ReportServerStatus(answer.status);
    }
    return result != 0 ? result : answer.result;
}

// Writes the list's bookmark at `index` over the phone's at the same position, or as a new
// one once the phone has no more.
LONG CVornWapset::WriteOneBookmark(LONG index, bool& phoneHasMore, WORD* made)
{
    const CWAPBookmark& bookmark = m_bookmarks.GetAt(index);
    const BYTE version = ServerVersion();
    WORD id = kNewBookmark;
    if (phoneHasMore) {
        std::u16string name, url;
        BYTE locked = 0, goToMenu = 0, status = kAccepted;
        const LONG transport = MsgReadBookmark(static_cast<WORD>(index), &name, &url, &id, &locked, &goToMenu, version, &status);
        if (transport == 0 && status == kAccepted) {
            if (version >= 2 && locked) {
                BYTE unlocked = kAccepted;
                const LONG result = MsgBookmarkUnLock(id, &unlocked);
                if (result != 0 || unlocked != kAccepted) {
                    AppendError("\nError unlocking bookmark in WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02LX", result,
                                static_cast<unsigned>(unlocked));
                    return Refused({result, unlocked});
                }
            }
        } else {
            if (transport != 0) {
                AppendError("\nUnable to read bookmark from connected product.\nWAP_CONN server does not answer\nTRAV=0x%08LX",
                            transport);
                return transport;
            }
            // Only the end of the phone's bookmarks makes the rest new ones: a refused read
            // written as a new bookmark would leave the phone's own beside it.
            if (status != kInvalidIndex) {
                AppendError("\nUnable to read a bookmark from the WAP_CONN server.\nTRAV=0x%08X, WAP_CONN=0x%02X\n", transport,
                            static_cast<unsigned>(status));
                return Refused({transport, status});
            }
            phoneHasMore = false;
            id = kNewBookmark;
        }
    }
    BYTE status = kAccepted;
    const LONG written = MsgWriteBookmark(&id, bookmark.GetName().c_str(), bookmark.GetUrl().c_str(),
                                          bookmark.GetGoToMenu(), version, &status);
    if (written != 0 || status != kAccepted) {
        AppendError("\nError writing bookmark to WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02LX", written,
                    static_cast<unsigned>(status));
        return Refused({written, status});
    }
    if (made)
        *made = id;
    if (!bookmark.GetLocked())
        return 0;
    // A version-1 server cannot lock: the bookmark is kept without its lock.
    if (version < 2) {
        AppendError("\nBookmark %i written without its lock: this version of the WAP_CONN server does not support "
                    "bookmark locking (version %i)",
                    static_cast<int>(index), static_cast<int>(version));
        return 0;
    }
    status = kAccepted;
    if (const LONG result = MsgBookmarkLock(id, &status); result != 0 || status != kAccepted) {
        AppendError("\nError locking bookmark in WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02LX", result,
                    static_cast<unsigned>(status));
        return Refused({result, status});
    }
    return 0;
}

LONG CVornWapset::CountPhoneBookmarks(WORD& held)
{
    for (held = 0; held < kMostBookmarks; ++held) {
        std::u16string name, url;
        WORD id = 0;
        BYTE locked = 0, goToMenu = 0, status = kAccepted;
        const LONG transport = MsgReadBookmark(held, &name, &url, &id, &locked, &goToMenu, ServerVersion(), &status);
        if (transport == 0 && status == kAccepted)
            continue;
        if (transport == 0 && status == kInvalidIndex)
            return 0;
        AppendError("\nUnable to read a bookmark from the WAP_CONN server.\nTRAV=0x%08X, WAP_CONN=0x%02X\n", transport,
                    static_cast<unsigned>(status));
        return Refused({transport, status});
    }
    return 0;
}

LONG CVornWapset::AppendBookmarks(WORD held, WORD count)
{
    std::vector<WORD> made;
    std::vector<bool> locked;
    for (WORD i = held; i < count; ++i) {
        bool phoneHasMore = false;
        WORD id = kNewBookmark;
        const LONG result = WriteOneBookmark(i, phoneHasMore, &id);
        if (id != kNewBookmark) {
            made.push_back(id);
            locked.push_back(m_bookmarks.GetAt(i).GetLocked() && ServerVersion() >= 2);
        }
        if (result != 0) {
            const bool undone = DeleteBookmarks(made, locked);
            AppendError("\nThe phone took %u of the %u bookmarks beyond its own %u: %s", static_cast<unsigned>(i - held),
                        static_cast<unsigned>(count - held), static_cast<unsigned>(held),
                        undone ? "nothing was changed" : "some of them stay on the phone");
            return result;
        }
    }
    return 0;
}

bool CVornWapset::DeleteBookmarks(const std::vector<WORD>& ids, const std::vector<bool>& locked)
{
    bool all = true;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const WORD id = ids[k];
        BYTE status = kAccepted;
        if (locked[k])
            MsgBookmarkUnLock(id, &status);  // a lock that did not take answers so; the deletion is tried all the same
        status = kAccepted;
        if (const LONG result = MsgDeleteBookmark(id, &status); result != 0 || status != kAccepted) {
            AppendError("\nError deleting bookmark in WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02X", result,
                        static_cast<unsigned>(status));
            all = false;
        }
    }
    return all;
}

// Deletes the phone's bookmarks from position `index` on: each deletion moves the next one
// up to that position, until the phone answers that there is none.
LONG CVornWapset::DeleteSurplusBookmarks(WORD index)
{
    for (WORD deleted = 0; deleted < kMostBookmarks; ++deleted) {
        std::u16string name, url;
        WORD id = 0;
        BYTE locked = 0, goToMenu = 0, status = kAccepted;
        const LONG transport = MsgReadBookmark(index, &name, &url, &id, &locked, &goToMenu, ServerVersion(), &status);
        if (transport != 0)
            return transport;
        if (status == kInvalidIndex)
            return 0;
        if (status != kAccepted) {
            AppendError("\nUnable to read a bookmark from the WAP_CONN server.\nTRAV=0x%08X, WAP_CONN=0x%02X\n", transport,
                        static_cast<unsigned>(status));
            return Refused({transport, status});
        }
        if (ServerVersion() >= 2 && locked) {
            status = kAccepted;
            if (const LONG result = MsgBookmarkUnLock(id, &status); result != 0 || status != kAccepted) {
                AppendError("\nError unlocking bookmark in WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02LX", result,
                            static_cast<unsigned>(status));
                return Refused({result, status});
            }
        }
        status = kAccepted;
        if (const LONG result = MsgDeleteBookmark(id, &status); result != 0 || status != kAccepted) {
            AppendError("\nError deleting bookmark in WAP_CONN server\nTRAV=0x%08LX, WAP_CONN=0x%02X", result,
                        static_cast<unsigned>(status));
            return Refused({result, status});
        }
    }
    AppendError("\nThe phone's bookmarks do not end: deleting them is given up");
    return VornStatus::General;
}
