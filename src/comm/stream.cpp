#include "comm/stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/exceptions.h"
#include "base/log.h"
#include "base/serverapi_exception.h"
#include "comm/streamerror.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/lasterror.h"

namespace Qel::Communication {

namespace {

constexpr DWORD kRegisterOptions = 9;
constexpr DWORD kSendMode = 1;
constexpr LONG kDirectionReceived = 1;
constexpr LONG kDirectionSent = 2;
// What SendAndWait compares of a reply with its request: bit 0 the resource, bit 1 the
// transaction id.
constexpr DWORD kCheckResource = 1;
constexpr DWORD kCheckTransactionId = 2;
constexpr DWORD kReplyCheckMask = kCheckResource | kCheckTransactionId;

std::string LastErrorText()
{
    const auto text = platform::format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError());
    std::string narrow = text ? platform::to_narrow(*text) : std::string();
    if (narrow.ends_with("\r\n"))
        narrow.resize(narrow.size() - 2);
    return narrow;
}

CHeap NewReceiveBuffer(DWORD size, IDLogInterface* log)
{
    try {
        return CHeap(size);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        const std::string text = LastErrorText();
        throw Qel::CHrException(SourcePosition(), ReportStreamError(log, StreamError::NoReceiveBuffer, text, GetLastError()));
    }
}

void LogError(IDLogInterface* log, const char* text, HRESULT hr) noexcept
{
    try {
        if (log)
            log->Write(kLogLevelError, CLogRecord(text, hr));
    } catch (...) {
    }
}

}  // namespace

namespace {

// Zeroed receive blocks that streams gone left, for the streams after: a block of 64 KiB
// costs its zeroing again otherwise. A few are kept, for the module's life.
class ZeroedBlocks {
public:
    static ZeroedBlocks& Instance()
    {
        static ZeroedBlocks blocks;
        return blocks;
    }
    BYTE* Take(DWORD size) noexcept
    {
        const std::lock_guard lock(m_mutex);
        const auto kept = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Kept& block) { return block.size == size; });
        if (kept == m_blocks.end())
            return nullptr;
        BYTE* block = kept->block;
        m_blocks.erase(kept);
        return block;
    }
    // Keeps the zeroed block, or frees it when enough are kept.
    void Give(BYTE* block, DWORD size) noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_blocks.size() < kMostKept) {
                m_blocks.push_back({block, size});
                return;
            }
        }
        std::free(block);
    }

private:
    static constexpr std::size_t kMostKept = 4;
    struct Kept {
        BYTE* block;
        DWORD size;
    };
    std::mutex m_mutex;
    std::vector<Kept> m_blocks;  // reserved, so that keeping one never allocates

    ZeroedBlocks() { m_blocks.reserve(kMostKept); }
    ~ZeroedBlocks()
    {
        for (const Kept& kept : m_blocks)
            std::free(kept.block);
    }
};

BYTE* NewZeroedBlock(DWORD size)
{
    const DWORD allocated = std::max<DWORD>(size, 1);
    if (BYTE* kept = ZeroedBlocks::Instance().Take(allocated))
        return kept;
    return static_cast<BYTE*>(std::calloc(allocated, 1));
}

}  // namespace

CHeap::CHeap(DWORD size) : m_size(size), m_block(NewZeroedBlock(size))
{
    if (!m_block)
        throw std::bad_alloc();
}

CHeap::~CHeap()
{
    if (BYTE* block = m_block.release()) {
        std::memset(block, 0, m_dirty);
        ZeroedBlocks::Instance().Give(block, std::max<DWORD>(m_size, 1));
    }
}

void CHeap::Free::operator()(BYTE* block) const noexcept { std::free(block); }

void CHeap::MarkDelivered(DWORD bytes) noexcept { m_dirty = std::max(m_dirty, std::min(bytes, m_size)); }

void CHeap::Zero() noexcept
{
    std::memset(m_block.get(), 0, m_dirty);
    m_dirty = 0;
}

CStream::CStream(IUnknown* connection, LPCWSTR name, DWORD heapSize, IDLogInterface* log, DWORD /*flag*/)
    : m_receiveBuffer(NewReceiveBuffer(heapSize, log)), m_log(log)
{
    if (!connection)
        ThrowIfFailed(ReportStreamError(m_log, E_POINTER));
    if (!name)
        name = u"";
    if (CComQIPtr<ICoreStreamConnection> core(connection); core)
        DoCoreStreamConnectionConstruct(core, name);
    else if (CComQIPtr<IReservedStreamConnection> reserved(connection); reserved)
        DoReservedStreamConnectionConstruct(reserved, name);
    else
        DoLinkStreamConnectionConstruct(connection, name);
}

