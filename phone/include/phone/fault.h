// Faults the simulated phone commits on request, so that tests see how the system meets a
// phone that misbehaves. A fault applies to the next `times` requests (to `resource` only,
// when it is set), each request taking the first pending fault that matches it; After(n) lets
// the first n matching requests pass, so that a test can fail the n-th exchange of a run.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/types.h"

namespace phone {

struct Fault {
    enum class Kind {
        Silence,             // no reply at all
        WrongTransactionId,  // the replies carry another transaction id than the request
        WrongResource,       // the replies come from `replyResource`
        UnsolicitedFirst,    // a frame nobody asked for (message id `messageId`) before the replies
        Truncated,           // each reply cut to `keepBytes`, its length field still telling the whole
                             // (cut before byte 6, it reaches no stream whose object-id filter is on)
        LyingLength,         // each reply's length field off by `lengthDelta`
        EntityNotReachable,  // the common reply 0xF0/0x14 in place of the replies
        NotAuthenticated,    // the common reply 0xF0/0x17 in place of the replies
        RepeatedReplies,     // the replies sent `replies` times
        Delayed,             // the replies `delayMs` later, on the platform clock
        Status,              // in place of the replies, the response (the request's message id + 1)
                             // with `status` as its first byte
    };

    Kind kind = Kind::Silence;
    std::optional<BYTE> resource;  // only requests to this resource; any when empty
    unsigned times = 1;

    BYTE replyResource = 0;
    BYTE messageId = 0;
    std::size_t keepBytes = 0;
    int lengthDelta = 0;
    unsigned replies = 0;
    DWORD delayMs = 0;
    BYTE status = 0;
    unsigned after = 0;     // the matching requests let pass before the fault applies
    bool withheld = false;  // the request does not reach its server, whose state stays as it was

    static Fault Silence() { return {Kind::Silence}; }
    static Fault WrongTransactionId() { return {Kind::WrongTransactionId}; }
    static Fault WrongResource(BYTE to) { return With(Kind::WrongResource, &Fault::replyResource, to); }
    static Fault UnsolicitedFirst(BYTE messageId = 0xFE) { return With(Kind::UnsolicitedFirst, &Fault::messageId, messageId); }
    static Fault Truncated(std::size_t keepBytes) { return With(Kind::Truncated, &Fault::keepBytes, keepBytes); }
    static Fault LyingLength(int lengthDelta = 1) { return With(Kind::LyingLength, &Fault::lengthDelta, lengthDelta); }
    static Fault EntityNotReachable() { return {Kind::EntityNotReachable}; }
    static Fault NotAuthenticated() { return {Kind::NotAuthenticated}; }
    static Fault RepeatedReplies(unsigned replies = 2) { return With(Kind::RepeatedReplies, &Fault::replies, replies); }
    static Fault Delayed(DWORD delayMs) { return With(Kind::Delayed, &Fault::delayMs, delayMs); }
    // A refusal: the server is not asked, and the reply carries `status`.
    static Fault Status(BYTE status) { return With(Kind::Status, &Fault::status, status).Withheld(); }
    // A write the phone refuses: the server is not asked, and the common reply 0xF0/0x14 comes.
    static Fault Refused() { return Fault{Kind::EntityNotReachable}.Withheld(); }

    Fault& ForResource(BYTE r)
    {
        resource = r;
        return *this;
    }
    Fault& Times(unsigned n)
    {
        times = n;
        return *this;
    }
    Fault& After(unsigned n)
    {
        after = n;
        return *this;
    }
    Fault& Withheld()
    {
        withheld = true;
        return *this;
    }

private:
    template <class T, class V>
    static Fault With(Kind kind, T Fault::*field, V value)
    {
        Fault fault{kind};
        fault.*field = static_cast<T>(value);
        return fault;
    }
};

}  // namespace phone
