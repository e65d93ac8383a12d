#include "phone/frame.h"

namespace phone {

BYTE ByteAt(std::span<const BYTE> frame, std::size_t index, BYTE otherwise)
{
    return index < frame.size() ? frame[index] : otherwise;
}

std::size_t LengthField(std::span<const BYTE> frame)
{
    if (frame.size() < offset::kLength + 2)
        return 0;
    return std::size_t{frame[offset::kLength]} << 8 | frame[offset::kLength + 1];
}

void WriteLength(Frame& frame)
{
    const std::size_t length = frame.size() - 6;
    frame[offset::kLength] = static_cast<BYTE>(length >> 8);
    frame[offset::kLength + 1] = static_cast<BYTE>(length);
}

bool IsWholeFrame(std::span<const BYTE> frame)
{
    return frame.size() >= kHeaderSize && frame.size() <= kMaxFrameSize && LengthField(frame) == frame.size() - 6;
}

std::string ToHex(std::span<const BYTE> frame)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(frame.size() * 3);
    for (BYTE b : frame) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

Frame IsiRequest(BYTE resource, BYTE transactionId, BYTE messageId, std::initializer_list<BYTE> body)
{
    Frame frame(kHeaderSize, 0);
    frame[offset::kSenderDevice] = 0x10;
    frame[offset::kResource] = resource;
    frame.push_back(transactionId);
    frame.push_back(messageId);
    frame.insert(frame.end(), body);
    WriteLength(frame);
    return frame;
}

}  // namespace phone