CStream::~CStream() { Unregister(); }

void CStream::DoCoreStreamConnectionConstruct(ICoreStreamConnection* coreStreamConnection, LPCWSTR name)
{
    CScopeTracer trace("Qel::Communication::CStream::DoCoreStreamConnectionConstruct", m_log);
    CComPtr<IUnknown> coreConnection;
    ThrowIfFailed(coreStreamConnection->GetCoreConnection(&coreConnection));
    if (!coreConnection)
        ThrowIfFailed(ReportStreamError(m_log, E_POINTER));
    Register(LibraryForm::Core, coreConnection, name);
}

void CStream::DoReservedStreamConnectionConstruct(IReservedStreamConnection* reservedStreamConnection, LPCWSTR name)
{
    CScopeTracer trace("Qel::Communication::CStream::DoReservedStreamConnectionConstruct", m_log);
    Register(LibraryForm::Core, reservedStreamConnection, name);
}

void CStream::DoLinkStreamConnectionConstruct(IUnknown* connection, LPCWSTR name)
{
    CScopeTracer trace("Qel::Communication::CStream::DoLinkStreamConnectionConstruct", m_log);
    Register(LibraryForm::Link, connection, name);
}

void CStream::Register(LibraryForm form, IUnknown* object, LPCWSTR name)
{
    ThrowIfFailed(ShareBinding(form, m_log, m_library));
    ThrowIfFailed(Olk().OLKRegister(object, &m_handle, name, kRegisterOptions));
    try {
        ThrowIfFailed(EnableObjectIdFilter(1));
    } catch (...) {
        // The destructor does not run for a stream that failed its construction.
        Unregister();
        throw;
    }
}

void CStream::Unregister() noexcept
{
    if (!m_library || !m_library->IsLoaded())
        return;
    try {
        Olk().OLKReleaseObjectID(m_handle);
        Olk().OLKUnregister(m_handle);
    } catch (...) {
    }
    m_library.reset();
}

template <class Body>
HRESULT CStream::Call(Body&& body) noexcept
{
    try {
        return body();
    } catch (const Qel::CHrException& e) {
        return e.GetHResult();
    } catch (const std::exception& e) {
        return TranslateException(m_log, e);
    } catch (...) {
        return TranslateUnknownException(m_log);
    }
}

template <class Body>
HRESULT CStream::MessageCall(Body&& body) noexcept
{
    try {
        body();
        return StreamError::Success;
    } catch (const Qel::CHrException& e) {
        return e.GetHResult();
    } catch (const Qel::ServerApi::CException& e) {
        LogError(m_log, e.what(), e.GetHResult());
        SetErrorInfoFromException(e);
        return e.GetHResult();
    } catch (const std::exception& e) {
        return TranslateException(m_log, e);
    } catch (...) {
        return TranslateUnknownException(m_log);
    }
}

HRESULT CStream::EnableObjectIdFilter(BYTE enable)
{
    return Call([&] {
        if (m_objectId == 0)
            ThrowIfFailed(Olk().OLKGetObjectID(m_handle, &m_objectId));
        if (enable <= 1)
            m_objectIdFilter = enable;
        ThrowIfFailed(Olk().OLKEnableObjectIDFilter(m_handle, m_objectIdFilter));
        return StreamError::Success;
    });
}

HRESULT CStream::Send(CMessageInterface& message, DWORD* sendValue)
{
    CScopeTracer trace("Qel::Communication::CStream::Send", m_log);
    return MessageCall([&] { Transmit(message, sendValue); });
}

void CStream::Transmit(CMessageInterface& message, DWORD* sendValue)
{
    m_sentResource.reset();
    m_sentTransactionId.reset();
    DWORD type = message.GetType();
    const counting_ptr<MessageBytes> data = message.GetData();
    MessageBytes& bytes = *data;
    if (type == MessageType::PhoNet || type == MessageType::Isi) {
        // The stream writes into the header: it must be there.
        const DWORD headerSize = type == MessageType::Isi ? PhoNet::TransactionId + 1 : PhoNet::HeaderSize;
        if (bytes.size() < headerSize)
            ThrowIfFailed(ReportStreamError(m_log, StreamError::MessageTooShort, static_cast<DWORD>(bytes.size()), headerSize));
        if (type == MessageType::Isi) {
            BYTE transactionId = 0;
            ThrowIfFailed(Olk().OLKGetUTID(&transactionId));
            bytes[PhoNet::TransactionId] = transactionId;
            m_sentTransactionId = transactionId;
            type = MessageType::PhoNet;
        }
        if (m_objectIdFilter)
            bytes[PhoNet::SenderObject] = m_objectId;
        m_sentResource = bytes[PhoNet::Resource];
    }
    ThrowIfFailed(Olk().OLKSend(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), type, kSendMode, m_sendTimeoutMs, 0, 0,
                                0, sendValue));
    LogMessage("Message sent", bytes, kDirectionSent);
}

