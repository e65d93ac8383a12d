/*
 * Wraps the platform's memory stream and holds writes, moves and resizes to 32-bit limits before
 * handing them on. The wrapper keeps no position or size of its own: Position and Size ask the
 * inner stream, and Read, Write, Seek and CopyTo build their checks on the answers. The object
 * lives by its reference count, which starts at one in Create and deletes it, inner stream
 * included, when Release brings it to zero.
 */
#include "document/memorystream.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The platform stream's answer for memory it could not get, as this stream has always given it.
HRESULT OwnFailure(HRESULT hr) { return hr == STG_E_INSUFFICIENTMEMORY ? E_FAIL : hr; }

LARGE_INTEGER At(ULONGLONG position)
{
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(position);
    return move;
}

}  // namespace

CComPtr<IStream> CMemoryStream::Create()
{
    CComPtr<IStream> bytes;
    // TRUE ties the memory block to the inner stream, whose last release frees it.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &bytes)) || !bytes)
        throw std::bad_alloc();
    CComPtr<IStream> stream;
    // Attach takes over the reference the counter starts with; an assignment would add a second
    // one, and the object would never be deleted.
    stream.Attach(new CMemoryStream(std::move(bytes)));
    return stream;
}

HRESULT CMemoryStream::Position(ULONGLONG& position) const
{
    ULARGE_INTEGER at{};
    const HRESULT hr = m_bytes->Seek(At(0), STREAM_SEEK_CUR, &at);
    position = at.QuadPart;
    return hr;
}

HRESULT CMemoryStream::Size(ULONGLONG& size) const
{
    STATSTG stat{};
    // Without the name there is no allocated string in stat that would have to be freed here.
    const HRESULT hr = m_bytes->Stat(&stat, STATFLAG_NONAME);
    size = stat.cbSize.QuadPart;
    return hr;
}

HRESULT CMemoryStream::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream) {
        *ppvObject = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CMemoryStream::AddRef() { return ++m_references; }

ULONG CMemoryStream::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    ULONGLONG position = 0, size = 0;
    if (HRESULT hr = Position(position); FAILED(hr))
        return hr;
    if (HRESULT hr = Size(size); FAILED(hr))
        return hr;
    // A position past the end, which Seek allows, is answered here too, as is a request for 0
    // bytes at the end.
    if (position >= size)
        return S_FALSE;
    return m_bytes->Read(pv, cb, pcbRead);
}

HRESULT CMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return STG_E_INVALIDPOINTER;
    ULONGLONG position = 0;
    if (HRESULT hr = Position(position); FAILED(hr))
        return hr;
    // The sum is made in 64 bits and cannot wrap: from 0xFFFFFFF0, 0x0F bytes end exactly at
    // kMaxSize and pass, 0x10 bytes are refused.
    if (position + cb > kMaxSize)
        return STG_E_MEDIUMFULL;
    return OwnFailure(m_bytes->Write(pv, cb, pcbWritten));
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    ULONGLONG origin = 0;
    HRESULT hr = S_OK;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: hr = Position(origin); break;
    case STREAM_SEEK_END: hr = Size(origin); break;
    default: return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    const auto base = static_cast<LONGLONG>(origin);
    LONGLONG target = 0;
    // From position 10 a move of -11 gives -1 and is refused before the inner stream is touched,
    // so the position stays.
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0 || static_cast<ULONGLONG>(target) > kMaxSize)
        return E_FAIL;
    // The origin is already part of target, so the inner move counts from the start.
    return m_bytes->Seek(At(static_cast<ULONGLONG>(target)), STREAM_SEEK_SET, plibNewPosition);
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER libNewSize)
{
    if (libNewSize.QuadPart > kMaxSize)
        return STG_E_MEDIUMFULL;
    return OwnFailure(m_bytes->SetSize(libNewSize));
}

// One write of everything asked for, and on failure the position where it was and no counts.
HRESULT CMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    ULONGLONG position = 0, size = 0;
    if (HRESULT hr = Position(position); FAILED(hr))
        return hr;
    if (HRESULT hr = Size(size); FAILED(hr))
        return hr;
    // At position 100 of 150 bytes a request for 200 gives 50. The comparison comes first because
    // size - position would wrap for a position past the end.
    const ULONG count = static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart, position < size ? size - position : 0));
    ULONG written = 0;
    if (count > 0) {
        std::vector<BYTE> bytes;
        try {
            bytes.resize(count);
        } catch (const std::bad_alloc&) {
            return E_FAIL;
        }
        ULONG read = 0;
        HRESULT hr = m_bytes->Read(bytes.data(), count, &read);
        if (SUCCEEDED(hr))
            hr = pstm->Write(bytes.data(), count, &written);
        if (FAILED(hr)) {
            // The read has already moved the position on, so it is put back before the failure is
            // returned.
            m_bytes->Seek(At(position), STREAM_SEEK_SET, nullptr);
            return hr;
        }
    }
    if (pcbRead)
        pcbRead->QuadPart = count;
    if (pcbWritten)
        pcbWritten->QuadPart = written;
    return S_OK;
}

HRESULT CMemoryStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CMemoryStream::Revert() { return E_NOTIMPL; }
HRESULT CMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CMemoryStream::Clone(IStream**) { return E_NOTIMPL; }

HRESULT CMemoryStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    if (HRESULT hr = Size(pstatstg->cbSize.QuadPart); FAILED(hr))
        return hr;
    if (grfStatFlag != STATFLAG_NONAME) {
        // The caller frees the name with CoTaskMemFree, so even the empty one has to come from the
        // COM allocator.
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR)));
        if (!name)
            return E_OUTOFMEMORY;
        name[0] = u'\0';
        pstatstg->pwcsName = name;
    }
    return S_OK;
}
