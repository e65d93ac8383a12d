// The NVD server (resource 0x43): settings kept as bytes by their 32-bit number, read and
// written at an offset.
//
//   read  0x05: 10-11 filler, 12-15 number, 16-17 a 16-bit value, 18-19 size, 20-21 offset
//         0x06: 10 status, 11 filler, 12-15 number, 16-17 the value, 18-19 count,
//               20-21 offset, 22-23 filler, 24- the bytes
//   write 0x07: 10-11 filler, 12-15 number, 16-17 a 16-bit value, 18-19 count, 20-21 offset,
//               22-23 filler, 24- the bytes
//         0x08: 10 status
//
// A read answers the stored bytes from the offset, at most `size` of them, with status 0;
// status 2 (empty) when none are stored there. A write stores its bytes at the offset,
// growing the setting with zeros. A request too short for its layout, or whose count
// claims more bytes than it holds, is refused with status 1 and changes nothing.
#pragma once

#include <vector>

#include "phone/servers/settings_server.h"

namespace phone {

class NvdServer final : public SettingsServer<DWORD> {
public:
    static constexpr BYTE kResource = 0x43;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kGetRequest = 0x05;
    static constexpr BYTE kGetResponse = 0x06;
    static constexpr BYTE kSetRequest = 0x07;
    static constexpr BYTE kSetResponse = 0x08;

    static constexpr BYTE kOk = 0;
    static constexpr BYTE kRefused = 1;
    static constexpr BYTE kEmpty = 2;

    static constexpr IsiVersion kDefaultVersion{1, 17};

    explicit NvdServer(IsiVersion version = kDefaultVersion)
        : SettingsServer({kResource, version, false, kObjectId}, {kGetRequest, kSetRequest})
    {
    }

private:
    Frame Get(const Frame& request, std::optional<BYTE> forced) override;
    Frame Set(const Frame& request, std::optional<BYTE> forced) override;
};

}  // namespace phone
