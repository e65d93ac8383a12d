// What the file-manager tests share: reply bytes built field by field, and a phone whose file
// server answers with scripted data.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "trav_phone.h"

namespace files_test {

using trav_test::Bytes;
using trav_test::Hex;

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes U32(DWORD value)
{
    return {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value)};
}

// UCS-2 big-endian, without a terminator.
inline Bytes Units(std::u16string_view text)
{
    Bytes bytes;
    for (char16_t c : text)
        bytes.insert(bytes.end(), {static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
    return bytes;
}

// A reply whose data begins with the UTID 0 (the router puts the request's there) and `id`.
inline Bytes Reply(BYTE id, const Bytes& fields) { return Concat({{0x00, id}, fields}); }

// The faults of the message base a reply may meet: each ends the exchange with its status.
inline std::vector<std::pair<const char*, phone::Fault>> ReplyFaults()
{
    return {
        {"silence", phone::Fault::Silence()},
        {"another UTID", phone::Fault::WrongTransactionId()},
        {"another resource", phone::Fault::WrongResource(0x6E)},
        {"a truncated frame", phone::Fault::Truncated(9)},
        {"a lying length", phone::Fault::LyingLength(1)},
        {"not authenticated", phone::Fault::NotAuthenticated()},
    };
}

// A phone whose file server (0x6D) is scripted; Sent() gives the requests without their UTID.
class ScriptedFilePhone : public trav_test::TravPhone {
protected:
    ScriptedFilePhone() : TravPhone(0x6D) {}

    std::vector<Bytes> Sent() const
    {
        std::vector<Bytes> sent;
        for (const Bytes& data : server->RequestData())
            sent.emplace_back(data.begin() + 1, data.end());
        return sent;
    }
};

}  // namespace files_test
