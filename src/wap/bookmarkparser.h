// The bookmark text, written and read:
//
//     WAP-BOOKMARKS-VERSION-1.00
//     Bookmark
//     Name = "Home"
//     Url = "http://wap.example.com/"
//     GoToMenu = FALSE
//     END-OF-BOOKMARKS
//
// Names and URLs are web-escaped between quotes. The reader takes the properties of a block in
// any order, at least one, each once, and three spellings of each word.
#pragma once

#include <string>
#include <vector>

#include "wap/bookmark.h"
#include "wap/ptl.h"

class CStream;

class CBookmarkParser : public CPTL<int> {
public:
    CBookmarkParser();

    // 0, or 3 for a null stream or a failed write (the error text tells which).
    int Save(CStream* stream, const CWAPBookmarkList& list);
    // Reads the stream's lines and parses them into the list, which is cleared first: 0
    // accepted, 2 refused (the list is then empty), 3 no stream or no text.
    int Load(CStream* stream, CWAPBookmarkList& list);

    using Rule = CPTLRule<CBookmarkParser, int>;
    using Match = Rule::Match;

protected:
    int DefineTokens() override;
    int StartRule(int* value) override;

private:
    // The bookmark of the block being read.
    struct Current {
        std::u16string name;
        std::u16string url;
        int locked = 0;
        int goToMenu = 0;
        bool nameGiven = false;
        bool urlGiven = false;
        bool lockedGiven = false;
        bool goToMenuGiven = false;
    };

    bool YieldTrue(Match& match);
    bool YieldFalse(Match& match);
    bool BeginBookmark(Match& match);
    bool TakeName(Match& match);
    bool TakeUrl(Match& match);
    bool TakeLocked(Match& match);
    bool TakeGoToMenu(Match& match);
    bool StoreBookmark(Match& match);
    bool TakeText(const std::string& text, std::u16string& field, bool& given, std::size_t limit, const char* what);
    bool TakeFlag(int value, int& field, bool& given, const char* repeated);
    int SaveText(CStream* stream, const CWAPBookmarkList& list);
    bool Write(CStream* stream, const std::string& piece);

    static const std::vector<Rule>& Rules();

    std::vector<int32_t> m_entries;
    CWAPBookmarkList* m_list = nullptr;
    Current m_current;
};
