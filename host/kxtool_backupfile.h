// The backup file of kxtool: a compound file with one sub-storage per item and an index
// stream that records, for each item, its name, version, sub-storage and stream.
//
// The index is the stream "KxBackupIndex" at the root: UTF-8 text, lines ending in a line
// feed, the first line "kxtool backup 1", then one line per item with four fields separated
// by tabs: data-item name, version, sub-storage name, stream name; and a fifth, the class that
// made it, for an item made by its class rather than by a row of the component table
// (--class). The item writes into its own sub-storage, under the stream (or storage) name
// that Backup was given.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/host_files.h"
#include "platform/comptr.h"
#include "platform/storage.h"

namespace host::tool {

inline constexpr char16_t kIndexStreamName[] = u"KxBackupIndex";
inline constexpr char kIndexHeader[] = "kxtool backup 1";

struct IndexEntry {
    std::string name;
    std::string version;
    std::string storage;  // the item's sub-storage at the root
    std::string stream;   // the stream or storage name handed to the item
    std::string className;  // the class that made the item ("CConnectivitySettings"); empty for a row
    bool operator==(const IndexEntry&) const = default;
};

// The sub-storage names of an index, the index stream's among them, compared without regard
// to case; a name is found in constant time, so an index of n entries is made in O(n).
class IndexNames {
public:
    IndexNames();
    explicit IndexNames(const std::vector<IndexEntry>& entries);

    // Room for `count` names more than the index stream's.
    void Reserve(std::size_t count);
    bool Contains(std::u16string_view storage) const;
    // False when the name was taken already.
    bool Add(std::u16string_view storage);
    bool Add(const IndexEntry& entry);

private:
    friend IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const IndexNames& taken);

    std::unordered_set<std::u16string> m_folded;
    // By folded base name, the first "~n" that may still be free: names are only added, so
    // the ones below stay taken.
    mutable std::unordered_map<std::u16string, int> m_nextSuffix;
};

// An entry for an item with element names that follow the compound-file rules (at most 31
// characters, none of / \ : !) and a sub-storage name that `taken` does not hold (the
// caller adds the entry once it keeps it).
IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const IndexNames& taken);
// The same against the entries of an index.
IndexEntry NewIndexEntry(const std::string& name, const std::string& version, const std::vector<IndexEntry>& taken);

std::string FormatIndex(const std::vector<IndexEntry>& entries);
// False with the reason in `error` for a text that is not an index of this form: a wrong
// header, a line without four fields, a field that is empty or holds a control character,
// an element name against the rules, or a sub-storage named twice.
bool ParseIndex(std::string_view text, std::vector<IndexEntry>& entries, std::string& error);

// Reading and writing the index stream of a backup's root.
HRESULT WriteIndex(IStorage* root, const std::vector<IndexEntry>& entries);
// STG_E_DOCFILECORRUPT with the reason in `error` for an index that does not parse.
HRESULT ReadIndex(IStorage* root, std::vector<IndexEntry>& entries, std::string& error);

// The largest backup file read: its whole tree is held in memory.
inline constexpr std::size_t kMaxBackupFileSize = std::size_t{1} << 30;

// Writes the whole tree as a compound file into `file` and commits it, so that its target is
// never a half-written file; false with the reason in `error`.
bool WriteBackupFile(IStorage* root, ReplacingFile& file, std::string& error);
// The same into a new or rewritten file at `path`; STG_E_WRITEFAULT when it fails.
HRESULT SaveBackupFile(IStorage* root, const std::string& path);
// Reads the compound file at `path` into a storage in memory, read-write: the items may
// open their streams for writing, and nothing goes back to the file. A file that cannot be
// read (no regular file, too large, a read error) gives STG_E_READFAULT with the reason in
// `error`; a file that is no compound file the storage's own error, `error` left empty.
HRESULT OpenBackupFile(const std::string& path, CComPtr<IStorage>& root, std::string& error);

// True for a valid element name of a compound file.
bool IsElementName(std::u16string_view name);

}  // namespace host::tool