HRESULT CStream::Wait(CMessageInterface& message)
{
    CScopeTracer trace("Qel::Communication::CStream::Wait", m_log);
    return MessageCall([&] { Receive(message); });
}

void CStream::Receive(CMessageInterface& message)
{
    m_receivedResource.reset();
    m_receivedTransactionId.reset();
    // The library delivers into the stream's own block; the stream reads what the library
    // says it delivered, and never past the block.
    BYTE* buffer = m_receiveBuffer.Data();
    DWORD bufferSize = m_receiveBuffer.Size();
    DWORD received = 0;
    DWORD ignored1 = 0;
    DWORD ignored2 = 0;
    const LONG result =
        Olk().OLKReceive(m_handle, &buffer, &bufferSize, &received, &ignored1, &ignored2, m_receiveTimeoutMs, 0, 0, 0);
    // A library that failed may have written anywhere in the block before it gave up.
    m_receiveBuffer.MarkDelivered(FAILED(result) ? m_receiveBuffer.Size() : received);
    ThrowIfFailed(result);
    const DWORD length = std::min(received, m_receiveBuffer.Size());
    const MessageBytes bytes(m_receiveBuffer.Data(), m_receiveBuffer.Data() + length);
    LogMessage("Message received", bytes, kDirectionReceived);
    const DWORD type = message.GetType();
    if (type == MessageType::PhoNet || type == MessageType::Isi) {
        if (bytes.size() > PhoNet::Resource)
            m_receivedResource = bytes[PhoNet::Resource];
        if (type == MessageType::Isi && bytes.size() > PhoNet::TransactionId)
            m_receivedTransactionId = bytes[PhoNet::TransactionId];
    }
    message.SetData(bytes);
}

HRESULT CStream::SendAndWait(CMessageInterface& request, CMessageInterface& response)
{
    CScopeTracer trace("Qel::Communication::CStream::SendAndWait", m_log);
    return Call([&] {
        ThrowIfFailed(ClearReceiveBuffer());
        DWORD sendValue = 0;
        ThrowIfFailed(Send(request, &sendValue));
        ThrowIfFailed(Wait(response));
        if (response.GetType() != MessageType::Raw && !ReplyMatches())
            return ReportStreamError(m_log, StreamError::ReplyMismatch);
        return StreamError::Success;
    });
}

bool CStream::ReplyMatches() const noexcept
{
    // A reply too short to hold a compared byte does not match.
    if ((kReplyCheckMask & kCheckResource) && m_receivedResource != m_sentResource)
        return false;
    if ((kReplyCheckMask & kCheckTransactionId) && m_receivedTransactionId != m_sentTransactionId)
        return false;
    return true;
}

HRESULT CStream::ClearReceiveBuffer()
{
    return Call([&] {
        m_receiveBuffer.Zero();
        ThrowIfFailed(Olk().OLKClearBuffer(m_handle));
        return StreamError::Success;
    });
}

HRESULT CStream::SetTimeout(DWORD selector, DWORD milliseconds)
{
    switch (selector) {
    case kReceiveTimeout:
        m_receiveTimeoutMs = milliseconds;
        return StreamError::Success;
    case kSendTimeout:
        m_sendTimeoutMs = milliseconds;
        return StreamError::Success;
    default:
        return ReportStreamError(m_log, StreamError::BadTimeoutSelector);
    }
}

HRESULT CStream::GetTimeout(DWORD selector, DWORD* milliseconds)
{
    if (!milliseconds)
        return ReportStreamError(m_log, StreamError::NullPointer);
    switch (selector) {
    case kReceiveTimeout:
        *milliseconds = m_receiveTimeoutMs;
        return StreamError::Success;
    case kSendTimeout:
        *milliseconds = m_sendTimeoutMs;
        return StreamError::Success;
    default:
        return ReportStreamError(m_log, StreamError::BadTimeoutSelector);
    }
}

void CStream::LogMessage(const char* what, const MessageBytes& bytes, LONG direction) const
{
    try {
        if (m_log && m_log->Writes())
            m_log->Write(kLogLevelDump, CLogRecord(std::string(what) + ": " + MessageToHexString(bytes), direction));
    } catch (...) {
    }
}

}  // namespace Qel::Communication
