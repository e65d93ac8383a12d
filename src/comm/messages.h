// The messages that the communication stream sends and receives: the abstract message
// interface, and the hand-built typed byte buffer, PhoNet frame and ISI message. The
// generated classes of the server message API implement the interface themselves.
#pragma once

#include <vector>

#include "comm/counting_ptr.h"
#include "platform/hresult.h"

struct IDLogInterface;

namespace Qel::Communication {

using MessageBytes = std::vector<unsigned char>;

// Message types, as GetType gives them. The stream skips its reply check for raw messages.
namespace MessageType {
constexpr DWORD Raw = 2;
constexpr DWORD PhoNet = 3;
constexpr DWORD Isi = 5;
}  // namespace MessageType

// Byte offsets of the PhoNet frame and the ISI header inside it.
namespace PhoNet {
constexpr DWORD Resource = 3;
constexpr DWORD Length = 4;  // 16 bits, big-endian: size - 6
constexpr DWORD LengthFieldEnd = 6;
constexpr DWORD SenderObject = 7;
constexpr DWORD HeaderSize = 8;
constexpr DWORD TransactionId = 8;  // ISI
constexpr DWORD MessageId = 9;      // ISI
constexpr DWORD IsiHeaderSize = 10;
// The largest frame the 16-bit length field can state: what a receive buffer must hold so
// that no reply a server may send is cut.
constexpr DWORD MaxFrameSize = LengthFieldEnd + 0xFFFF;
}  // namespace PhoNet

class CMessageInterface {
public:
    virtual ~CMessageInterface() = default;
    // The message bytes; a generated request encodes itself here.
    virtual counting_ptr<MessageBytes> GetData() = 0;
    // Takes the bytes of a received message; a generated response decodes itself here.
    virtual void SetData(const MessageBytes& data) = 0;
    virtual DWORD GetType() = 0;
    virtual void SetTimeStamp(const ULONGLONG&) {}
    virtual void GetTimeStamp(ULONGLONG&) {}
};

// A typed byte buffer whose bytes are shared with whoever takes them with GetData.
class CMessage : public CMessageInterface {
public:
    CMessage(DWORD type, IDLogInterface* log);
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;
    ~CMessage() override = default;

    // For PhoNet and ISI messages first writes the length field (bytes 4 and 5); the bytes
    // returned are the message's own, not a copy.
    counting_ptr<MessageBytes> GetData() override;
    // The message becomes exactly the given bytes.
    void SetData(const MessageBytes& data) override;
    DWORD GetType() override { return m_type; }
    void SetTimeStamp(const ULONGLONG& timeStamp) override;
    void GetTimeStamp(ULONGLONG& timeStamp) override;

    DWORD GetSize() const { return static_cast<DWORD>(m_data->size()); }
    void Clear() { m_data->clear(); }
    // Copies `count` bytes to `offset`, growing the message with zeros when it is shorter.
    HRESULT SetBytes(DWORD offset, const BYTE* data, DWORD count);
    // The byte at `index`, growing the message with zeros when it is shorter.
    BYTE& GetByte(DWORD index);

protected:
    IDLogInterface* m_log;
    counting_ptr<MessageBytes> m_data;

private:
    DWORD m_type;
    DWORD m_timeStamp[2] = {};  // low word, high word
};

// A PhoNet frame: the 8-byte header 00 00 10 00 00 00 00 00, then its payload.
class CPhoNetMessage : public CMessage {
public:
    explicit CPhoNetMessage(IDLogInterface* log) : CPhoNetMessage(MessageType::PhoNet, log) {}
    CPhoNetMessage(DWORD type, IDLogInterface* log);

    // Header bytes 0 to 7; 0x8400A003 for any other index.
    HRESULT SetHeaderByte(DWORD index, BYTE value);
    HRESULT SetPayload(const BYTE* data, DWORD count) { return SetBytes(PhoNet::HeaderSize, data, count); }
    // Empties the frame and writes the default header again.
    void Reset();
};

// An ISI message: a PhoNet frame whose bytes 8 and 9 are the transaction id and the message id.
class CIsiMessage : public CPhoNetMessage {
public:
    explicit CIsiMessage(IDLogInterface* log) : CPhoNetMessage(MessageType::Isi, log) {}

    // Header bytes 0 to 9; 0x8400A003 for any other index.
    HRESULT SetHeaderByte(DWORD index, BYTE value);
    HRESULT SetPayload(const BYTE* data, DWORD count) { return SetBytes(PhoNet::IsiHeaderSize, data, count); }
};

}  // namespace Qel::Communication
