/*
 * Serves reads, writes, seeks and copies on a stream node that several objects may share, each
 * with its own position and access mode. Reads and writes run under the document's lock and check
 * for a reverted node and for access before they touch content. Content may still sit in the
 * compound file it came from: a read goes straight to it, while a change first pulls it into
 * memory through own(). CopyTo is built on Read and the target's Write, so it holds no lock while
 * it moves data. CreateStreamOnHGlobal puts the same kind of object over a document that has no
 * tree.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "storage_impl.h"

namespace platform::storage {

namespace {
constexpr ULONG kCopyChunk = 64 * 1024;
}  // namespace

Stream::Stream(std::shared_ptr<Document> doc, std::shared_ptr<StreamNode> node, DWORD mode, ULONGLONG position)
    : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), position_(position)
{
    // The count is plain, not atomic, which is why construction needs the document's lock.
    ++node_->openers;
}

Stream::~Stream()
{
    // The final Release takes the lock here, so it must not be made by code that already holds it:
    // std::mutex is not recursive. The guard ends with this body, before doc_ is destroyed and
    // perhaps the mutex with it.
    std::lock_guard lock(doc_->mutex);
    --node_->openers;
}

// Reads the reverted mark that revert_all sets, so callers must hold the document's lock.
HRESULT Stream::usable() const { return node_->reverted ? STG_E_REVERTED : S_OK; }

HRESULT Stream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    // Cleared before any check, so a failed call reports zero bytes. A null buffer is accepted
    // when cb is 0.
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStream::Read")) return STG_E_READFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (!can_read(mode_)) return STG_E_ACCESSDENIED;
    const ULONGLONG size = node_->size();
    // Reading at or past the end reads nothing and succeeds, as compound-file streams do.
    ULONG n = position_ < size ? static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_)) : 0;
    // With n == 0 the position may lie past the end and pv may be null; the node's read returns
    // before using either.
    node_->read(position_, pv, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
}

HRESULT Stream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStream::Write")) return STG_E_WRITEFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    // An empty write leaves the document clean and does not grow the stream, even with the
    // position past the end.
    if (cb == 0) return S_OK;
    // The position is at most 2^63 - 1 (Seek keeps it so), so adding 32 bits cannot wrap.
    const ULONGLONG end = position_ + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    auto& bytes = node_->bytes;
    const BYTE* data = static_cast<const BYTE*>(pv);
    // What lies within the stream is overwritten and the rest appended, so no byte is
    // zeroed only to be overwritten.
    try {
        // Must come before any use of bytes, which does not hold the content while it is still
        // stored. The reference taken above stays good, since own() assigns to the same vector.
        node_->own();
        if (position_ > bytes.size()) bytes.resize(position_);  // a gap after the old end is zeros
        // With 10 bytes, position 8 and cb 5, within is 2: three bytes are appended, then two
        // overwritten, giving 13.
        const std::size_t within = static_cast<std::size_t>(std::min<ULONGLONG>(cb, bytes.size() - position_));
        // Appending comes first because it can throw; the copy below cannot, so old bytes are not
        // overwritten by a write that then fails.
        bytes.insert(bytes.end(), data + within, data + cb);
        std::memcpy(bytes.data() + position_, data, within);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    position_ = end;
    doc_->dirty = true;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
}

// The new position is worked out in full before it is stored, so a refused seek leaves the old
// one. In a stream of 100 bytes, -30 from the end gives 70, while -101 gives -1 and is refused.
HRESULT Stream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (faults::Fail("IStream::Seek")) return STG_E_READFAULT;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    LONGLONG base = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(node_->size()); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);  // past the end is allowed; a write there grows the stream
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
}

// Cuts the stream or extends it with zeros. The position stays as it is, even if it now lies past
// the end.
HRESULT Stream::SetSize(ULARGE_INTEGER libNewSize)
{
    if (faults::Fail("IStream::SetSize")) return STG_E_MEDIUMFULL;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    // Compared through size(), so asking for the present size neither loads stored content nor
    // marks the document dirty.
    if (libNewSize.QuadPart == node_->size()) return S_OK;
    try {
        node_->own();
        node_->bytes.resize(libNewSize.QuadPart);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    return S_OK;
}

// Copies from the current position, at most to the end of the stream, and moves both streams'
// positions through Read and Write. The two counts are reported on failure too, so a caller can
// see how far the copy got.
HRESULT Stream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG remaining = 0;
    if (faults::Fail("IStream::CopyTo")) return STG_E_READFAULT;
    ULONG chunk = kCopyChunk;
    {
        // The lock is held just for this look at the stream. Read takes it again, and so may the
        // target's Write if it belongs to the same document; keeping it would deadlock.
        std::lock_guard lock(doc_->mutex);
        if (HRESULT hr = usable(); FAILED(hr)) return hr;
        if (!can_read(mode_)) return STG_E_ACCESSDENIED;
        const ULONGLONG size = node_->size();
        remaining = position_ < size ? std::min(cb.QuadPart, size - position_) : 0;
        // Into a clone of this stream the whole range is read first, so the copy does not read what
        // it has just written where the two ranges overlap.
        auto* other = dynamic_cast<Stream*>(pstm);
        if (other && other->node_ == node_) chunk = static_cast<ULONG>(remaining);
    }
    ULONGLONG read = 0, written = 0;
    HRESULT hr = S_OK;
    try {
        // A 150000-byte copy into another stream uses a 65536-byte buffer and takes three rounds:
        // 65536, 65536 and 18928 bytes.
        const ULONG size = static_cast<ULONG>(std::min<ULONGLONG>(remaining, chunk));
        const auto buffer = std::make_unique_for_overwrite<BYTE[]>(size);  // read into before it is read
        while (remaining > 0) {
            ULONG got = 0;
            hr = Read(buffer.get(), static_cast<ULONG>(std::min<ULONGLONG>(remaining, size)), &got);
            // The lock is free between rounds, so the stream may have shrunk since remaining was
            // computed; a read of nothing then ends the loop with success.
            if (FAILED(hr) || got == 0) break;
            read += got;
            remaining -= got;
            ULONG put = 0;
            hr = pstm->Write(buffer.get(), got, &put);
            written += put;
            if (FAILED(hr)) break;
            // A target may report success for a short write. Going on would leave a hole in the
            // copy, so this becomes an error.
            if (put < got) {
                hr = STG_E_MEDIUMFULL;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        hr = STG_E_INSUFFICIENTMEMORY;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
}

HRESULT Stream::Commit(DWORD grfCommitFlags)
{
    if (faults::Fail("IStream::Commit")) return STG_E_WRITEFAULT;
    if (grfCommitFlags & ~kCommitFlags) return STG_E_INVALIDFLAG;
    std::lock_guard lock(doc_->mutex);
    return usable();  // direct mode: every write is already in the tree
}

// Nothing is buffered per object, so there is nothing to undo.
HRESULT Stream::Revert()
{
    std::lock_guard lock(doc_->mutex);
    return usable();
}

HRESULT Stream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT Stream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT Stream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (faults::Fail("IStream::Stat")) return STG_E_INSUFFICIENTMEMORY;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    return fill_stat(*node_, mode_, grfStatFlag, *pstatstg);
}

// The clone shares the node and starts at this object's position, but moves on its own from then
// on. It counts as one more opener.
HRESULT Stream::Clone(IStream** ppstm)
{
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (faults::Fail("IStream::Clone")) return STG_E_INSUFFICIENTMEMORY;
    std::lock_guard lock(doc_->mutex);
    if (HRESULT hr = usable(); FAILED(hr)) return hr;
    *ppstm = new (std::nothrow) Stream(doc_, node_, mode_, position_);
    return *ppstm ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace platform::storage

using namespace platform::storage;

HRESULT CreateStreamOnHGlobal(void* hGlobal, BOOL /*fDeleteOnRelease: the stream always owns its memory*/,
                              IStream** ppstm)
{
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (platform::faults::Fail("CreateStreamOnHGlobal")) return E_OUTOFMEMORY;
    // An existing memory handle is not supported; a null one gives an empty stream.
    if (hGlobal) return E_INVALIDARG;
    try {
        auto doc = std::make_shared<Document>();
        auto node = std::make_shared<StreamNode>(std::u16string());
        // Taken to meet the constructor's rule. It is declared after doc, so it unlocks before
        // this reference to the document goes.
        std::lock_guard lock(doc->mutex);
        *ppstm = new Stream(doc, node, STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
