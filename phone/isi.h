// The messages that every ISI server shares (message id 0xF0): the common replies with
// which a server refuses a request, and the version query.
#pragma once

#include <span>

#include "phone/frame.h"

namespace phone {

// Sub-message ids (byte 10) of the common messages.
namespace common {
constexpr BYTE kServiceNotIdentified = 0x01;
constexpr BYTE kVersionQuery = 0x12;
constexpr BYTE kVersionResponse = 0x13;
constexpr BYTE kEntityNotReachable = 0x14;
constexpr BYTE kServiceNotAuthenticated = 0x17;
}  // namespace common

struct IsiVersion {
    BYTE major = 0;
    BYTE minor = 0;
    bool operator==(const IsiVersion&) const = default;
};

bool IsCommonMessage(std::span<const BYTE> frame, BYTE subMessageId);

// A reply to `request` from its resource with its transaction id: message id, then `body`.
// The router completes the header (devices, objects, length) before it sends a reply.
Frame Reply(std::span<const BYTE> request, BYTE messageId, std::span<const BYTE> body = {});

// 0xF0/0x01, 16 bytes: the request's message id (byte 11), 0 (byte 12), its sub-message id
// when it is a common message, else 0 (byte 13), two fillers.
Frame ServiceNotIdentified(std::span<const BYTE> request);
// 0xF0/0x14, 16 bytes: the request's message id (byte 11), 0 (byte 12), three fillers.
Frame EntityNotReachable(std::span<const BYTE> request);
// 0xF0/0x17, 12 bytes: the request's message id (byte 11).
Frame ServiceNotAuthenticated(std::span<const BYTE> request);
// 0xF0/0x13, 16 bytes: the major (byte 11) and minor (byte 12) version, three fillers.
Frame VersionResponse(std::span<const BYTE> request, IsiVersion version);

}  // namespace phone
