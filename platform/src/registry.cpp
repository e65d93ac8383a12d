/*
 * Keeps a registry in memory, answers the RegOpenKeyEx, RegQueryValueEx and RegCloseKey calls from
 * it, and lets the program edit it and save it as text. The content comes from the text file named
 * by KX_REGISTRY, parsed into a tree below three roots. LiveRegistry guards the tree, the open
 * handles and the recorded edits with one mutex; taking its lock compares the file's stamp and,
 * after a change, parses the file again and replays the edits in order. Edits reach a file only
 * through Save. Handles hold key paths, so they outlast a reload.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "diagnostics.h"
#include "platform/codepage.h"

namespace platform::registry {
namespace {

// Names compare as the platform's do: without regard to case (ASCII letters).
std::u16string fold(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

struct Value {
    std::u16string name;  // as written
    DWORD type = REG_SZ;
    std::u16string text;
    DWORD number = 0;
    bool relative = false;  // a path: text relative to the registry file's folder
};

// Children and values are held by value, so erasing a key erases everything below it. The maps are
// sorted by folded name, which gives the written text a stable order.
struct Key {
    std::u16string name;  // as written
    std::map<std::u16string, Key> subkeys;  // by folded name
    std::map<std::u16string, Value> values;  // by folded name
};

// The three roots, in the order of their handle values' low bits.
constexpr std::array<std::u16string_view, 3> kRootNames = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};
// Accepted when a path is parsed; the text form is written with the long names.
constexpr std::array<std::u16string_view, 3> kRootShortNames = {u"HKCR", u"HKCU", u"HKLM"};

struct Tree {
    std::array<Key, 3> roots;
    Tree()
    {
        for (std::size_t i = 0; i < roots.size(); ++i)
            roots[i].name = kRootNames[i];
    }
};

// A key's place: its root and the folded names below it.
struct KeyPath {
    // Must be 0 to 2 before find_key or make_key use it as an index.
    int root = -1;
    // Runs in step with `spelled`: whoever adds or drops a component does so in both, because
    // make_key reads them by the same index.
    std::vector<std::u16string> names;  // folded
    std::vector<std::u16string> spelled;  // as written, for creating keys
};

void append_components(KeyPath& path, std::u16string_view subKey)
{
    std::size_t start = 0;
    // Empty components are skipped, so "\a\\b\" gives "a" and "b", and an empty sub key adds
    // nothing and names the key itself. After the last component start becomes size + 1, which
    // ends the loop.
    while (start <= subKey.size()) {
        std::size_t end = subKey.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = subKey.size();
        if (end > start) {
            path.spelled.emplace_back(subKey.substr(start, end - start));
            path.names.push_back(fold(path.spelled.back()));
        }
        start = end + 1;
    }
}

std::optional<KeyPath> parse_full_path(std::u16string_view text)
{
    // Without a backslash `end` is npos and the whole text is the root's name.
    std::size_t end = text.find(u'\\');
    std::u16string rootName = fold(text.substr(0, end));
    KeyPath path;
    for (std::size_t i = 0; i < kRootNames.size(); ++i)
        if (rootName == fold(kRootNames[i]) || rootName == fold(kRootShortNames[i]))
            path.root = static_cast<int>(i);
    if (path.root < 0)
        return std::nullopt;
    if (end != std::u16string_view::npos)
        append_components(path, text.substr(end + 1));
    return path;
}

// Returns null when a component is missing. The pointer is good only while the lock is held, since
// a reload replaces the tree.
Key* find_key(Tree& tree, const KeyPath& path)
{
    Key* key = &tree.roots[static_cast<std::size_t>(path.root)];
    for (const auto& name : path.names) {
        auto it = key->subkeys.find(name);
        if (it == key->subkeys.end())
            return nullptr;
        key = &it->second;
    }
    return key;
}

// Creates the missing keys along the path, parents included.
Key& make_key(Tree& tree, const KeyPath& path)
{
    Key* key = &tree.roots[static_cast<std::size_t>(path.root)];
    for (std::size_t i = 0; i < path.names.size(); ++i) {
        Key& child = key->subkeys[path.names[i]];
        // A key that exists keeps the spelling it was first given.
        if (child.name.empty())
            child.name = path.spelled[i];
        key = &child;
    }
    return *key;
}

void remove_key(Tree& tree, const KeyPath& path)
{
    if (path.names.empty()) {  // a root stays, emptied
        Key& root = tree.roots[static_cast<std::size_t>(path.root)];
        root.subkeys.clear();
        root.values.clear();
        return;
    }
    KeyPath parentPath = path;
    parentPath.names.pop_back();
    parentPath.spelled.pop_back();
    // If the parent is missing there is nothing to remove, and the call does nothing.
    if (Key* parent = find_key(tree, parentPath))
        parent->subkeys.erase(path.names.back());
}

// --- The text form -------------------------------------------------------------------

std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

// A quoted text at the start of `s`; `s` is advanced past it.
std::optional<std::u16string> read_quoted(std::u16string_view& s)
{
    if (s.empty() || s.front() != u'"')
        return std::nullopt;
    std::u16string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == u'"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'n' || s[i + 1] == u'r')) {
            out += s[++i] == u'n' ? u'\n' : u'\r';
            continue;
        }
        if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
            ++i;
        out += s[i];
    }
    // No closing quote: the result is none and `s` has not been moved.
    return std::nullopt;
}

std::optional<Value> parse_value_line(std::u16string_view line)
{
    Value value;
    // '@' stands for the key's default value, which is stored under the empty name.
    if (line.starts_with(u"@")) {
        line.remove_prefix(1);
    } else {
        auto name = read_quoted(line);
        if (!name)
            return std::nullopt;
        value.name = *name;
    }
    line = trim(line);
    if (!line.starts_with(u"="))
        return std::nullopt;
    line = trim(line.substr(1));
    if (line.starts_with(u"dword:")) {
        auto digits = line.substr(6);
        // At most eight hex digits fit a DWORD, so the shifts below cannot lose bits.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        for (char16_t c : digits) {
            int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            if (v < 0)
                return std::nullopt;
            // "1f" gives 0 << 4 | 1 = 1, then 1 << 4 | 15 = 31.
            value.number = value.number << 4 | static_cast<DWORD>(v);
        }
        value.type = REG_DWORD;
        return value;
    }
    if (line.starts_with(u"expand:")) {
        line.remove_prefix(7);
        value.type = REG_EXPAND_SZ;
    } else if (line.starts_with(u"path:")) {
        line.remove_prefix(5);
        value.relative = true;
    }
    auto text = read_quoted(line);
    // Anything but blanks after the closing quote makes the whole line invalid.
    if (!text || !trim(line).empty())
        return std::nullopt;
    value.text = *text;
    return value;
}

Tree parse(std::u16string_view text, const std::string& origin)
{
    Tree tree;
    Key* current = nullptr;
    int lineNumber = 0;
    auto skip = [&](std::string_view why) { detail::debug_note(origin + ":" + std::to_string(lineNumber) + ": " + std::string(why)); };
    while (!text.empty()) {
        std::size_t end = text.find(u'\n');
        std::u16string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            auto path = line.back() == u']' ? parse_full_path(line.substr(1, line.size() - 2)) : std::nullopt;
            // A bad header clears `current`, so that the values under it are not added to the key
            // before it. Each good header sets the pointer anew, so later inserts cannot leave it
            // stale.
            current = path ? &make_key(tree, *path) : nullptr;
            if (!path)
                skip("not a key of a known root; its values are skipped");
            continue;
        }
        // A bad line is noted and skipped without stopping the parse. When a name is repeated
        // under one key, in whatever case, the last value stays.
        auto value = parse_value_line(line);
        if (!value)
            skip("not a value line");
        else if (!current)
            skip("value outside a known key");
        else
            current->values[fold(value->name)] = std::move(*value);
    }
    return tree;
}

// The reverse of read_quoted: what is escaped here is what that function turns back.
std::u16string quote(std::u16string_view s)
{
    std::u16string out = u"\"";
    for (char16_t c : s) {
        // A raw line break would split the value over two lines, and the parser works line by
        // line.
        if (c == u'\n' || c == u'\r') {
            out += c == u'\n' ? u"\\n" : u"\\r";
            continue;
        }
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

void write_key(std::u16string& out, const Key& key, const std::u16string& path)
{
    // A key with subkeys and no values gets no header of its own, because make_key creates it
    // again from a child's path. A key with neither needs the header, or it would be lost.
    if (!key.values.empty() || key.subkeys.empty()) {
        out += u"[" + path + u"]\n";
        for (const auto& [folded, value] : key.values) {
            out += value.name.empty() ? std::u16string(u"@") : quote(value.name);
            out += u"=";
            if (value.type == REG_DWORD) {
                char digits[9];
                // Eight digits and the closing zero fill the array exactly.
                std::snprintf(digits, sizeof digits, "%08x", value.number);
                out += u"dword:" + utf8_to_wide(digits);
            } else {
                out += (value.type == REG_EXPAND_SZ ? u"expand:" : value.relative ? u"path:" : u"") + quote(value.text);
            }
            out += u"\n";
        }
        out += u"\n";
    }
    // The path is built from the names as written, not the folded ones, so the spelling survives a
    // save and a load.
    for (const auto& [folded, child] : key.subkeys)
        write_key(out, child, path + u"\\" + child.name);
}

std::u16string serialise(const Tree& tree)
{
    // The parser skips this line because of its leading ';'.
    std::u16string out = u"; Registry of the kx platform layer (KX_REGISTRY).\n\n";
    for (const Key& root : tree.roots)
        if (!root.values.empty() || !root.subkeys.empty())
            write_key(out, root, root.name);
    return out;
}

// %NAME% of the environment; names that are not set stay as they are.
std::u16string expand(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test close > i + 1 leaves "%%" as it is, since there is no name between the signs.
        std::size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
        if (close != std::u16string_view::npos && close > i + 1) {
            // For a name that is not set only its first '%' is copied and the scan goes on, so the
            // second one may open another name: "%A%B%" with A unset and B set to "x" gives "%Ax".
            // Inserted text is not expanded again.
            const char* setting = std::getenv(wide_to_utf8(text.substr(i + 1, close - i - 1)).c_str());
            if (setting) {
                out += utf8_to_wide(setting);
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A path relative to the folder of the registry file, made absolute; an absolute path stays.
std::u16string resolve_path(std::u16string_view path, const std::string& registryFile)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path folder = fs::absolute(fs::path(registryFile), failure).parent_path();
    // Joining with an absolute path drops the folder. For a registry file "/opt/kx/reg.txt" the
    // path "../data" becomes "/opt/data"; this is worked out on the text, without following links.
    fs::path resolved = (folder / fs::path(wide_to_utf8(path))).lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path())
        resolved = resolved.parent_path();  // "/opt/kx/." names "/opt/kx", without the slash
    return utf8_to_wide(resolved.string());
}

// resolve_path, each path of a registry file at an absolute path worked out once: what such a
// path resolves to does not change (a registry file named relatively depends on the current
// folder, and is worked out each time). A process reads few of them, and reads them often.
std::u16string resolved_path(std::u16string_view path, const std::string& registryFile)
{
    if (registryFile.empty() || registryFile.front() != '/')
        return resolve_path(path, registryFile);
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::u16string>, std::u16string> resolved;
    // The file is part of the key because the same relative path means another place under another
    // registry file.
    std::pair<std::string, std::u16string> key(registryFile, path);
    // A lock of its own, taken while query_value already holds the registry's. resolve_path takes
    // no lock, so the order stays one way.
    const std::lock_guard lock(mutex);
    if (const auto found = resolved.find(key); found != resolved.end())
        return found->second;
    return resolved.emplace(std::move(key), resolve_path(path, registryFile)).first->second;
}

// --- The live registry ---------------------------------------------------------------

struct FileStamp {
    std::string path;
    bool exists = false;
    struct timespec mtime {};
    off_t size = 0;
    ino_t inode = 0;
    // The path is compared too, so pointing KX_REGISTRY elsewhere counts as a change. The inode
    // shows a file renamed into place even when its time and size are equal.
    bool operator==(const FileStamp& o) const
    {
        return path == o.path && exists == o.exists && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               size == o.size && inode == o.inode;
    }
};

FileStamp current_stamp()
{
    FileStamp stamp;
    if (const char* path = std::getenv("KX_REGISTRY"))
        stamp.path = path;
    struct stat st {};
    // With KX_REGISTRY unset or the file missing, `exists` stays false and the other fields keep
    // their zeros, so two such stamps compare equal.
    if (!stamp.path.empty() && ::stat(stamp.path.c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.mtime = st.st_mtim;
        stamp.size = st.st_size;
        stamp.inode = st.st_ino;
    }
    return stamp;
}

// Holds a path and no Key pointer, because load replaces the whole tree and would leave a pointer
// dangling.
struct OpenKey {
    KeyPath path;
};

bool is_root(HKEY key)
{
    // Root handles are fixed values and not addresses; 0x80000000 plus the index into kRootNames.
    auto value = reinterpret_cast<std::uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x80000002u;
}

// The tree the system reads: the file's content with the edits over it, and the open keys.
// Every access holds the lock, which first reads the file again when it has changed.
class LiveRegistry {
public:
    static LiveRegistry& instance()
    {
        static LiveRegistry* registry = new LiveRegistry;  // lives as long as any caller
        return *registry;
    }

    // The returned guard must be kept for as long as the tree or a handle is in use. The mutex is
    // not recursive: calling lock, edit or reload while holding it would deadlock.
    std::unique_lock<std::mutex> lock()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!loaded_ || !(current_stamp() == stamp_))
            load();
        return guard;
    }

    // The change is applied at once and kept for replay after later loads, so it must capture its
    // data by value. One that throws is not recorded.
    void edit(std::function<void(Tree&)> change)
    {
        auto guard = lock();
        change(tree_);
        edits_.push_back(std::move(change));
    }

    // Loads even when the stamp is unchanged. It takes the mutex directly, since lock might load
    // once more before it.
    void reload(bool dropEdits)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (dropEdits)
            edits_.clear();
        load();
    }

    // The following need the lock held.
    Tree& tree() { return tree_; }
    const std::string& file() const { return stamp_.path; }

    HKEY open(KeyPath path)
    {
        // The object's address serves as the handle, so it is unique among the open keys. It does
        // not move when the map takes over the pointer or grows.
        auto handle = std::make_unique<OpenKey>(OpenKey{std::move(path)});
        HKEY key = reinterpret_cast<HKEY>(handle.get());
        handles_.emplace(key, std::move(handle));
        return key;
    }
    bool close(HKEY key) { return handles_.erase(key) > 0; }

    // The path of a root or an open key; none for an unknown handle.
    std::optional<KeyPath> path_of(HKEY key) const
    {
        // The low bits are the root's index: 0x80000001 gives 1, HKEY_CURRENT_USER.
        if (is_root(key))
            return KeyPath{static_cast<int>(reinterpret_cast<std::uintptr_t>(key) - 0x80000000u), {}, {}};
        auto it = handles_.find(key);
        if (it == handles_.end())
            return std::nullopt;
        // A copy, which lets open_key append the sub key without changing the open handle.
        return it->second->path;
    }

private:
    void load()
    {
        // Taken before the file is read: a write that lands during the read then differs from this
        // stamp, and the next lock loads again.
        stamp_ = current_stamp();
        // Without a file the tree has empty roots and holds just what the edits add.
        tree_ = Tree();
        if (stamp_.exists) {
            std::ifstream file(stamp_.path, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            tree_ = parse(utf8_to_wide(text.str()), stamp_.path);
        } else if (!stamp_.path.empty()) {
            detail::debug_note("registry file " + stamp_.path + " does not exist");
        }
        // Replayed in the order they were made, so edits win over the file's content and a later
        // one over an earlier one.
        for (const auto& edit : edits_)
            edit(tree_);
        loaded_ = true;
    }

    std::mutex mutex_;
    bool loaded_ = false;
    FileStamp stamp_;
    Tree tree_;
    std::vector<std::function<void(Tree&)>> edits_;
    std::unordered_map<HKEY, std::unique_ptr<OpenKey>> handles_;
};

// Throws for a bad key, where the parser would skip it: here the key comes from the program
// itself.
KeyPath require_path(std::u16string_view key)
{
    auto path = parse_full_path(key);
    if (!path)
        throw std::invalid_argument("registry key outside a known root: " + wide_to_utf8(key));
    return *path;
}

constexpr LSTATUS status(DWORD error) { return static_cast<LSTATUS>(error); }

// The bytes that RegQueryValueEx gives for a value, in the wide or the narrow form.
std::string value_bytes(const Value& value, bool wide, const std::string& registryFile)
{
    // The number's bytes in the machine's own order, the same for both forms.
    if (value.type == REG_DWORD)
        return std::string(reinterpret_cast<const char*>(&value.number), sizeof value.number);
    // Expanded at each query, so a changed environment shows at once; the type is still reported
    // as REG_EXPAND_SZ.
    std::u16string text = value.type == REG_EXPAND_SZ ? expand(value.text) : value.text;
    if (value.relative)
        text = resolved_path(text, registryFile);
    // The closing zero is part of the value and of its size: "ab" takes 3 bytes here when the
    // narrow form has one byte per letter, and 6 in the wide form.
    if (!wide)
        return to_narrow(text) + '\0';
    text += u'\0';
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

LSTATUS open_key(HKEY key, std::u16string_view subKey, REGSAM desired, PHKEY result)
{
    if (!result)
        return status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                                    0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */ | 0x40000000 /* GENERIC_WRITE */ |
                                    0x10000000 /* GENERIC_ALL */;
    // The Reg calls are read-only. One write right among those asked for refuses the open, even if
    // the key does not exist.
    if (desired & kWriteRights)
        return status(ERROR_ACCESS_DENIED);
    auto& registry = LiveRegistry::instance();
    auto guard = registry.lock();
    auto path = registry.path_of(key);
    if (!path)
        return status(ERROR_INVALID_HANDLE);
    // An empty sub key leaves the path as it is, which gives a second handle to the same key.
    append_components(*path, subKey);
    if (!find_key(registry.tree(), *path))
        return status(ERROR_FILE_NOT_FOUND);
    *result = registry.open(std::move(*path));
    return status(ERROR_SUCCESS);
}

