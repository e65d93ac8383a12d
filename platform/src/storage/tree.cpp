/*
 * Holds the parts of the storage tree that do not depend on an open object: the rules for names,
 * access to stream content and the recursive walks over elements. Lookup goes through name_key,
 * which is what makes names case-insensitive, while each element keeps its name as given. Nothing
 * here takes the document's lock, so callers working on a shared tree must hold it.
 */
#include <cstring>

#include "storage_impl.h"

// After our headers: glib defines TRUE and FALSE as macros.
#include <glib.h>

namespace platform::storage {

// Each unit is mapped in place, so a key is as long as its name, which matters because NameOrder
// compares lengths first. "Data" and "DATA" give the same key.
std::u16string name_key(std::u16string_view name)
{
    // Compound files compare names by the simple upper-case mapping of each UTF-16 character.
    std::u16string key(name);
    for (char16_t& c : key) {
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        } else if (c < 0xD800 || c > 0xDFFF) {
            // Surrogates are skipped, and a result that does not fit one UTF-16 unit is dropped in
            // favour of the original character.
            gunichar upper = g_unichar_toupper(c);
            if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
        }
    }
    return key;
}

// The length limit counts UTF-16 units, so a surrogate pair uses up two.
bool is_valid_name(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxElementNameLength) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
        // Only whole surrogate pairs: a name must survive the trip through UTF-8 into a file.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The scan stops one unit past the limit at the latest, and that extra unit is what makes
// is_valid_name refuse the name.
HRESULT check_name(const OLECHAR* name)
{
    if (!name) return STG_E_INVALIDPOINTER;
    // Bounded scan: an overlong name is refused without reading past what a name may hold.
    std::size_t length = 0;
    while (length <= kMaxElementNameLength && name[length]) ++length;
    return is_valid_name(std::u16string_view(name, length)) ? S_OK : STG_E_INVALIDNAME;
}

void StreamNode::read(ULONGLONG offset, void* into, std::size_t count) const
{
    if (count == 0) return;
    if (stored)
        stored->read(offset, into, count);
    else
        std::memcpy(into, bytes.data() + offset, count);
}

// Loads into a local vector first: if the allocation throws, the node is still stored and
// readable. The read must also come before stored is reset, since read() picks its source by it.
void StreamNode::own()
{
    if (!stored) return;
    std::vector<BYTE> content(storedSize);
    read(0, content.data(), content.size());
    bytes = std::move(content);
    stored.reset();
}

std::shared_ptr<Element> StorageNode::find(std::u16string_view name) const
{
    auto it = children.find(name_key(name));
    return it == children.end() ? nullptr : it->second;
}

// Objects opened on these nodes notice the mark at their next call; the nodes themselves stay
// linked and keep their content.
void revert_all(Element& element)
{
    element.reverted = true;
    if (auto* storage = dynamic_cast<StorageNode*>(&element))
        for (auto& [key, child] : storage->children) revert_all(*child);
}

// Stored content is read into the copy's own bytes, so the copy does not depend on the source's
// compound file. The opener count and the reverted mark are not copied. May throw std::bad_alloc.
std::shared_ptr<Element> deep_copy(const Element& element)
{
    auto copy_common = [&](Element& copy) {
        copy.ctime = element.ctime;
        copy.mtime = element.mtime;
        copy.atime = element.atime;
    };
    if (auto* stream = dynamic_cast<const StreamNode*>(&element)) {
        auto copy = std::make_shared<StreamNode>(stream->name);
        copy_common(*copy);
        copy->bytes.resize(stream->size());
        stream->read(0, copy->bytes.data(), copy->bytes.size());
        return copy;
    }
    auto& storage = dynamic_cast<const StorageNode&>(element);
    auto copy = std::make_shared<StorageNode>(storage.name);
    copy_common(*copy);
    copy->clsid = storage.clsid;
    copy->stateBits = storage.stateBits;
    for (auto& [key, child] : storage.children) copy->children.emplace(key, deep_copy(*child));
    return copy;
}

// Compares addresses, not names, so a deep copy does not count as the same element.
bool contains(const Element& element, const Element* target)
{
    if (&element == target) return true;
    if (auto* storage = dynamic_cast<const StorageNode*>(&element))
        for (auto& [key, child] : storage->children)
            if (contains(*child, target)) return true;
    return false;
}

HRESULT fill_stat(const Element& element, DWORD mode, DWORD statFlag, STATSTG& stat)
{
    // Checked before stat is touched, so a bad flag leaves the caller's structure alone.
    if (statFlag != STATFLAG_DEFAULT && statFlag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    stat = STATSTG{};
    stat.type = element.type();
    stat.mtime = element.mtime;
    stat.ctime = element.ctime;
    stat.atime = element.atime;
    stat.grfMode = mode;
    if (auto* stream = dynamic_cast<const StreamNode*>(&element)) {
        stat.cbSize.QuadPart = stream->size();
    } else {
        auto& storage = dynamic_cast<const StorageNode&>(element);
        stat.clsid = storage.clsid;
        stat.grfStateBits = storage.stateBits;
    }
    if (statFlag == STATFLAG_DEFAULT) {
        // Room for the terminator too: a name of 4 characters takes 10 bytes. The caller frees the
        // block with CoTaskMemFree.
        const std::size_t bytes = (element.name.size() + 1) * sizeof(OLECHAR);
        stat.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!stat.pwcsName) return STG_E_INSUFFICIENTMEMORY;
        std::memcpy(stat.pwcsName, element.name.c_str(), bytes);
    }
    return S_OK;
}

}  // namespace platform::storage
