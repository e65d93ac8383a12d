// The state of a fake communication library, shared by the library and the tests: what it
// was asked, and what it answers. The library exports FakeOlkGetState; a test that loads
// the same library file reaches the same state.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/unknown.h"

namespace fake_olk {

struct State;

struct Call {
    std::string function;
    std::vector<DWORD> args;  // the numeric arguments in order (handles, sizes, types, time-outs ...)
};

// One registration: the object is held from OLKRegister to OLKUnregister.
struct Registration {
    DWORD handle;
    IUnknown* object;
    std::u16string name;
    DWORD options;
};

// Everything a test reads or sets; Reset gives a fresh one.
struct Script {
    // What the library was asked.
    std::vector<Call> calls;
    std::vector<std::vector<BYTE>> sent;   // the frames of OLKSend, as given
    std::vector<const DWORD*> sendValues;  // the out values of OLKSend, as given
    std::vector<Registration> registrations;  // the open ones

    // What it answers.
    BYTE objectId = 0x5A;
    BYTE nextTransactionId = 0x20;         // given by OLKGetUTID, then counted up
    std::map<std::string, LONG> failures;  // function name -> status it returns instead of working
    std::function<void(State&, const std::vector<BYTE>&)> onSend;  // scripted replies
    std::optional<DWORD> reportedLength;   // what OLKReceive says it delivered, in place of what it copied

    std::deque<std::vector<BYTE>> queue;  // the frames waiting for OLKReceive
};

struct State : Script {
    // Deliver may run from an action scheduled on the virtual clock while OLKReceive waits.
    void Deliver(std::vector<BYTE> frame)
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(frame));
        signal.notify_all();
    }
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.function);
        return names;
    }
    std::size_t Count(const std::string& function) const
    {
        std::size_t n = 0;
        for (const Call& call : calls)
            n += call.function == function;
        return n;
    }
    const Call* Last(const std::string& function) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->function == function)
                return &*it;
        return nullptr;
    }
    void Reset()
    {
        for (const Registration& registration : registrations)
            registration.object->Release();
        std::lock_guard lock(mutex);
        static_cast<Script&>(*this) = Script{};
    }

    std::mutex mutex;
    std::condition_variable signal;
};

using GetState_t = State* (*)();
inline constexpr char kGetStateName[] = "FakeOlkGetState";

}  // namespace fake_olk
