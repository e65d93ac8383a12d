#include "comm/messages.h"

#include <algorithm>

#include "comm/streamerror.h"

namespace Qel::Communication {

namespace {

constexpr std::size_t kReservedBytes = 1024;
constexpr BYTE kDefaultHeader[PhoNet::HeaderSize] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};

counting_ptr<MessageBytes> NewBuffer()
{
    counting_ptr<MessageBytes> bytes(new MessageBytes);
    bytes->reserve(kReservedBytes);
    return bytes;
}

}  // namespace

CMessage::CMessage(DWORD type, IDLogInterface* log) : m_log(log), m_data(NewBuffer()), m_type(type) {}

counting_ptr<MessageBytes> CMessage::GetData()
{
    MessageBytes& bytes = *m_data;
    // A message too short for the length field has none to write.
    if ((m_type == MessageType::PhoNet || m_type == MessageType::Isi) && bytes.size() >= PhoNet::LengthFieldEnd) {
        const auto length = static_cast<WORD>(bytes.size() - PhoNet::LengthFieldEnd);
        bytes[PhoNet::Length] = static_cast<BYTE>(length >> 8);
        bytes[PhoNet::Length + 1] = static_cast<BYTE>(length & 0xFF);
    }
    return m_data;
}

void CMessage::SetData(const MessageBytes& data)
{
    // Cut to the received length, so that no byte of a longer earlier message stays behind.
    m_data->assign(data.begin(), data.end());
}

void CMessage::SetTimeStamp(const ULONGLONG& timeStamp)
{
    m_timeStamp[0] = static_cast<DWORD>(timeStamp);
    m_timeStamp[1] = static_cast<DWORD>(timeStamp >> 32);
}

void CMessage::GetTimeStamp(ULONGLONG& timeStamp) { timeStamp = (ULONGLONG{m_timeStamp[1]} << 32) | m_timeStamp[0]; }

HRESULT CMessage::SetBytes(DWORD offset, const BYTE* data, DWORD count)
{
    if (!data)
        return ReportStreamError(m_log, StreamError::NullPointer);
    MessageBytes& bytes = *m_data;
    const std::size_t end = std::size_t{offset} + count;
    if (bytes.size() < end)
        bytes.resize(end, 0);
    std::copy(data, data + count, bytes.begin() + offset);
    return StreamError::Success;
}

BYTE& CMessage::GetByte(DWORD index)
{
    MessageBytes& bytes = *m_data;
    if (bytes.size() <= index)
        bytes.resize(std::size_t{index} + 1, 0);
    return bytes[index];
}

CPhoNetMessage::CPhoNetMessage(DWORD type, IDLogInterface* log) : CMessage(type, log) { Reset(); }

HRESULT CPhoNetMessage::SetHeaderByte(DWORD index, BYTE value)
{
    if (index >= PhoNet::HeaderSize)
        return ReportStreamError(m_log, StreamError::HeaderIndex);
    GetByte(index) = value;
    return StreamError::Success;
}

void CPhoNetMessage::Reset() { m_data->assign(std::begin(kDefaultHeader), std::end(kDefaultHeader)); }

HRESULT CIsiMessage::SetHeaderByte(DWORD index, BYTE value)
{
    if (index >= PhoNet::IsiHeaderSize)
        return ReportStreamError(m_log, StreamError::HeaderIndex);
    GetByte(index) = value;
    return StreamError::Success;
}

}  // namespace Qel::Communication
