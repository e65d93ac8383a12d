/*
 * Keeps the index of a backup as tab-separated text and moves the compound file that holds it
 * between memory and disk. On the way out, NewIndexEntry picks a name that IndexNames does not
 * hold, WriteIndex stores the text of FormatIndex in the root, and WriteBackupFile turns the tree
 * into bytes; the index has to be in the root by then. On the way in, OpenBackupFile gives the
 * root, and ReadIndex hands the text to ParseIndex, which stops at the first bad line. Writer and
 * parser compare sub-storage names in the same folded form.
 */
#include "host/kxtool_backupfile.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/codepage.h"
#include "platform/format.h"

namespace host::tool {

namespace {

constexpr std::u16string_view kForbidden = u"/\\:!";

std::u16string Wide(std::string_view text) { return platform::utf8_to_wide(text); }

// Folds a to z only; other letters, such as é and É, stay distinct.
char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// `text` with the forbidden characters replaced and cut to `limit` characters.
std::u16string ElementName(std::u16string text, std::size_t limit)
{
    // Control characters go too, since ParseIndex refuses them in a field. One character becomes
    // one '_', so "a/b:c" turns into "a_b_c" and the length stays.
    std::ranges::replace_if(text, [](char16_t c) { return c < 0x20 || kForbidden.find(c) != std::u16string_view::npos; }, u'_');
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The tab-separated fields of an index line: how many there are, and views of the first
// five (the most a line has), so that a line is split without an allocation.
struct LineFields {
    // Counts past five, so that a line of seven fields is reported as seven while `views` keeps
    // the first five. An empty line counts as one empty field.
    std::size_t count = 0;
    std::array<std::string_view, 5> views;
};

LineFields SplitFields(std::string_view line)
{
    LineFields fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (fields.count < fields.views.size())
            fields.views[fields.count] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        ++fields.count;
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

bool HasControlCharacter(std::string_view field)
{
    // Without the cast, the bytes of a UTF-8 letter would be negative where char is signed, and
    // would pass for control characters.
    return std::ranges::any_of(field, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The folded form of an element name, for a set of the names taken.
std::u16string FoldedName(std::u16string_view name)
{
    std::u16string folded(name);
    std::ranges::transform(folded, folded.begin(), Folded);
    return folded;
}

}  // namespace

// The length is in UTF-16 units. Control characters are not looked for here; ParseIndex tests its
// fields for them before it asks.
bool IsElementName(std::u16string_view name)
{
    return !name.empty() && name.size() <= platform::kMaxElementNameLength &&
           name.find_first_of(kForbidden) == std::u16string_view::npos;
}

// The index stream lives in the root beside the sub-storages, so its name is taken from the start.
IndexNames::IndexNames() : m_folded{FoldedName(kIndexStreamName)} {}

IndexNames::IndexNames(const std::vector<IndexEntry>& entries) : IndexNames()
{
    for (const IndexEntry& entry : entries)
        Add(entry);
}

void IndexNames::Reserve(std::size_t count) { m_folded.reserve(count + 1); }

bool IndexNames::Contains(std::u16string_view storage) const { return m_folded.contains(FoldedName(storage)); }

bool IndexNames::Add(std::u16string_view storage) { return m_folded.insert(FoldedName(storage)).second; }

bool IndexNames::Add(const IndexEntry& entry) { return Add(Wide(entry.storage)); }

// Tries "name version" first, then the same with "~2", "~3" and so on. Names that are equal after
// folding and cutting share one counter, so a long run of them does not start again from 2.
IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const IndexNames& taken)
{
    const std::size_t limit = platform::kMaxElementNameLength;
    const std::u16string base = ElementName(Wide(name + " " + version), limit);
    std::u16string storage = base;
    if (taken.Contains(storage)) {
        // `n` refers into the map, so the loop leaves the number it settled on there. It is not
        // moved past that number: the caller may drop the entry, and the name is then still free
        // for the next call.
        int& n = taken.m_nextSuffix.try_emplace(FoldedName(base), 2).first->second;
        for (;; ++n) {
            const std::u16string suffix = u"~" + Wide(std::to_string(n));
            // The base gives way to the suffix: with a limit of 31, "~2" leaves it 29 characters
            // and "~10" leaves it 28.
            storage = ElementName(base, limit - suffix.size()) + suffix;
            if (!taken.Contains(storage))
                break;
        }
    }
    // The stream name needs no suffix, because each item has a sub-storage of its own. Name and
    // version go in uncut, as a restore looks the row up by them.
    return {name, version, platform::wide_to_utf8(storage), platform::wide_to_utf8(ElementName(Wide(name), limit))};
}

// Builds the set of names anew at each call; a loop over many items should keep one IndexNames
// instead.
IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const std::vector<IndexEntry>& taken)
{
    return NewIndexEntry(name, version, IndexNames(taken));
}

std::string FormatIndex(const std::vector<IndexEntry>& entries)
{
    std::string text = std::string(kIndexHeader) + "\n";
    // An empty class drops its tab as well, since ParseIndex refuses an empty fifth field.
    for (const IndexEntry& e : entries)
        text += e.name + "\t" + e.version + "\t" + e.storage + "\t" + e.stream + (e.className.empty() ? "" : "\t" + e.className) + "\n";
    return text;
}

bool ParseIndex(std::string_view text, std::vector<IndexEntry>& entries, std::string& error)
{
    // After a failure `entries` still holds the lines before the bad one, so the caller must go by
    // the result.
    entries.clear();
    IndexNames storages;
    std::size_t start = 0;
    auto nextLine = [&](std::string_view& line) {
        if (start >= text.size())
            return false;
        // The minimum turns "no line feed found" into the end of the text, so a last line without
        // one is still read. A final line feed makes no extra empty line, because `start` has then
        // reached the end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        line = text.substr(start, end - start);
        start = end + 1;
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kIndexHeader) {
        error = "the index does not begin with \"" + std::string(kIndexHeader) + "\"";
        return false;
    }
    // One line feed per line, the header's included, is enough room for the entries even when the
    // last line lacks its own.
    entries.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')));
    storages.Reserve(entries.capacity());
    for (int number = 2; nextLine(line); ++number) {
        // Made only for an error: a number of five digits takes the text past the string's own room.
        const auto where = [number] { return "index line " + std::to_string(number); };
        const LineFields fields = SplitFields(line);
        if (fields.count != 4 && fields.count != 5) {
            error = where() + ": " + std::to_string(fields.count) + " fields, not 4 or 5";
            return false;
        }
        // The view stops at the fields found: a line of four leaves the fifth view empty, which
        // the test below would refuse.
        const std::span<const std::string_view> views(fields.views.data(), fields.count);
        if (std::ranges::any_of(views, [](std::string_view f) { return f.empty() || HasControlCharacter(f); })) {
            error = where() + ": an empty field or a control character";
            return false;
        }
        IndexEntry entry{std::string(views[0]), std::string(views[1]), std::string(views[2]), std::string(views[3]),
                         views.size() == 5 ? std::string(views[4]) : std::string()};
        const std::u16string storage = Wide(entry.storage);
        if (!IsElementName(storage) || !IsElementName(Wide(entry.stream))) {
            error = where() + ": an element name against the compound-file rules";
            return false;
        }
        // The set already holds the index stream's name, so a line that gives it to a sub-storage
        // is refused here too, as are two names that differ only in the case of a to z.
        if (!storages.Add(storage)) {
            error = where() + ": the sub-storage \"" + entry.storage + "\" is named twice";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

HRESULT WriteIndex(IStorage* root, const std::vector<IndexEntry>& entries)
{
    CComPtr<IStream> stream;
    HRESULT hr = root->CreateStream(kIndexStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    const std::string text = FormatIndex(entries);
    ULONG written = 0;
    hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    // A write may succeed and still take fewer bytes than asked; a shortened index counts as a
    // failure.
    return FAILED(hr) ? hr : (written == text.size() ? S_OK : STG_E_WRITEFAULT);
}

HRESULT ReadIndex(IStorage* root, std::vector<IndexEntry>& entries, std::string& error)
{
    CComPtr<IStream> stream;
    HRESULT hr = root->OpenStream(kIndexStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) {
        error = "the file has no index stream: it is not a kxtool backup";
        return hr;
    }
    std::string text;
    char buffer[4096];
    ULONG read = 0;
    // `hr` is set inside the condition, so after the loop it tells a read error from the end of
    // the stream, where the read succeeds with no bytes.
    while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        text.append(buffer, read);
    if (FAILED(hr)) {
        error = "the index stream cannot be read";
        return hr;
    }
    return ParseIndex(text, entries, error) ? S_OK : STG_E_DOCFILECORRUPT;
}

// `file` must be open already. The tree becomes bytes in memory before anything is written, and
// Commit runs only after a complete Write.
bool WriteBackupFile(IStorage* root, ReplacingFile& file, std::string& error)
{
    std::vector<BYTE> bytes;
    if (HRESULT hr = platform::storage_to_bytes(root, bytes); FAILED(hr)) {
        error = platform::format("cannot write %s: the compound file cannot be made (0x%08X)", file.Target(), hr);
        file.Discard();
        return false;
    }
    return file.Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error) && file.Commit(error);
}

HRESULT SaveBackupFile(IStorage* root, const std::string& path)
{
    ReplacingFile file;
    std::string error;
    return file.Open(path, error) && WriteBackupFile(root, file, error) ? S_OK : STG_E_WRITEFAULT;
}

HRESULT OpenBackupFile(const std::string& path, CComPtr<IStorage>& root, std::string& error)
{
    // Both outputs are emptied first: a failed read leaves no earlier storage in `root`, and an
    // empty `error` beside a failure tells the caller that the storage, not the reading, refused
    // the file.
    root.Release();
    error.clear();
    std::string bytes;
    if (!ReadRegularFile(path, kMaxBackupFileSize, bytes, error))
        return STG_E_READFAULT;
    const std::vector<BYTE> content(bytes.begin(), bytes.end());
    return platform::open_storage_on_bytes(content, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root);
}

}  // namespace host::tool
