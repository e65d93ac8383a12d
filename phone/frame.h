// PhoNet frames as the phone reads and writes them: the header layout, and the few helpers
// with which the router and the servers take frames apart and build them byte by byte.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "phone/device.h"
#include "platform/types.h"

namespace phone {

using Frame = std::vector<BYTE>;

// Byte offsets of the header. Bytes 4-5 hold the length, big-endian: the frame's size
// minus 6. An ISI message carries its transaction id in byte 8 and its message id in
// byte 9; the common messages (message id 0xF0) a sub-message id in byte 10.
namespace offset {
constexpr std::size_t kMedia = 0;
constexpr std::size_t kReceiverDevice = 1;
constexpr std::size_t kSenderDevice = 2;
constexpr std::size_t kResource = 3;
constexpr std::size_t kLength = 4;
constexpr std::size_t kReceiverObject = 6;
constexpr std::size_t kSenderObject = 7;
constexpr std::size_t kTransactionId = 8;
constexpr std::size_t kMessageId = 9;
constexpr std::size_t kSubMessageId = 10;
}  // namespace offset

constexpr std::size_t kHeaderSize = 8;             // up to and including the sender object
constexpr std::size_t kMaxFrameSize = 6 + 0xFFFF;  // the largest size the length field can state
constexpr BYTE kCommonMessage = 0xF0;              // message id of the messages every server shares

// The byte at `index`, or `otherwise` when the frame is shorter.
BYTE ByteAt(std::span<const BYTE> frame, std::size_t index, BYTE otherwise = 0);

// The length field (bytes 4-5); 0 for a frame too short to hold it.
std::size_t LengthField(std::span<const BYTE> frame);
// Writes size - 6 into the length field; the frame must hold the header.
void WriteLength(Frame& frame);
// A whole PhoNet frame: the header present and the length field telling the true size.
bool IsWholeFrame(std::span<const BYTE> frame);

// An ISI request as the host sends it: the host's default header (receiver device 0x00,
// sender device 0x10) with `resource`, then the transaction id, the message id and `body`;
// the length field is written.
Frame IsiRequest(BYTE resource, BYTE transactionId, BYTE messageId, std::initializer_list<BYTE> body = {});

}  // namespace phone
