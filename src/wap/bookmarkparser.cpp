/*
 * Turns a bookmark list into text and back. Loading reads the whole stream into a string and runs
 * a table of grammar rules over it; the rule actions collect one block's properties in m_current,
 * and the end of the block copies them into the list that m_list points to. Saving needs no
 * grammar: it writes the header, a block for each bookmark and the end line straight to the
 * stream. Both directions share the header and end line constants, and both leave the reason for a
 * failure in the scanner's error text.
 */
#include "wap/bookmarkparser.h"

#include <new>
#include <sstream>

#include "document/stream.h"
#include "wap/storedlines.h"
#include "wap/webtext.h"

namespace {

// The header and end lines are entered as whole keywords, since they hold '-' and an identifier
// takes only letters, digits and '_'.
constexpr const char* kHeaderLine = "WAP-BOOKMARKS-VERSION-1.00";
constexpr const char* kEndLine = "END-OF-BOOKMARKS";

// The word table in scanner order, with the three spellings of each word.
constexpr std::pair<const char*, const char*> kWords[] = {
    {kHeaderLine, "headertext"},
    {"Bookmark", "bookmark"}, {"bookmark", "bookmark"}, {"BOOKMARK", "bookmark"},
    {"Name", "name"}, {"name", "name"}, {"NAME", "name"},
    {"Url", "url"}, {"url", "url"}, {"URL", "url"},
    {"LOCKED", "locked"}, {"Locked", "locked"}, {"locked", "locked"},
    {"GoToMenu", "gotomenu"}, {"GOTOMENU", "gotomenu"}, {"gotomenu", "gotomenu"},
    {kEndLine, "endmark"},
    {"TRUE", "true_token"}, {"True", "true_token"}, {"true", "true_token"},
    {"FALSE", "false_token"}, {"False", "false_token"}, {"false", "false_token"},
};

// Decoded texts get room for one character more than a bookmark takes, so that a text one
// too long reaches the bookmark's own refusal.
constexpr std::size_t kNameRoom = CWAPBookmark::kMaxName + 2;
constexpr std::size_t kUrlRoom = CWAPBookmark::kMaxUrl + 2;

// These are positions in the table of Rules(), so a rule added, removed or moved there needs the
// same change here.
enum RuleIndex {
    kFile, kHeader, kContents, kEndMark, kBookmarks, kBookmark, kSetup, kSettings, kName, kUrl, kLocked, kGoToMenu,
    kTrue, kFalse
};

}  // namespace

const std::vector<CBookmarkParser::Rule>& CBookmarkParser::Rules()
{
    using P = CPTLPart;
    // BookmarkSetup has no parts, so it matches without taking a token; it stands between the word
    // "Bookmark" and the settings just to have its action run there, before the first property is
    // stored.
    static const std::vector<Rule> rules = {
        {"WAPBookmarkFile", Rule::Sequence, {P::Of(kHeader), P::Of(kContents), P::Of(kEndMark)}},
        {"Header", Rule::Sequence, {P::Terminal("headertext")}},
        {"Contents", Rule::Sequence, {P::Maybe(kBookmarks)}},
        {"EndMark", Rule::Sequence, {P::Terminal("endmark")}},
        {"Bookmarks", Rule::Repeat, {P::Of(kBookmark)}},
        {"Bookmark", Rule::Sequence, {P::Terminal("bookmark"), P::Of(kSetup), P::Of(kSettings)}, &CBookmarkParser::StoreBookmark},
        {"BookmarkSetup", Rule::Sequence, {}, &CBookmarkParser::BeginBookmark},
        {"BookmarkSettings", Rule::Repeat, {P::Of(kName), P::Of(kUrl), P::Of(kLocked), P::Of(kGoToMenu)}},
        {"BookmarkName", Rule::Sequence, {P::Terminal("name"), P::Terminal("eq"), P::Terminal("str")}, &CBookmarkParser::TakeName},
        {"BookmarkUrl", Rule::Sequence, {P::Terminal("url"), P::Terminal("eq"), P::Terminal("str")}, &CBookmarkParser::TakeUrl},
        {"BookmarkLocked", Rule::Sequence, {P::Terminal("locked"), P::Terminal("eq"), P::OneOf({P::Of(kFalse), P::Of(kTrue)})}, &CBookmarkParser::TakeLocked},
        {"BookmarkGotoMenu", Rule::Sequence, {P::Terminal("gotomenu"), P::Terminal("eq"), P::OneOf({P::Of(kFalse), P::Of(kTrue)})}, &CBookmarkParser::TakeGoToMenu},
        {"True", Rule::Sequence, {P::Terminal("true_token")}, &CBookmarkParser::YieldTrue},
        {"False", Rule::Sequence, {P::Terminal("false_token")}, &CBookmarkParser::YieldFalse},
    };
    return rules;
}

CBookmarkParser::CBookmarkParser() : m_entries(Rules().size(), -1) {}

int CBookmarkParser::DefineTokens()
{
    if (!SetScannerStrings(QuotedTextScanner()))
        return 0;
    m_punctuation.Add("=", "eq");
    for (const auto& [keyword, token] : kWords)
        m_words.Add(keyword, token);
    return 1;
}

int CBookmarkParser::StartRule(int* value)
{
    // Parsing starts at the file rule and must reach the end of the input, so text after the end
    // line is refused.
    return RunToEnd(*this, Rules(), m_entries, kFile, value, "eof", "EOF expected in the end of input.\n");
}

bool CBookmarkParser::YieldTrue(Match& match)
{
    *match.result = 1;
    return true;
}

bool CBookmarkParser::YieldFalse(Match& match)
{
    *match.result = 0;
    return true;
}

