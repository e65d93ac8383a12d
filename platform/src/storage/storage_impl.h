// The storage tree behind our IStorage and IStream objects (internal to the platform library).
//
// A document is one tree with one lock: every object opened from it (storages, streams, their clones)
// holds the document and its own node, so nodes outlive their parent's removal and objects never
// dangle. A removed or released element is marked reverted and its objects fail with STG_E_REVERTED.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/faults.h"
#include "platform/storage.h"

namespace platform::storage {

// An element's name as compound files order and compare it: upper case, shorter names first.
std::u16string name_key(std::u16string_view name);
struct NameOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};
// S_OK, STG_E_INVALIDPOINTER for null, STG_E_INVALIDNAME for a name a compound file cannot hold.
HRESULT check_name(const OLECHAR* name);
bool is_valid_name(std::u16string_view name);

struct Element {
    explicit Element(std::u16string name) : name(std::move(name)) {}
    virtual ~Element() = default;
    virtual DWORD type() const = 0;

    std::u16string name;
    FILETIME ctime{}, mtime{}, atime{};
    unsigned openers = 0;  // open objects (clones included): an open element cannot be opened again
    bool reverted = false;
};

// A stream's content still in the compound file it was read from (compound_file.cpp), read from there
// when asked, so that it goes from libgsf to the reader once. Reading cannot fail: the opening read every
// stored stream through once, and the bytes behind it do not change.
class StoredContent {
public:
    virtual ~StoredContent() = default;
    // Reads count bytes at offset, all within the stream.
    virtual void read(ULONGLONG offset, void* into, std::size_t count) = 0;
};

struct StreamNode final : Element {
    using Element::Element;
    DWORD type() const override { return STGTY_STREAM; }
    ULONGLONG size() const { return stored ? storedSize : bytes.size(); }
    // Reads count bytes at offset, all within size().
    void read(ULONGLONG offset, void* into, std::size_t count) const;
    // Takes stored content into bytes, before its first change (may throw std::bad_alloc).
    void own();

    std::vector<BYTE> bytes;  // the content, unless it is still stored
    std::unique_ptr<StoredContent> stored;
    ULONGLONG storedSize = 0;
};

struct StorageNode final : Element {
    using Element::Element;
    DWORD type() const override { return STGTY_STORAGE; }
    std::shared_ptr<Element> find(std::u16string_view name) const;

    CLSID clsid{};
    DWORD stateBits = 0;
    std::map<std::u16string, std::shared_ptr<Element>, NameOrder> children;  // by name_key
};

// Marks the element and everything below it reverted.
void revert_all(Element& element);
// A detached copy of the element and everything below it, nothing open.
std::shared_ptr<Element> deep_copy(const Element& element);
// Whether target is element itself or lies below it.
bool contains(const Element& element, const Element* target);

// Fills a STATSTG (the name allocated with CoTaskMemAlloc unless STATFLAG_NONAME).
HRESULT fill_stat(const Element& element, DWORD mode, DWORD statFlag, STATSTG& stat);

struct Document {
    std::mutex mutex;
    std::shared_ptr<StorageNode> root;  // null for a lone memory stream
    bool dirty = false;                 // changed since read or last committed
    // The compound file the root commits to; empty for a tree in memory.
    std::string path;
    bool transacted = false;
    bool deleteOnRelease = false;

    // The root's Commit and Revert, with the lock held (compound_file.cpp). A durable commit is on the
    // disk when it returns; any other may still be in the disk cache.
    HRESULT commit(bool durable);
    HRESULT revert();
    // The root's final Release, with the lock held.
    void close(bool writable) noexcept;
};

constexpr DWORD kAccessMask = 3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kCommitFlags = STGC_OVERWRITE | STGC_ONLYIFCURRENT | STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE | STGC_CONSOLIDATE;

inline bool can_read(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }
inline bool can_write(DWORD mode) { return (mode & kAccessMask) == STGM_WRITE || (mode & kAccessMask) == STGM_READWRITE; }

// Reference counting (thread-safe) and QueryInterface for an object handed out as Primary that also
// answers the interfaces Primary derives from (listed in Also).
template <class Primary, class... Also>
class ComObject : public Primary {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == platform::uuid_of<Primary>() || ((riid == platform::uuid_of<Also>()) || ...)) {
            *ppv = static_cast<Primary*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

class Stream final : public ComObject<IStream, ISequentialStream> {
public:
    // With the document's lock held.
    Stream(std::shared_ptr<Document> doc, std::shared_ptr<StreamNode> node, DWORD mode, ULONGLONG position = 0);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    ~Stream() override;
    HRESULT usable() const;

    const std::shared_ptr<Document> doc_;
    const std::shared_ptr<StreamNode> node_;
    const DWORD mode_;
    ULONGLONG position_;
};

class Storage final : public ComObject<IStorage> {
public:
    // With the document's lock held. The root object is the one that commits, and its final Release
    // closes the document.
    Storage(std::shared_ptr<Document> doc, std::shared_ptr<StorageNode> node, DWORD mode, bool root);

    HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm) override;
    HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm) override;
    HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage** ppstg) override;
    HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                        IStorage** ppstg) override;
    HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override;
    HRESULT MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName, DWORD grfFlags) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) override;
    HRESULT DestroyElement(const OLECHAR* pwcsName) override;
    HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override;
    HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                            const FILETIME* pmtime) override;
    HRESULT SetClass(REFCLSID clsid) override;
    HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

    // The compound file of this storage's tree.
    HRESULT save(std::vector<BYTE>& bytes);

private:
    ~Storage() override;
    HRESULT usable() const;
    HRESULT writable() const;
    HRESULT create_child(const OLECHAR* name, DWORD mode, DWORD type, std::shared_ptr<Element>& created);
    HRESULT open_child(const OLECHAR* name, DWORD mode, DWORD type, std::shared_ptr<Element>& opened);

    const std::shared_ptr<Document> doc_;
    const std::shared_ptr<StorageNode> node_;
    const DWORD mode_;
    const bool root_;
};

// Compound files through libgsf (compound_file.cpp).
HRESULT save_compound_file(const StorageNode& root, std::vector<BYTE>& bytes);

}  // namespace platform::storage
