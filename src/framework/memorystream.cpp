#include "framework/memorystream.h"

#include <algorithm>
#include <cstring>
#include <new>

CComPtr<IStream> CMemoryStream::Create()
{
    CComPtr<IStream> stream;
    stream.Attach(new CMemoryStream);
    return stream;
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
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (m_position >= m_bytes.size())
        return S_FALSE;
    if (!pv && cb > 0)
        return STG_E_INVALIDPOINTER;
    const ULONG count = static_cast<ULONG>(std::min<std::size_t>(cb, m_bytes.size() - m_position));
    if (count > 0)
        std::memcpy(pv, m_bytes.data() + m_position, count);
    m_position += count;
    if (pcbRead)
        *pcbRead = count;
    return S_OK;
}

HRESULT CMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return STG_E_INVALIDPOINTER;
    const ULONGLONG end = ULONGLONG{m_position} + cb;
    if (end > kMaxSize)
        return STG_E_MEDIUMFULL;
    try {
        if (end > m_bytes.size())
            m_bytes.resize(static_cast<std::size_t>(end));
    } catch (...) {
        return E_FAIL;
    }
    if (cb > 0)
        std::memcpy(m_bytes.data() + m_position, pv, cb);
    m_position = static_cast<ULONG>(end);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    LONGLONG base = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_position; break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_bytes.size()); break;
    default: return E_FAIL;
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0 || static_cast<ULONGLONG>(target) > kMaxSize)
        return E_FAIL;
    m_position = static_cast<ULONG>(target);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_position;
    return S_OK;
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER libNewSize)
{
    if (libNewSize.QuadPart > kMaxSize)
        return STG_E_MEDIUMFULL;
    try {
        m_bytes.resize(static_cast<std::size_t>(libNewSize.QuadPart));
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    const std::size_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const ULONG count = static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart, left));
    ULONG written = 0;
    if (count > 0) {
        if (HRESULT hr = pstm->Write(m_bytes.data() + m_position, count, &written); FAILED(hr))
            return hr;
    }
    m_position += count;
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
    pstatstg->cbSize.QuadPart = m_bytes.size();
    if (grfStatFlag != STATFLAG_NONAME) {
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR)));
        if (!name)
            return E_OUTOFMEMORY;
        name[0] = u'\0';
        pstatstg->pwcsName = name;
    }
    return S_OK;
}