bool CBookmarkParser::BeginBookmark(Match&)
{
    // Clears the given flags as well as the values; otherwise the name of a second block would be
    // refused as a repeat of the first one's.
    m_current = Current{};
    return true;
}

bool CBookmarkParser::TakeText(const std::string& text, std::u16string& field, bool& given, std::size_t room,
                               const char* what)
{
    // The repeat check comes before the decoding, so a second text never overwrites the first. The
    // flag is set only once the text has been decoded.
    if (given)
        return Refuse(std::string("Bookmark ") + what + " is already given");
    if (const int status = wap::WebUnescape(text, field, room))
        return Refuse(std::string("Error converting ") + what + " from ASCII/webescape -> Unicode. Errorcode=" + std::to_string(status));
    given = true;
    return true;
}

bool CBookmarkParser::TakeName(Match& match)
{
    // The quoted string is the last terminal of its rule, so its text is the last of the matched
    // values.
    return TakeText(match.values.back().text, m_current.name, m_current.nameGiven, kNameRoom, "name");
}

bool CBookmarkParser::TakeUrl(Match& match)
{
    return TakeText(match.values.back().text, m_current.url, m_current.urlGiven, kUrlRoom, "url");
}

bool CBookmarkParser::TakeFlag(int value, int& field, bool& given, const char* repeated)
{
    if (given)
        return Refuse(repeated);
    field = value;
    given = true;
    return true;
}

bool CBookmarkParser::TakeLocked(Match& match)
{
    // The inner value is the 1 or 0 that YieldTrue or YieldFalse set as the result of the rule
    // matched after the equals sign.
    return TakeFlag(match.inner, m_current.locked, m_current.lockedGiven, "Locked property is already given");
}

bool CBookmarkParser::TakeGoToMenu(Match& match)
{
    return TakeFlag(match.inner, m_current.goToMenu, m_current.goToMenuGiven, "GoToMenu property is already given");
}

bool CBookmarkParser::StoreBookmark(Match&)
{
    // The bookmark joins the list before its fields are checked, so a refusal leaves it there
    // partly filled; Load clears the list in that case. Properties the block did not give arrive
    // as the defaults of Current: empty texts and flags of 0.
    CWAPBookmark& bookmark = m_list->GetAt(m_list->Append());
    if (!bookmark.SetName(m_current.name.c_str()))
        return Refuse("\nInvalid bookmark name\n");
    if (!bookmark.SetUrl(m_current.url.c_str()))
        return Refuse("\nInvalid bookmark url\n");
    if (!bookmark.SetLocked(m_current.locked != 0))
        return Refuse("\nUnable to set the bookmark lock setting\n");
    bookmark.SetGoToMenu(static_cast<BYTE>(m_current.goToMenu));
    return true;
}

int CBookmarkParser::Load(CStream* stream, CWAPBookmarkList& list)
{
    // A null stream returns before the list is cleared, so here alone the caller's bookmarks
    // survive a failed load.
    if (!stream)
        return 3;
    list.Clear();
    std::string text;
    if (const HRESULT read = StoredLines(*stream, "\n\r", text); FAILED(read)) {
        // A text cut short by the failed read is no stored text.
        AddError(read == E_OUTOFMEMORY ? "Out Of Memory" : "Reading from stream failed!");
        return 3;
    }
    std::istringstream input(std::move(text));
    // Must be set before Parse, because StoreBookmark appends through this pointer while the rules
    // run.
    m_list = &list;
    int value = 0;
    try {
        if (Parse(&input, &value))
            return 0;
    } catch (const CVectorError&) {
        // Append reports exhausted memory as CVectorError, and the index StoreBookmark uses is the
        // one just returned, so the exception is reported as lack of memory.
        AddError("Out Of Memory");
    }
    // Blocks read before the refusal are already in the list; clearing it keeps a caller from
    // seeing half a file.
    list.Clear();
    return 2;
}

bool CBookmarkParser::Write(CStream* stream, const std::string& piece)
{
    ULONG written = 0;
    if (stream->Write(piece.data(), static_cast<ULONG>(piece.size()), &written) == 0)
        return true;
    AddError("Writing to stream failed!");
    return false;
}

// The escaped texts are as long as they need: every name and URL a bookmark may hold is
// written whole.
int CBookmarkParser::Save(CStream* stream, const CWAPBookmarkList& list)
{
    try {
        return SaveText(stream, list);
    } catch (const std::bad_alloc&) {
        AddError("Out Of Memory");
        return 3;
    }
}

int CBookmarkParser::SaveText(CStream* stream, const CWAPBookmarkList& list)
{
    if (!stream) {
        AddError("Pointer to stream was NULL");
        return 3;
    }
    // A failed write stops the saving at once and what was written stays in the stream. Such a
    // text lacks the end line, which the file rule requires, so Load refuses it.
    if (!Write(stream, std::string(kHeaderLine) + "\n"))
        return 3;
    for (LONG i = 0; i < list.GetCount(); ++i) {
        const CWAPBookmark& bookmark = list.GetAt(i);
        std::string block = "Bookmark\n";
        block += "Name = \"" + wap::WebEscaped(bookmark.GetName()) + "\"\n";
        block += "Url = \"" + wap::WebEscaped(bookmark.GetUrl()) + "\"\n";
        // The line is left out for an unlocked bookmark, which reads back the same because each
        // block starts with locked at 0.
        if (bookmark.GetLocked())
            block += "Locked = TRUE\n";
        // Only the value 1 is written as TRUE; any other value of the byte comes out as FALSE.
        block += bookmark.GetGoToMenu() == 1 ? "GoToMenu = TRUE\n" : "GoToMenu = FALSE\n";
        if (!Write(stream, block))
            return 3;
    }
    return Write(stream, std::string(kEndLine) + "\n") ? 0 : 3;
}
