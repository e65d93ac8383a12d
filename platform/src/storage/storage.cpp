/*
 * Implements a structured storage tree held in memory: storages and streams that callers create,
 * open, copy, move, rename, enumerate and destroy through COM interfaces. A Storage is a handle,
 * made of a shared Document, a node in its tree and an access mode; the handles on one document
 * share its mutex and dirty flag. The node's openers count enforces exclusive opening, and its
 * reverted flag cuts off handles whose element has gone. Copying between storages takes a detached
 * snapshot under the lock, then writes it through the destination's public interface with the lock
 * released.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/comptr.h"
#include "storage_impl.h"

namespace platform::storage {

namespace {

// A child element is opened exclusively, for reading, writing or both; creating may replace.
HRESULT check_child_mode(DWORD mode, bool create)
{
    // STGM_CREATE is allowed when creating and refused when opening. Any bit outside the two masks
    // fails here, so transacted or delete-on-release modes do not reach the tree.
    const DWORD allowed = kAccessMask | kShareMask | (create ? STGM_CREATE : 0);
    if (mode & ~allowed) return STG_E_INVALIDFLAG;
    // Having all the access bits set at once is refused before can_read or can_write interprets
    // the mode.
    if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    return S_OK;
}

// A child may not be opened with access its parent lacks.
bool within(DWORD child, DWORD parent)
{
    // Each kind of access is tested separately: a read-only child fits under a read-write parent,
    // while a read-write child under a read-only parent fails on the write half.
    return (!can_read(child) || can_read(parent)) && (!can_write(child) || can_write(parent));
}

// Names are compared through name_key, the same key the children map uses, so an exclusion matches
// just what a lookup would match. The SNB is an array of pointers ended by a null one; a null SNB
// excludes nothing.
bool is_excluded(SNB names, std::u16string_view name)
{
    if (!names) return false;
    const std::u16string key = name_key(name);
    for (OLECHAR** p = names; *p; ++p)
        if (name_key(*p) == key) return true;
    return false;
}

// Writes from the destination's current position, which for a stream just created is its start. An
// empty source makes no Write call and succeeds.
HRESULT copy_stream_bytes(const StreamNode& source, IStream* destination)
{
    const auto& bytes = source.bytes;
    for (std::size_t done = 0; done < bytes.size();) {
        // Write takes a 32-bit count, so a size_t length is cut into pieces of at most 1 GiB: 2.5
        // GiB goes out as 1, 1 and 0.5 GiB.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        ULONG written = 0;
        if (HRESULT hr = destination->Write(bytes.data() + done, chunk, &written); FAILED(hr)) return hr;
        // A short write that still reports success is turned into a failure; going on would leave
        // a gap in the copy.
        if (written != chunk) return STG_E_MEDIUMFULL;
        done += chunk;
    }
    return S_OK;
}

struct Exclusions {
    bool streams = false;
    bool storages = false;
    SNB names = nullptr;  // the top level only
};

// Declared ahead because copy_element and copy_contents call each other, one level of the tree per
// round.
HRESULT copy_contents(const StorageNode& source, IStorage* destination, const Exclusions& exclude);

// Writes one detached element into destination under name. With overwrite (CopyTo) a stream replaces
// one of that name and a storage merges into one; without (MoveElementTo) a name in use is refused.
HRESULT copy_element(const Element& element, IStorage* destination, const OLECHAR* name, bool overwrite)
{
    constexpr DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    HRESULT hr = S_OK;
    if (auto* stream = dynamic_cast<const StreamNode*>(&element)) {
        // The target is released at the end of this block, so the exclusively opened element is
        // closed before its times are set below.
        CComPtr<IStream> target;
        hr = destination->CreateStream(name, mode | (overwrite ? STGM_CREATE : 0), 0, 0, &target);
        if (SUCCEEDED(hr)) hr = copy_stream_bytes(*stream, target);
    } else {
        CComPtr<IStorage> target;
        // Without overwrite, the not-found code is put in by hand to skip opening and go straight
        // to creation, which then refuses a name in use. With overwrite, a Storage destination
        // also answers not found when the name belongs to a stream, and the STGM_CREATE below then
        // replaces that stream with a storage.
        hr = overwrite ? destination->OpenStorage(name, nullptr, mode, nullptr, 0, &target) : STG_E_FILENOTFOUND;
        if (hr == STG_E_FILENOTFOUND)
            hr = destination->CreateStorage(name, mode | (overwrite ? STGM_CREATE : 0), 0, 0, &target);
        // Nested levels get an empty Exclusions, so the caller's exclusions act on the direct
        // children of the copied storage.
        if (SUCCEEDED(hr)) hr = copy_contents(dynamic_cast<const StorageNode&>(element), target, Exclusions{});
    }
    // Times are set last, after the content has been written. If both creation and modification
    // time are zero the call is skipped, and the access time is passed as null so the destination
    // keeps its own.
    if (SUCCEEDED(hr) && (element.ctime.dwLowDateTime || element.ctime.dwHighDateTime || element.mtime.dwLowDateTime ||
                          element.mtime.dwHighDateTime))
        hr = destination->SetElementTimes(name, &element.ctime, nullptr, &element.mtime);
    return hr;
}

HRESULT copy_contents(const StorageNode& source, IStorage* destination, const Exclusions& exclude)
{
    // Class and state bits come first and need a writable destination, so a read-only Storage is
    // refused before any child is copied. The first failure ends the copy, and children already
    // written stay in the destination.
    if (HRESULT hr = destination->SetClass(source.clsid); FAILED(hr)) return hr;
    // The full mask replaces the destination's state bits instead of mixing them with its old
    // ones.
    if (HRESULT hr = destination->SetStateBits(source.stateBits, ~DWORD{0}); FAILED(hr)) return hr;
    for (auto& [key, child] : source.children) {
        const bool isStream = child->type() == STGTY_STREAM;
        if ((isStream && exclude.streams) || (!isStream && exclude.storages) || is_excluded(exclude.names, child->name))
            continue;
        if (HRESULT hr = copy_element(*child, destination, child->name.c_str(), true); FAILED(hr)) return hr;
    }
    return S_OK;
}

// A snapshot of a storage's elements, as real enumerators give.
struct EnumEntry {
    std::u16string name;
    STATSTG stat;  // without its name
};

// Walks a fixed list of entries without taking the document lock, since the list is const and
// separate from the tree. Elements added, renamed or destroyed after EnumElements do not show up
// here.
class Enumerator final : public ComObject<IEnumSTATSTG> {
public:
    Enumerator(std::shared_ptr<const std::vector<EnumEntry>> entries, std::size_t next)
        : entries_(std::move(entries)), next_(next)
    {
    }

    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override
    {
        if (pceltFetched) *pceltFetched = 0;
        // The count may be left out when exactly one entry is asked for, because the return code
        // then tells whether it was delivered.
        if (!rgelt || (!pceltFetched && celt != 1)) return STG_E_INVALIDPOINTER;
        if (faults::Fail("IEnumSTATSTG::Next")) return STG_E_INSUFFICIENTMEMORY;
        ULONG fetched = 0;
        for (; fetched < celt && next_ < entries_->size(); ++fetched, ++next_) {
            const EnumEntry& entry = (*entries_)[next_];
            // Adds room for the terminator: "abc" needs (3 + 1) * 2 = 8 bytes. The caller owns the
            // name and frees it with CoTaskMemFree.
            const std::size_t bytes = (entry.name.size() + 1) * sizeof(OLECHAR);
            auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (!name) {
                // The caller is told that zero entries were fetched, so it would not free the
                // names handed out earlier in this call; they are released here.
                for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(rgelt[i].pwcsName);
                return STG_E_INSUFFICIENTMEMORY;
            }
            std::memcpy(name, entry.name.c_str(), bytes);
            rgelt[fetched] = entry.stat;
            // Has to follow the struct assignment, which would otherwise overwrite the pointer.
            rgelt[fetched].pwcsName = name;
        }
        if (pceltFetched) *pceltFetched = fetched;
        // Asking for 5 with 3 left fills 3 entries and returns S_FALSE.
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        // next_ stays at or below the size, so this cannot wrap around. With 10 entries and next_
        // at 8, Skip(5) finds 2 left, stops at 10 and returns S_FALSE.
        const std::size_t left = entries_->size() - next_;
        next_ += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    // The clone shares the entry list and starts at the current position; after that the two
    // cursors move independently.
    HRESULT Clone(IEnumSTATSTG** ppenum) override
    {
        if (!ppenum) return STG_E_INVALIDPOINTER;
        *ppenum = new (std::nothrow) Enumerator(entries_, next_);
        return *ppenum ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

private:
    const std::shared_ptr<const std::vector<EnumEntry>> entries_;
    std::size_t next_;
};

}  // namespace

// Takes no lock itself: the creating method already holds the document mutex while the openers
// count is raised.
Storage::Storage(std::shared_ptr<Document> doc, std::shared_ptr<StorageNode> node, DWORD mode, bool root)
    : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), root_(root)
{
    ++node_->openers;
}

// Lowering openers lets the element be opened, replaced, renamed or moved again. The lock is
// released when the body ends, before doc_ is destroyed, so the mutex outlives its guard even when
// this is the last reference to the document.
Storage::~Storage()
{
    std::lock_guard lock(doc_->mutex);
    --node_->openers;
    if (root_) doc_->close(can_write(mode_));
}

// Reads the reverted flag from the shared node, so the caller must hold the document mutex. The
// same goes for writable, create_child and open_child.
HRESULT Storage::usable() const { return node_->reverted ? STG_E_REVERTED : S_OK; }

HRESULT Storage::writable() const
{
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    return can_write(mode_) ? S_OK : STG_E_ACCESSDENIED;
}

// Runs all its checks before changing the tree, so a refused call leaves the children as they
// were. The caller wraps the created node in a handle while still holding the lock.
HRESULT Storage::create_child(const OLECHAR* name, DWORD mode, DWORD type, std::shared_ptr<Element>& created)
{
    if (HRESULT hr = check_child_mode(mode, true); FAILED(hr)) return hr;
    if (HRESULT hr = check_name(name); FAILED(hr)) return hr;
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    if (!within(mode, mode_)) return STG_E_ACCESSDENIED;
    std::u16string key = name_key(name);
    auto it = node_->children.find(key);
    if (it != node_->children.end()) {
        if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        // Replacing what another object has open would pull it from under that object.
        if (it->second->openers) return STG_E_ACCESSDENIED;
    }
    // The new node is allocated before the old one is touched, so a bad_alloc here keeps the
    // existing element. Replacing may change the type, since the old element's type is not
    // compared.
    if (type == STGTY_STREAM)
        created = std::make_shared<StreamNode>(name);
    else
        created = std::make_shared<StorageNode>(name);
    if (it != node_->children.end()) {
        // The old element itself has no openers at this point, but a stream deeper inside may
        // still be open after the storages above it were released.
        revert_all(*it->second);  // anything still open below the old element
        it->second = created;
    } else {
        node_->children.emplace(std::move(key), created);
    }
    doc_->dirty = true;
    return S_OK;
}

// Finds an existing child and enforces exclusive use through its openers count. Access is checked
// before the lookup, so a mode the parent cannot grant is denied whether or not the name exists.
HRESULT Storage::open_child(const OLECHAR* name, DWORD mode, DWORD type, std::shared_ptr<Element>& opened)
{
    if (HRESULT hr = check_child_mode(mode, false); FAILED(hr)) return hr;
    if (HRESULT hr = check_name(name); FAILED(hr)) return hr;
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (!within(mode, mode_)) return STG_E_ACCESSDENIED;
    auto element = node_->find(name);
    // An element of the other type counts as not found; copy_element relies on this answer to fall
    // back to creating a storage.
    if (!element || element->type() != type) return STG_E_FILENOTFOUND;
    if (element->openers) return STG_E_ACCESSDENIED;
    opened = std::move(element);
    return S_OK;
}

HRESULT Storage::CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm)
{
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (faults::Fail("IStorage::CreateStream")) return STG_E_INSUFFICIENTMEMORY;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    try {
        std::lock_guard lock(doc_->mutex);
        std::shared_ptr<Element> created;
        if (HRESULT hr = create_child(pwcsName, grfMode, STGTY_STREAM, created); FAILED(hr)) return hr;
        *ppstm = new Stream(doc_, std::static_pointer_cast<StreamNode>(created), grfMode);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT Storage::OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm)
{
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (faults::Fail("IStorage::OpenStream")) return STG_E_INSUFFICIENTMEMORY;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    try {
        std::lock_guard lock(doc_->mutex);
        std::shared_ptr<Element> opened;
        if (HRESULT hr = open_child(pwcsName, grfMode, STGTY_STREAM, opened); FAILED(hr)) return hr;
        *ppstm = new Stream(doc_, std::static_pointer_cast<StreamNode>(opened), grfMode);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT Storage::CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (faults::Fail("IStorage::CreateStorage")) return STG_E_INSUFFICIENTMEMORY;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    try {
        std::lock_guard lock(doc_->mutex);
        std::shared_ptr<Element> created;
        if (HRESULT hr = create_child(pwcsName, grfMode, STGTY_STORAGE, created); FAILED(hr)) return hr;
        *ppstg = new Storage(doc_, std::static_pointer_cast<StorageNode>(created), grfMode, false);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT Storage::OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                             IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (faults::Fail("IStorage::OpenStorage")) return STG_E_INSUFFICIENTMEMORY;
    if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
    try {
        // The lock covers both the openers check in open_child and the constructor that raises the
        // count. Releasing it in between would let two threads open the same storage.
        std::lock_guard lock(doc_->mutex);
        std::shared_ptr<Element> opened;
        if (HRESULT hr = open_child(pwcsName, grfMode, STGTY_STORAGE, opened); FAILED(hr)) return hr;
        *ppstg = new Storage(doc_, std::static_pointer_cast<StorageNode>(opened), grfMode, false);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Copies this storage's class, state bits and children into pstgDest. Needs read access here,
// while write access is checked by the destination's own methods. Children open elsewhere do not
// block the copy.
HRESULT Storage::CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest)
{
    if (!pstgDest || (ciidExclude && !rgiidExclude)) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStorage::CopyTo")) return STG_E_WRITEFAULT;
    Exclusions exclude;
    exclude.names = snbExclude;
    for (DWORD i = 0; i < ciidExclude; ++i) {
        // Interface IDs other than these two are ignored. The flags accumulate, so listing both
        // leaves just the class and state bits to copy.
        exclude.streams |= rgiidExclude[i] == IID_IStream;
        exclude.storages |= rgiidExclude[i] == IID_IStorage;
    }
    try {
        // Copy from a snapshot, with our lock released: the destination may be in this same tree.
        std::shared_ptr<Element> snapshot;
        {
            std::lock_guard lock(doc_->mutex);
            if (HRESULT hr = usable(); FAILED(hr)) return hr;
            if (!can_read(mode_)) return STG_E_ACCESSDENIED;
            // Working from a copy also keeps the walk finite when the destination lies inside this
            // storage: elements written there do not appear in the snapshot.
            snapshot = deep_copy(*node_);
        }
        return copy_contents(static_cast<const StorageNode&>(*snapshot), pstgDest, exclude);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Copies or moves one child under a new name. A move is a copy followed by DestroyElement, so it
// needs both read and write access here; a plain copy needs read access.
HRESULT Storage::MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName, DWORD grfFlags)
{
    if (!pstgDest) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStorage::MoveElementTo")) return STG_E_WRITEFAULT;
    if (HRESULT hr = check_name(pwcsName); FAILED(hr)) return hr;
    if (HRESULT hr = check_name(pwcsNewName); FAILED(hr)) return hr;
    if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    const bool move = grfFlags == STGMOVE_MOVE;
    try {
        std::shared_ptr<Element> snapshot;
        {
            std::lock_guard lock(doc_->mutex);
            if (HRESULT hr = move ? writable() : usable(); FAILED(hr)) return hr;
            if (!can_read(mode_)) return STG_E_ACCESSDENIED;
            auto element = node_->find(pwcsName);
            if (!element) return STG_E_FILENOTFOUND;
            // A move ends by destroying the original, which would revert its open handles, so it
            // is refused while the element is open. A copy is not.
            if (move && element->openers) return STG_E_ACCESSDENIED;
            // Moving a storage into itself would destroy the copy along with the original.
            auto* target = dynamic_cast<Storage*>(pstgDest);
            // Catches, for example, moving A into A\B. The test applies when the destination is
            // this Storage class; for another IStorage implementation the cast gives null and the
            // test is skipped.
            if (move && target && contains(*element, target->node_.get())) return STG_E_ACCESSDENIED;
            snapshot = deep_copy(*element);
        }
        // The lock is free by now, because the destination may use the same mutex. The original is
        // destroyed after the whole copy has succeeded, so a failed copy leaves it in place.
        // Moving an element onto its own name in the same storage stops here with
        // STG_E_FILEALREADYEXISTS.
        if (HRESULT hr = copy_element(*snapshot, pstgDest, pwcsNewName, false); FAILED(hr)) return hr;
        return move ? DestroyElement(pwcsName) : S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT Storage::Commit(DWORD grfCommitFlags)
{
    if (grfCommitFlags & ~kCommitFlags) return STG_E_INVALIDFLAG;
    if (faults::Fail("IStorage::Commit")) return STG_E_WRITEFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    // Direct mode: a child's changes are in the tree already; the root writes the tree to its file.
    if (!root_ || !can_write(mode_)) return S_OK;
    return doc_->commit(!(grfCommitFlags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE));
}

// Only the root handle reverts the document; on any other storage the call succeeds and changes
// nothing. Write access is not required.
HRESULT Storage::Revert()
{
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    return root_ ? doc_->revert() : S_OK;
}

HRESULT Storage::EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum)
{
    if (!ppenum) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    if (faults::Fail("IStorage::EnumElements")) return STG_E_INSUFFICIENTMEMORY;
    if (reserved1 || reserved2 || reserved3) return STG_E_INVALIDPARAMETER;
    try {
        std::lock_guard lock(doc_->mutex);
        if (HRESULT hr = usable(); FAILED(hr)) return hr;
        auto entries = std::make_shared<std::vector<EnumEntry>>();
        entries->reserve(node_->children.size());
        for (auto& [key, child] : node_->children) {
            // The name is kept apart from the STATSTG because Next has to allocate a fresh copy
            // for each entry it returns.
            EnumEntry& entry = entries->emplace_back(EnumEntry{child->name, {}});
            fill_stat(*child, 0, STATFLAG_NONAME, entry.stat);
        }
        *ppenum = new Enumerator(std::move(entries), 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Unlike create_child, this does not refuse an element that is open; its handles are cut off
// instead. Nodes must be marked before the erase, which invalidates the iterator and may free the
// subtree.
HRESULT Storage::DestroyElement(const OLECHAR* pwcsName)
{
    if (HRESULT hr = check_name(pwcsName); FAILED(hr)) return hr;
    if (faults::Fail("IStorage::DestroyElement")) return STG_E_WRITEFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    auto it = node_->children.find(name_key(pwcsName));
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    // Objects still open on the element keep their node alive and answer STG_E_REVERTED from now on.
    revert_all(*it->second);
    node_->children.erase(it);
    doc_->dirty = true;
    return S_OK;
}

HRESULT Storage::RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName)
{
    if (HRESULT hr = check_name(pwcsOldName); FAILED(hr)) return hr;
    if (HRESULT hr = check_name(pwcsNewName); FAILED(hr)) return hr;
    if (faults::Fail("IStorage::RenameElement")) return STG_E_WRITEFAULT;
    try {
        std::lock_guard lock(doc_->mutex);
        if (HRESULT hr = writable(); FAILED(hr)) return hr;
        auto it = node_->children.find(name_key(pwcsOldName));
        if (it == node_->children.end()) return STG_E_FILENOTFOUND;
        std::u16string newKey = name_key(pwcsNewName);
        // An equal key means the new name maps to the same entry, so it is allowed and just
        // updates the stored spelling. Otherwise a name in use is refused, with no replacing.
        if (newKey != it->first && node_->children.count(newKey)) return STG_E_FILEALREADYEXISTS;
        if (it->second->openers) return STG_E_ACCESSDENIED;
        // Holds a reference so that the node survives the erase. The entry has to be removed and
        // inserted again because a map key cannot be changed in place; the node and everything
        // below it stay the same objects.
        auto element = it->second;
        node_->children.erase(it);
        element->name = pwcsNewName;
        node_->children.emplace(std::move(newKey), std::move(element));
        doc_->dirty = true;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT Storage::SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                 const FILETIME* pmtime)
{
    if (faults::Fail("IStorage::SetElementTimes")) return STG_E_WRITEFAULT;
    // A null name sets the times of this storage itself.
    if (pwcsName)
        if (HRESULT hr = check_name(pwcsName); FAILED(hr)) return hr;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    std::shared_ptr<Element> element = pwcsName ? node_->find(pwcsName) : node_;
    if (!element) return STG_E_FILENOTFOUND;
    // A null time pointer leaves that time as it is. The document is marked dirty even if the
    // values turn out equal.
    if (pctime) element->ctime = *pctime;
    if (patime) element->atime = *patime;
    if (pmtime) element->mtime = *pmtime;
    doc_->dirty = true;
    return S_OK;
}

HRESULT Storage::SetClass(REFCLSID clsid)
{
    if (faults::Fail("IStorage::SetClass")) return STG_E_WRITEFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    // Compared before the assignment, so setting the same class again does not mark the document
    // dirty.
    if (node_->clsid != clsid) doc_->dirty = true;
    node_->clsid = clsid;
    return S_OK;
}

HRESULT Storage::SetStateBits(DWORD grfStateBits, DWORD grfMask)
{
    if (faults::Fail("IStorage::SetStateBits")) return STG_E_WRITEFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = writable(); FAILED(hr)) return hr;
    // Bits outside the mask keep their value. With state 0x0F, new bits 0xA0 and mask 0xF0, the
    // result is 0x0F | 0xA0 = 0xAF.
    const DWORD bits = (node_->stateBits & ~grfMask) | (grfStateBits & grfMask);
    if (bits != node_->stateBits) doc_->dirty = true;
    node_->stateBits = bits;
    return S_OK;
}

HRESULT Storage::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStorage::Stat")) return STG_E_INSUFFICIENTMEMORY;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    return fill_stat(*node_, mode_, grfStatFlag, *pstatstg);
}

// Serialises the tree from this storage's node downwards, so a nested storage can be saved on its
// own. Works on a read-only handle and leaves the dirty flag alone.
HRESULT Storage::save(std::vector<BYTE>& bytes)
{
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    return save_compound_file(*node_, bytes);
}

}  // namespace platform::storage

using namespace platform::storage;

// Builds a new document with an unnamed root node and returns a read-write root handle. That
// handle keeps the document alive after the local pointer goes, and the guard, declared after doc,
// is released before it.
HRESULT StgCreateMemoryStorage(IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (platform::faults::Fail("StgCreateMemoryStorage")) return STG_E_INSUFFICIENTMEMORY;
    try {
        auto doc = std::make_shared<Document>();
        doc->root = std::make_shared<StorageNode>(std::u16string());
        std::lock_guard lock(doc->mutex);
        *ppstg = new Storage(doc, doc->root, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, true);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}
