// The simulated phone as the host meets it: whole PhoNet frames go in, the replies come out
// on the platform clock, and tests may make it misbehave. The host holds no more than this,
// so the phone behind it could as well run in another process.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "phone/fault.h"
#include "platform/types.h"

namespace phone {

class Device {
public:
    virtual ~Device() = default;

    // A frame from the host. What is not a whole PhoNet frame is refused without a reply.
    virtual void Accept(std::span<const BYTE> frame) = 0;
    // The next frame for the host, waiting at most timeoutMs (INFINITE: no limit) on the
    // platform clock; none when the time runs out. A zero time-out takes only a frame due.
    virtual std::optional<std::vector<BYTE>> Emit(DWORD timeoutMs) = 0;
    // A frame of the phone's own for the host, due at once, sent as it stands.
    virtual void Push(std::vector<BYTE> frame) = 0;

    virtual void InjectFault(const Fault& fault) = 0;
    virtual void ClearFaults() = 0;

    virtual std::size_t PendingFrames() const = 0;
    virtual std::size_t RefusedFrames() const = 0;
};

// "00 00 10 1B ...": the bytes of a frame in upper-case hex, separated by blanks.
std::string ToHex(std::span<const BYTE> frame);

// The echo server of a phone: it answers every request with its own message id and bytes.
inline constexpr BYTE kEchoResource = 0x7F;
inline constexpr BYTE kEchoObjectId = 0x01;

// A phone with the echo server only: for the tests of a link.
std::shared_ptr<Device> MakeEchoPhone();

}  // namespace phone