LSTATUS query_value(HKEY key, std::u16string_view name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize, bool wide)
{
    // `reserved` must be null, and a buffer without a size cannot be filled safely within its
    // bounds.
    if (reserved || (data && !dataSize))
        return status(ERROR_INVALID_PARAMETER);
    auto& registry = LiveRegistry::instance();
    auto guard = registry.lock();
    auto path = registry.path_of(key);
    if (!path)
        return status(ERROR_INVALID_HANDLE);
    // The path is looked up anew at each query: a handle whose key has gone gives
    // ERROR_KEY_DELETED, and works again if the key comes back.
    Key* found = find_key(registry.tree(), *path);
    if (!found)
        return status(ERROR_KEY_DELETED);
    auto it = found->values.find(fold(name));
    if (it == found->values.end())
        return status(ERROR_FILE_NOT_FOUND);
    std::string bytes = value_bytes(it->second, wide, registry.file());
    if (type)
        *type = it->second.type;
    // With neither buffer nor size the call just tells whether the value exists, and its type.
    if (!dataSize)
        return status(ERROR_SUCCESS);
    // Saved first, because the caller's size is overwritten with the needed one, also when only
    // the size is asked for or the buffer is too small.
    DWORD available = *dataSize;
    *dataSize = static_cast<DWORD>(bytes.size());
    if (!data)
        return status(ERROR_SUCCESS);
    // Wide "ab" needs 6 bytes: with room for 4 the caller gets ERROR_MORE_DATA, a size of 6 and an
    // untouched buffer.
    if (available < bytes.size())
        return status(ERROR_MORE_DATA);
    std::memcpy(data, bytes.data(), bytes.size());
    return status(ERROR_SUCCESS);
}

