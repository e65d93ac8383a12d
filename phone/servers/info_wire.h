// What the Info server's two files (info.cpp, the ISI forms; info_trav.cpp, the TRAV
// forms) share: the big-endian writer and reader of its requests and replies, and the two
// shapes of its replies.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "phone/frame.h"
#include "phone/isi.h"
#include "phone/servers/info.h"

namespace phone::info_wire {

// The message ids of the TRAV forms; each reply's id is its request's plus one.
namespace trav {
constexpr BYTE kSerialNumberReadReq = 0x00;
constexpr BYTE kCustomerProfileReadReq = 0x02;
constexpr BYTE kCustomerProfileWriteReq = 0x04;
constexpr BYTE kVersionWriteReq = 0x09;
constexpr BYTE kProductCodesReadReq = 0x0B;
constexpr BYTE kProductCodesWriteReq = 0x0D;
// Sub-message ids (byte 10) of the common server-information request and its reply.
constexpr BYTE kServerInformationReq = 0x02;
constexpr BYTE kServerInformationResp = 0x03;
}  // namespace trav

constexpr std::size_t kFirstField = offset::kMessageId + 1;  // the first byte after the message id

constexpr std::size_t kMaxBlocks = 0xFF;  // the 8-bit block count of every Info message

inline std::span<const BYTE> AsBytes(const std::string& text) { return {reinterpret_cast<const BYTE*>(text.data()), text.size()}; }

inline bool AtLeast(IsiVersion version, IsiVersion since)
{
    return version.major != since.major ? version.major > since.major : version.minor >= since.minor;
}

// Bytes written big-endian, with the fields known only later (lengths, counts) patched.
class Writer {
public:
    std::size_t Size() const { return m_bytes.size(); }
    Frame& Bytes() { return m_bytes; }

    void Put8(DWORD value) { m_bytes.push_back(static_cast<BYTE>(value)); }
    void Put16(DWORD value)
    {
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(DWORD value)
    {
        Put16(value >> 16);
        Put16(value);
    }
    void Zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0x00); }
    // Zeros up to a multiple of 4 from the first byte written, the block's.
    void PadTo4() { Zeros((4 - Size() % 4) % 4); }
    void Append(std::span<const BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    void Patch8(std::size_t at, DWORD value) { m_bytes[at] = static_cast<BYTE>(value); }
    void Patch16(std::size_t at, DWORD value)
    {
        m_bytes[at] = static_cast<BYTE>(value >> 8);
        m_bytes[at + 1] = static_cast<BYTE>(value);
    }

private:
    Frame m_bytes;
};

// Reads a request big-endian; a read past its end leaves the reader failed.
class Reader {
public:
    Reader(std::span<const BYTE> bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}

    bool Ok() const { return m_ok; }
    std::size_t At() const { return m_at; }
    std::size_t Left() const { return m_at < m_bytes.size() ? m_bytes.size() - m_at : 0; }

    DWORD Get8() { return Get(1); }
    DWORD Get16() { return Get(2); }
    DWORD Get32() { return Get(4); }
    void Skip(std::size_t count)
    {
        if (Left() < count)
            m_ok = false;
        m_at += count;
    }

private:
    DWORD Get(std::size_t width)
    {
        if (!m_ok || Left() < width) {
            m_ok = false;
            return 0;
        }
        DWORD value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | m_bytes[m_at++];
        return value;
    }

    std::span<const BYTE> m_bytes;
    std::size_t m_at;
    bool m_ok = true;
};

// A reply of a status (byte 10) and no blocks (count 0 in byte 11).
inline Frame StatusReply(const Frame& request, BYTE messageId, BYTE status)
{
    const BYTE body[] = {status, 0};
    return Reply(request, messageId, body);
}

// A reply of status, block count and blocks. One that would hold more blocks than the count
// can tell, or more bytes than a frame, is the failure status alone.
inline Frame BlocksReply(const Frame& request, BYTE messageId, std::size_t blocks, Writer& body)
{
    if (blocks > kMaxBlocks || kFirstField + 2 + body.Size() > kMaxFrameSize)
        return StatusReply(request, messageId, info_status::kFail);
    Frame payload{info_status::kOk, static_cast<BYTE>(blocks)};
    payload.insert(payload.end(), body.Bytes().begin(), body.Bytes().end());
    return Reply(request, messageId, payload);
}

// Writes each element over the customer's feature of the same index (upper 16 bits), or
// adds it after the others; linear in the elements, so that a profile of the largest block
// is written at once.
inline void WriteFeatures(std::vector<DWORD>& profile, const std::vector<DWORD>& features)
{
    std::unordered_map<DWORD, std::size_t> at;
    for (std::size_t i = 0; i < profile.size(); ++i)
        at.emplace(profile[i] >> 16, i);
    for (DWORD feature : features) {
        const auto [found, added] = at.emplace(feature >> 16, profile.size());
        if (added)
            profile.push_back(feature);
        else
            profile[found->second] = feature;
    }
}

}  // namespace phone::info_wire
