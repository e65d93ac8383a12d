// An IStream over growable memory: the payload that an item stream's data item reads and
// writes before it is wrapped into, or taken out of, the storage's envelope. The bytes live in
// the platform's memory stream (CreateStreamOnHGlobal); this one adds the rules the items
// expect of it: 32-bit positions, S_FALSE for a read at the end, a copy that stays where it
// was when it fails, and nothing to commit, revert, lock or clone.
#pragma once

#include <atomic>

#include "platform/comptr.h"
#include "platform/storage.h"

class CMemoryStream final : public IStream {
public:
    // The largest position and size: positions are 32-bit, and a move or a write that would
    // reach beyond is refused instead of wrapping.
    static constexpr ULONGLONG kMaxSize = 0xFFFFFFFFu;

    // A new, empty stream; the pointer holds its only reference. No memory: std::bad_alloc.
    static CComPtr<IStream> Create();

    // IUnknown: answers IUnknown and IStream.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Reading at or past the end gives S_FALSE with nothing read.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Grows the bytes (zero-filled) up to the end of the write.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // A position past the end is allowed; one before the start or beyond kMaxSize gives E_FAIL.
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    // Leaves the position where it is.
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
    // There is nothing to commit or revert: E_NOTIMPL, as for locking and cloning.
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    // STGTY_STREAM and the size; the name, unless STATFLAG_NONAME, is empty.
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    explicit CMemoryStream(CComPtr<IStream> bytes) : m_bytes(std::move(bytes)) {}
    ~CMemoryStream() = default;

    // The platform stream's position and size; its failure is passed on, never taken for 0.
    HRESULT Position(ULONGLONG& position) const;
    HRESULT Size(ULONGLONG& size) const;

    CComPtr<IStream> m_bytes;
    std::atomic<ULONG> m_references{1};
};
