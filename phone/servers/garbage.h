// The garbage-settings server (resource 0x7A): settings kept as bytes by their 8-bit
// number, read and written whole.
//
//   read  0x02: 10 number, 11 filler          0x03: 10 number, 11 status, 12- the bytes
//   write 0x04: 10 number, 11- the bytes      0x05: 10 number, 11 status
//
// The frame's length says how many bytes there are. A read of a setting never written
// answers status 1 without bytes; a request without its number is refused with status 1.
// Setting 0x2F is the presence state (its first byte): its read answers the state in place
// of the status, without bytes, as the TRAV presence query reads it.
#pragma once

#include <vector>

#include "phone/servers/settings_server.h"

namespace phone {

class GarbageServer final : public SettingsServer<BYTE> {
public:
    static constexpr BYTE kResource = 0x7A;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kGetRequest = 0x02;
    static constexpr BYTE kGetResponse = 0x03;
    static constexpr BYTE kSetRequest = 0x04;
    static constexpr BYTE kSetResponse = 0x05;

    static constexpr BYTE kPresenceState = 0x2F;

    static constexpr BYTE kOk = 0;
    static constexpr BYTE kFailed = 1;

    static constexpr IsiVersion kDefaultVersion{15, 18};

    explicit GarbageServer(IsiVersion version = kDefaultVersion)
        : SettingsServer({kResource, version, false, kObjectId}, {kGetRequest, kSetRequest})
    {
    }

private:
    Frame Get(const Frame& request, std::optional<BYTE> forced) override;
    Frame Set(const Frame& request, std::optional<BYTE> forced) override;
};

}  // namespace phone
