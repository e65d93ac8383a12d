// The connection-settings engine: moves the settings sets of one set type, or the WAP
// bookmarks, between the phone's WAP connection server and the settings text or the bookmark
// text inside an item stream. It is the server's messages (CMsgWapset), the sets
// (CWapData) and the bookmark list in one object, with one error holder; the owner hands it
// the link (SetIKvtConnection) before the first entry point.
//
// Kind codes of the stream entry points and the set types they stand for:
//
//     8000 WAP (0)   8001 bookmarks   8002 MMS (1)   8003 SyncML (3)   8004 Wireless Village (4)
//     8005 push-to-talk (5)   8006 video streaming (6)   8007 SMTP (9)   8008 POP3 (7)   8009 IMAP4 (8)
//
// Each phone operation registers, does its work and unregisters, also after a failure. The
// results: 0; 0x80041001 the server refused (its status text appended); 0x80041003 a text
// that could not be held; 0x80041004 invalid application data; 0x80041008 a stream or file
// error, data this server version cannot take, an inconsistent state; 0x8004100A an unknown
// kind code; E_POINTER a null stream; E_INVALIDARG a mapping file missing or malformed; a TRAV
// code when the exchange itself failed; and kValuesCut (50, a success code) from reading a
// settings text whose values had to be cut, which is then not written to the phone.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "trav/msgwapset.h"
#include "wap/bookmark.h"
#include "wap/wapdata.h"

class CStream;

// The kind codes of the stream entry points, in their order (the comment above gives each
// one's set type).
struct WapKind {
    enum : int {
        WapSettings = 8000,
        WapBookmarks = 8001,
        MmsSettings = 8002,
        SyncMlSettings = 8003,
        WirelessVillageSettings = 8004,
        PushToTalkSettings = 8005,
        VideoStreamingSettings = 8006,
        EmailSmtpSettings = 8007,
        EmailPop3Settings = 8008,
        EmailImap4Settings = 8009,
    };
};

class CVornWapset : public CMsgWapset, public CWapData {
public:
    static constexpr int kFirstKindCode = WapKind::WapSettings;
    static constexpr int kBookmarksKindCode = WapKind::WapBookmarks;
    static constexpr int kLastKindCode = WapKind::EmailImap4Settings;
    // A settings text was read, but a value had to be cut to its identifier's limit.
    static constexpr LONG kValuesCut = 50;

    explicit CVornWapset(IDLogInterface* log);
    ~CVornWapset() override;

    // Backup: the phone's sets of the kind's type (or its bookmarks) into the stream.
    LONG VornSaveToStream(CStream* stream, int kindCode);
    // Restore: the stream's settings text (or bookmark text) into the phone.
    LONG VornLoadFromStream(CStream* stream, int kindCode);

    LONG VornSaveSet2File(CStream* stream, int setType, int serverVersion);
    LONG VornLoadSetFromFile(CStream* stream);
    LONG VornBookmarkSaveToFile(CStream* stream);
    LONG VornBookmarkLoadFromFile(CStream* stream);

    // All sets of a set type, with the visibility of locked sets and the active set.
    LONG VornReadSetsFromPhone(BYTE setType);
    // With `writeLocked` false, locked sets are skipped and no set is unlocked or locked.
    LONG VornWriteSetsToPhone(bool writeLocked, BYTE setType);
    LONG VornBookmarkReadFromPhone();
    // Makes the phone's bookmarks the list: overwritten in place, the rest appended, the
    // phone's surplus deleted.
    LONG VornBookmarkWriteToPhone();

    // The application sub-blocks of set `setIndex` as the mapping file describes them for the
    // current set type, and their top-level count; and the values of received ones into it.
    LONG ConstructASCSubblocks(BYTE setIndex, std::vector<BYTE>* block, BYTE* count);
    LONG DeconstructASCSubblocks(BYTE setIndex, std::span<const BYTE> block);

    // Appends the text of a WAP connection server status.
    void ReportServerStatus(BYTE status);

    // The set type of a kind code; none for the bookmarks and unknown codes.
    static std::optional<BYTE> SetTypeOfKind(int kindCode);
    // The folder of the module that holds the system, with its trailing backslash; empty
    // when it cannot be had.
    static std::string GetModuleFolder();
    // Where the mapping file is looked for ("wap_app_mappings.ini" in the module's folder).
    void SetMappingFile(std::string path) { m_mappingFile = std::move(path); }

    CWAPBookmarkList& Bookmarks() { return m_bookmarks; }
    BYTE CurrentSetType() const { return m_currentSetType; }

private:
    // A request's outcome: its transport result and the server's status.
    struct Answer {
        LONG result = 0;
        BYTE status = kAccepted;
        bool Accepted() const { return result == 0 && status == kAccepted; }
    };
    Answer RegisterFor(BYTE setType);
    Answer Unregister();
    // The code of a request that was not accepted: the transport result, or 0x80041001 with
    // the status's text appended.
    LONG Refused(const Answer& answer);

    LONG LoadFromProduct();
    LONG LoadFromProduct2();
    LONG Save2Product();
    LONG Save2Product2(bool writeLocked);
    // The bearers of a version-1 set by their record numbers; `unknown` for one that names
    // no bearer, which ends the reading after this set.
    void ReadVersionOneBearers(BYTE setIndex, std::span<const BYTE> records, BYTE connectionType, bool& failed,
                               bool& unknown);
    // Whether the reading of sets goes on after the application block of a set.
    enum class ReadOn { Continue, AfterThisSet, Now };
    // The application values of set `setIndex` of an application type, before its others.
    LONG ReadApplicationValues(BYTE setIndex, ReadOn& next);
    void SetApplicationDefaults(CWapset& set);
    LONG WriteSetsToPhone(bool writeLocked);
    LONG WriteHeaderValues();
    // `made` (may be null) receives the id the bookmark was written under.
    LONG WriteOneBookmark(LONG index, bool& phoneHasMore, WORD* made = nullptr);
    LONG DeleteSurplusBookmarks(WORD index);
    // How many bookmarks the phone holds now.
    LONG CountPhoneBookmarks(WORD& held);
    // Writes the list's bookmarks from `held` to `count` as new ones; when the phone refuses
    // one, those written are deleted again, so that the phone holds what it held.
    LONG AppendBookmarks(WORD held, WORD count);
    // Deletes the bookmarks of `ids`, unlocking those that `locked` says are; false when one
    // stays.
    bool DeleteBookmarks(const std::vector<WORD>& ids, const std::vector<bool>& locked);

    CWAPBookmarkList m_bookmarks;
    BYTE m_currentSetType = 0;
    std::string m_mappingFile;
};