void set_value(std::u16string_view key, Value value)
{
    // The path is parsed while the closure is built, so a bad key throws before the edit takes the
    // lock or is recorded.
    LiveRegistry::instance().edit([path = require_path(key), value](Tree& tree) { make_key(tree, path).values[fold(value.name)] = value; });
}

// A null name means the same as an empty one: the key itself when opening, the default value when
// querying.
std::u16string_view wide_or_empty(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }
std::u16string narrow_or_empty(LPCSTR text) { return text ? to_wide(text) : std::u16string(); }

}  // namespace

void SetValue(std::u16string_view key, std::u16string_view name, std::u16string_view text, DWORD type)
{
    // Text stored as REG_DWORD would be lost, since value_bytes and write_key use the number for
    // that type.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw std::invalid_argument("registry text values are REG_SZ or REG_EXPAND_SZ");
    set_value(key, Value{std::u16string(name), type, std::u16string(text), 0});
}

void SetPathValue(std::u16string_view key, std::u16string_view name, std::u16string_view path)
{
    // The path is stored as given and made absolute at each query, so it follows the folder of the
    // registry file in use.
    set_value(key, Value{std::u16string(name), REG_SZ, std::u16string(path), 0, true});
}

void SetValue(std::u16string_view key, std::u16string_view name, DWORD number)
{
    set_value(key, Value{std::u16string(name), REG_DWORD, {}, number});
}

