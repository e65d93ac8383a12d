// The state of the communication library: its registrations, the links they share, their
// receive queues and filters, and the transaction-id counter. The exported OLK functions
// are thin calls into the one instance.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kxapi/link.h"
#include "kxapi/olk.h"
#include "platform/comptr.h"

namespace commlib {

class Library {
public:
    // Frames kept per registration; beyond it the oldest unread frame is dropped.
    static constexpr std::size_t kMaxQueuedFrames = 4096;

    static Library& Instance();

    LONG Register(IUnknown* object, DWORD* handle);
    LONG Unregister(DWORD handle);
    LONG Send(DWORD handle, const BYTE* data, DWORD size, DWORD type, DWORD* sentSize);
    // Copies the next frame for the registration into buffer; fullSize gets its length,
    // stamp the tick count at which it arrived (when time stamps are on, else 0).
    LONG Receive(DWORD handle, BYTE* buffer, DWORD capacity, DWORD* received, DWORD* fullSize, DWORD* stamp,
                 DWORD timeoutMs);
    LONG ClearBuffer(DWORD handle);
    LONG CancelSend(DWORD handle);
    LONG CancelReceive(DWORD handle);
    LONG DefineFilter(DWORD handle, const BYTE* resources, DWORD count);
    LONG EnableUserFilter(DWORD handle, bool enable);
    LONG ClearFilter(DWORD handle);
    LONG SubscribeEvents(DWORD handle, DWORD events, bool subscribe);
    LONG SetOnSentCallback(DWORD handle, OLKCallback_t callback, void* context);
    LONG SetOnReceivedCallback(DWORD handle, OLKCallback_t callback, void* context);
    LONG ReleaseCallbacks(DWORD handle);
    LONG GetObjectId(DWORD handle, BYTE* objectId);
    LONG EnableObjectIdFilter(DWORD handle, bool enable);
    LONG ReleaseObjectId(DWORD handle);
    LONG NextTransactionId(BYTE* transactionId);
    LONG ReceivedCount(DWORD handle, DWORD* count);
    LONG EnableTimeStamps(DWORD handle, bool enable);
    LONG SetReservationKey(DWORD handle, DWORD key);

private:
    // One link, shared by every registration made on it (the same object identity).
    struct Channel {
        CComPtr<IPhoneLink> link;
        CComPtr<IUnknown> identity;
        std::unique_ptr<BYTE[]> buffer;  // of the largest frame; frames are read into it, one at a time
        bool reading = false;      // a receiver is waiting in the link for the others
    };
    struct Received {
        std::vector<BYTE> frame;
        DWORD tick;
    };
    struct Callback {
        OLKCallback_t function = nullptr;
        void* context = nullptr;
    };
    struct Registration {
        std::shared_ptr<Channel> channel;
        BYTE objectId = 0;
        bool objectIdFilter = false;
        bool userFilter = false;
        std::vector<BYTE> filterResources;  // the user filter: resources let through
        DWORD events = 0;
        Callback onSent, onReceived;
        bool timeStamps = false;
        DWORD reservationKey = 0;
        std::deque<Received> queue;

        bool Accepts(const std::vector<BYTE>& frame) const;
    };
    struct Notification {
        Callback callback;
        DWORD handle;
    };

    Library() = default;

    Registration* Find(DWORD handle);
    // Runs `change` on the registration under the lock; kConnectionNotOpen without one.
    template <class Change>
    LONG Update(DWORD handle, Change change);
    BYTE AllocateObjectId();
    DWORD AllocateHandle();
    std::shared_ptr<Channel> ChannelOf(IPhoneLink* link);
    // Reads one frame from the channel's link, waiting at most timeoutMs, and queues it for
    // every registration on the channel that accepts it. The lock is let go meanwhile.
    // Answers whether a frame came; a failure of the link sets *failed.
    bool ReadFrame(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Channel>& channel, DWORD timeoutMs,
                   bool* failed);
    // Reads every frame that has already arrived on the channel.
    void Drain(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Channel>& channel);

    std::mutex m_mutex;
    std::condition_variable m_readDone;  // a reader has left its link
    std::map<DWORD, Registration> m_registrations;
    DWORD m_lastHandle = 0;
    BYTE m_lastObjectId = 0;
    BYTE m_lastTransactionId = 0;
};

}  // namespace commlib
