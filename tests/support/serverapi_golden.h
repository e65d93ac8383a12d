// What the message API's tests share: frames written as hex text, the code and text of the
// error an action raises, and the refusal of every prefix of a golden reply.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/serverapi_exception.h"
#include "comm/messages.h"

namespace isi_test {

using Bytes = std::vector<BYTE>;

// "00 10 43" or "001043": two hex digits a byte, blanks and commas ignored.
inline Bytes Hex(std::string_view text)
{
    Bytes bytes;
    std::string digits;
    for (const char c : text)
        if (c != ' ' && c != ',')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Hex text followed by zero bytes up to `size` bytes: a fixed field's text and its padding.
inline std::string ZeroPadded(std::string_view text, std::size_t size)
{
    std::string padded(text);
    for (std::size_t bytes = Hex(text).size(); bytes < size; ++bytes)
        padded += " 00";
    return padded;
}

// A frame from the phone: the PhoNet header with `resource` and the length, then the bytes
// from the transaction id (byte 8) on.
inline Bytes Frame(BYTE resource, const Bytes& fromTransactionId)
{
    Bytes frame = {0x00, 0x10, 0x00, resource, 0x00, 0x00, 0x00, 0x00};
    frame.insert(frame.end(), fromTransactionId.begin(), fromTransactionId.end());
    const std::size_t length = frame.size() - 6;
    frame[4] = static_cast<BYTE>(length >> 8);
    frame[5] = static_cast<BYTE>(length);
    return frame;
}

inline Bytes Frame(BYTE resource, std::string_view fromTransactionId) { return Frame(resource, Hex(fromTransactionId)); }

inline std::string ToHex(const Bytes& bytes)
{
    std::string text;
    char byte[4];
    for (const BYTE b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

struct Failure {
    HRESULT code = S_OK;  // S_OK: nothing was raised
    std::string text;
};

template <class Action>
Failure FailureOf(Action&& action)
{
    try {
        action();
    } catch (const Qel::ServerApi::CException& e) {
        return {e.GetHResult(), e.what()};
    }
    return {};
}

template <class Action>
HRESULT CodeOf(Action&& action)
{
    return FailureOf(std::forward<Action>(action)).code;
}

// The encoded bytes of a request or stand-alone block.
template <class Message>
Bytes Encoded(Message& message)
{
    return *message.GetData();
}

// Decodes one reply (a frame or a stand-alone block) into a fresh object.
using Decode = std::function<void(const Bytes&)>;

template <class Response>
Decode Into()
{
    return [](const Bytes& bytes) {
        Response response;
        response.SetData(bytes);
    };
}

template <class Block>
Decode IntoBlock()
{
    return [](const Bytes& bytes) {
        Block block;
        block.Decode(bytes);
    };
}

inline bool IsMessageApiError(HRESULT code) { return (static_cast<DWORD>(code) & 0xFFFF0000u) == 0x84030000u; }

// A cut frame whose PhoNet length field tells the truth again.
inline Bytes Fitted(Bytes prefix)
{
    if (prefix.size() >= 6) {
        const std::size_t length = prefix.size() - 6;
        prefix[4] = static_cast<BYTE>(length >> 8);
        prefix[5] = static_cast<BYTE>(length);
    }
    return prefix;
}

// Every prefix of a golden reply is refused with an error of the message API and read
// nowhere past its bytes (the sanitizers watch). A frame is cut as it stands (its length
// field then lies) and with its length made to fit, so that decoding runs out of bytes at
// every field; `decodesAt` are the fitted sizes that are whole messages themselves (only
// fillers at the end cut off). A block has no length of the frame to fit.
inline void ExpectEveryPrefixRefused(const Decode& decode, const Bytes& reply, bool frame,
                                     const std::set<std::size_t>& decodesAt = {})
{
    for (std::size_t size = 0; size < reply.size(); ++size) {
        const Bytes prefix(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(size));
        const HRESULT cut = CodeOf([&] { decode(prefix); });
        EXPECT_TRUE(IsMessageApiError(cut)) << "cut to " << size << ": " << std::hex << cut;
        if (!frame)
            continue;
        const HRESULT fitted = CodeOf([&] { decode(Fitted(prefix)); });
        if (decodesAt.count(size))
            EXPECT_EQ(fitted, S_OK) << "cut to " << size << " with its length";
        else
            EXPECT_TRUE(IsMessageApiError(fitted)) << "cut to " << size << " with its length: " << std::hex << fitted;
    }
}

// The bytes an object encoded and the hex text they must read.
struct GoldenFrame {
    Bytes encoded;
    std::string_view hex;
};

inline void ExpectGoldenFrames(std::initializer_list<GoldenFrame> frames)
{
    for (const GoldenFrame& frame : frames)
        EXPECT_EQ(ToHex(frame.encoded), ToHex(Hex(frame.hex)));
}

// A reply that decoding must refuse with `code`.
struct Refusal {
    const char* what;
    Decode decode;
    Bytes reply;
    HRESULT code;
};

inline void ExpectRefusals(std::initializer_list<Refusal> refusals)
{
    for (const Refusal& refusal : refusals) {
        const Failure failure = FailureOf([&] { refusal.decode(refusal.reply); });
        EXPECT_EQ(failure.code, refusal.code) << refusal.what << ": " << failure.text;
    }
}

// Golden replies, each refused at every prefix as ExpectEveryPrefixRefused says.
struct CutReply {
    Decode decode;
    Bytes reply;
    std::set<std::size_t> decodesAt = {};
};

inline void ExpectEveryPrefixRefused(std::initializer_list<CutReply> replies, bool frames)
{
    for (const CutReply& reply : replies) {
        SCOPED_TRACE(ToHex(reply.reply));
        ExpectEveryPrefixRefused(reply.decode, reply.reply, frames, reply.decodesAt);
    }
}

}  // namespace isi_test