void RemoveKey(std::u16string_view key)
{
    // Recorded like any other edit, so a key that the file still holds is removed again after each
    // load.
    LiveRegistry::instance().edit([path = require_path(key)](Tree& tree) { remove_key(tree, path); });
}

std::string Text()
{
    auto& registry = LiveRegistry::instance();
    auto guard = registry.lock();
    // Built from the tree, edits included; comments and skipped lines of the file do not appear in
    // it.
    return wide_to_utf8(serialise(registry.tree()));
}

bool Save(const std::string& path)
{
    // Text releases the lock before the file is written. The edits stay recorded, so if `path` is
    // the registry file they are replayed over the saved content at the next load.
    const std::string text = Text();
    // Written into a fresh file beside and renamed into place, so that no reader ever sees
    // half a file and no planted link is followed.
    std::string written = path + ".XXXXXX";
    const int fd = ::mkostemp(written.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is tried again with `done` unchanged; a short one continues after
        // the bytes already written. A result of 0 counts as failure, which keeps the loop from
        // spinning.
        ok = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // close stands first so that it runs even when a write has failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(written.c_str(), path.c_str()) != 0) {
        ::unlink(written.c_str());
        return false;
    }
    return true;
}

// Keeps the edits and replays them over the file's content, whereas Reset drops them and leaves
// the file's content alone.
void Reload() { LiveRegistry::instance().reload(false); }
void Reset() { LiveRegistry::instance().reload(true); }

}  // namespace platform::registry

using namespace platform::registry;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return open_key(key, wide_or_empty(subKey), desired, result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return open_key(key, narrow_or_empty(subKey), desired, result);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return query_value(key, wide_or_empty(valueName), reserved, type, data, dataSize, true);
}

// Differs from the wide call in the name's form and in the text bytes returned, so the sizes of
// the two calls are not interchangeable.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return query_value(key, narrow_or_empty(valueName), reserved, type, data, dataSize, false);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Roots are not in the handle table; closing one succeeds and changes nothing.
    if (is_root(key))
        return status(ERROR_SUCCESS);
    auto& registry = LiveRegistry::instance();
    auto guard = registry.lock();
    // A handle that is not in the table, such as one already closed, gives ERROR_INVALID_HANDLE.
    return status(registry.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}
