/*
 * Answers one request frame at a time with one reply frame, from settings kept in memory. Handle
 * takes the mutex, applies any forced refusal and passes the rest to Dispatch, which wants a
 * registration first and then picks the method for the message id. The registration selects which
 * set type the set, bearer and application requests work on, while bookmarks are shared by all
 * types. The server version decides, request by request, which layout is read or written and which
 * requests are refused. Writes check the whole request before they touch the stored state, so a
 * refusal leaves the settings as they were.
 */
#include "phone/servers/wap.h"

#include <algorithm>
#include <span>

#include "phone/servers/wap_layout.h"

namespace phone {

using namespace wap_layout;

namespace {

// Request ids.
namespace request {
// Each id leaves the next two values free, because Done answers with id + 1 and Refusal with id +
// 2. A new id has to keep that gap.
constexpr BYTE kRegister = 0x00, kUnRegister = 0x03, kReadBookmark = 0x06, kWriteBookmark = 0x09,
               kDeleteBookmark = 0x0C, kReadActiveSet = 0x0F, kWriteActiveSet = 0x12, kReadSet = 0x15,
               kWriteSet = 0x18, kReadBearer = 0x1B, kWriteBearer = 0x1E, kLockBookmark = 0x21,
               kUnlockBookmark = 0x24, kLockSet = 0x27, kUnlockSet = 0x2A, kAreLockedSetsViewable = 0x2D,
               kSetLockedSetsViewable = 0x30, kReadApplication = 0x3A, kWriteApplication = 0x3D;
}  // namespace request

// The set and bearer of a version-1 bearer record of the registered type, when it has one.
WapPhoneSet* SetOfRecord(WapSettingsOfType& type, BYTE number, BYTE& bearer)
{
    // The number comes from the request, so both its form and the set it names are checked before
    // the set is touched. The pointer returned leads into type.sets and holds only until that
    // vector changes.
    const auto record = FromRecordNumber(number);
    if (!record || record->set >= type.sets.size())
        return nullptr;
    WapPhoneSet& set = type.sets[record->set];
    // Recomputing the number catches a record of the other connection type. By the numbering in
    // the header, set 1 with connection type 1 has SMS record 9; record 6 also names set 1, but
    // for type 0, and is turned away here.
    if (number != RecordNumber(record->bearer, record->set, set.connectionType))
        return nullptr;
    bearer = record->bearer;
    return &set;
}

Frame Refusal(const Frame& request, BYTE status)
{
    const BYTE body[] = {status};
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 2), body);
}

Frame Done(const Frame& request, std::span<const BYTE> body = {})
{
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

}  // namespace

bool WapConnectionServer::IsSetType(BYTE type) { return type <= 9 && type != 2; }

// Takes no lock, since the reply depends on the request and the status alone.
Frame WapConnectionServer::RefusalReply(const Frame& request, BYTE status) const { return Refusal(request, status); }

// The lock is held until the reply is built, so a request sees one state and one version
// throughout. The mutex is not recursive: nothing called from here may use State, SetState,
// SetServerVersion or ForceStatus.
std::vector<Frame> WapConnectionServer::Handle(const Frame& request)
{
    std::lock_guard lock(m_mutex);
    const BYTE id = ByteAt(request, offset::kMessageId);
    // Checked before Dispatch, so a request refused by force changes nothing, and a forced refusal
    // of register does not register.
    if (const auto forced = m_forced.For(id)) {
        if (id != request::kRegister)
            return {Refusal(request, *forced)};
        // A register refusal carries the version ahead of the status, as in Register, so the plain
        // Refusal does not fit it.
        const BYTE body[] = {WapVersion(), *forced};
        return {Reply(request, request::kRegister + 2, body)};
    }
    return {Dispatch(request, id)};
}

Frame WapConnectionServer::Dispatch(const Frame& request, BYTE id)
{
    if (id == request::kRegister)
        return Register(request);
    // Without a registration, a known id gets kNotRegistered and an unknown one is reported as
    // unidentified. An id added to the switch below belongs in this list too, or it would count as
    // unknown until the client registers.
    if (!m_registered) {
        static const BYTE known[] = {request::kUnRegister, request::kReadBookmark, request::kWriteBookmark,
                                     request::kDeleteBookmark, request::kReadActiveSet, request::kWriteActiveSet,
                                     request::kReadSet, request::kWriteSet, request::kReadBearer,
                                     request::kWriteBearer, request::kLockBookmark, request::kUnlockBookmark,
                                     request::kLockSet, request::kUnlockSet, request::kAreLockedSetsViewable,
                                     request::kSetLockedSetsViewable, request::kReadApplication,
                                     request::kWriteApplication};
        return std::ranges::find(known, id) != std::end(known) ? Refusal(request, kNotRegistered)
                                                                : ServiceNotIdentified(request);
    }
    // Offsets into Data count from the UTID, with the message id at 1, so the request's own values
    // begin at 2.
    const Data data(request);
    WapSettingsOfType& type = Current();
    switch (id) {
    // Only the registration ends; the settings stay for the next one. The type reference taken
    // above stays valid, as it points into m_state.
    case request::kUnRegister: m_registered.reset(); return Done(request);
    case request::kReadBookmark: return ReadBookmark(request);
    case request::kWriteBookmark: return WriteBookmark(request);
    case request::kDeleteBookmark:
    case request::kLockBookmark:
    case request::kUnlockBookmark: return BookmarkById(request, id);
    case request::kReadActiveSet: {
        // A server of version 0 shows no sets: none of them is active.
        const BYTE body[] = {WapVersion() == 0 ? BYTE{0} : type.activeSet};
        return Done(request, body);
    }
    case request::kWriteActiveSet: {
        const auto index = data.U8(2);
        // The index byte must be present at every version, but version 0 then acknowledges the
        // write without storing it.
        if (!index)
            return Refusal(request, kInvalidData);
        if (WapVersion() == 0)
            return Done(request);
        // The bound is at least 1, so index 0 is accepted even when the type has no sets. With no
        // sets, 0 passes and 1 is refused; with three sets, 0 to 2 pass.
        if (*index >= std::max<std::size_t>(type.sets.size(), 1))
            return Refusal(request, kInvalidIndex);
        type.activeSet = *index;
        return Done(request);
    }
    case request::kReadSet: return ReadSet(request);
    case request::kWriteSet: return WriteSet(request);
    case request::kReadBearer: return ReadBearer(request);
    case request::kWriteBearer: return WriteBearer(request);
    case request::kLockSet:
    case request::kUnlockSet: return SetLock(request, id);
    case request::kAreLockedSetsViewable:
    case request::kSetLockedSetsViewable: {
        if (WapVersion() < 3)
            return Refusal(request, kInvalidData);
        if (id == request::kAreLockedSetsViewable) {
            // The value is 1 when locked sets are hidden, the reverse of what the request's name
            // suggests; the write below uses the same sense.
            const BYTE body[] = {static_cast<BYTE>(type.lockedSetsHidden)};
            return Done(request, body);
        }
        const auto state = data.U8(2);
        if (!state || *state > 1)
            return Refusal(request, kInvalidData);
        type.lockedSetsHidden = *state == 1;
        return Done(request);
    }
    case request::kReadApplication: return ReadApplication(request);
    case request::kWriteApplication: return WriteApplication(request);
    default: return ServiceNotIdentified(request);
    }
}

// Looking up a type without settings inserts an empty entry. Dispatch calls this for every request
// after registration, so even a read can add an entry to what State returns. References into the
// map stay valid when other types are inserted.
WapSettingsOfType& WapConnectionServer::Current() { return m_state.types[m_registered.value_or(0)]; }

Frame WapConnectionServer::Register(const Frame& request)
{
    const Data data(request);
    // A request that ends after the message id registers for type 0. The size check guarantees
    // that the byte read here exists.
    const BYTE type = data.Size() > 2 ? *data.U8(2) : 0;
    if (!IsSetType(type)) {
        const BYTE body[] = {WapVersion(), kInvalidIndex};
        return Reply(request, request::kRegister + 2, body);
    }
    // Reached only for a valid type: a refused registration leaves an earlier one in force.
    // Registering again simply switches the type.
    m_registered = type;
    const BYTE body[] = {WapVersion()};
    return Done(request, body);
}

// --- sets --------------------------------------------------------------------------------------

Frame WapConnectionServer::ReadSet(const Frame& request)
{
    const auto index = Data(request).U8(2);
    const WapSettingsOfType& type = Current();
    const std::size_t limit = WapVersion() == 1 ? kMaxVersionOneSets : kMaxSets;
    if (!index)
        return Refusal(request, kInvalidData);
    // Version 1 shows only the first five sets, even if more are stored. With eight sets, index 4
    // is read and index 5 is refused.
    if (WapVersion() == 0 || *index >= std::min(type.sets.size(), limit))
        return Refusal(request, kInvalidIndex);
    const WapPhoneSet& set = type.sets[*index];
    if (WapVersion() == 1)
        return ReadSetVersionOne(request, set, *index);
    // A server below version 7 knows no bootstrapped set: it shows one as unlocked.
    const BYTE lock = set.lock == 2 && WapVersion() < 7 ? 0 : set.lock;
    Frame body = {*index};
    AppendPacked(body, set.name);
    body.push_back(lock == 2 ? 2 : 0);
    AppendPacked(body, set.homepage);
    body.insert(body.end(), {set.connectionType, set.security, set.bearer, lock,
                             static_cast<BYTE>(SubBlockCount(set, WapVersion()))});
    // The body begins at data byte 2, so the padding has to allow for two bytes ahead of it.
    // WriteSet expects the sub-blocks at a multiple of four in the same data offsets.
    ucs2::Align(body, 2);
    // Given the same version as SubBlockCount above, so that the count announced matches the
    // blocks that follow.
    AppendSubBlocks(body, set, WapVersion());
    return Done(request, body);
}

Frame WapConnectionServer::ReadSetVersionOne(const Frame& request, const WapPhoneSet& set, BYTE index)
{
    Frame body;
    AppendPacked(body, set.name);
    AppendPacked(body, set.homepage);
    body.push_back(set.connectionType);
    const std::vector<BYTE> bearers = VersionOneBearers(set);
    // The same bearers are listed once for each connection type, with different record numbers,
    // the active one first. By the header's formula, set 1 with SMS and GSM data gives 6 and 7 for
    // type 0, then 9 and 10 for type 1.
    for (BYTE variant = 0; variant < 2; ++variant) {
        body.push_back(RecordNumber(VersionOneBearer(set.bearer), index, variant));
        body.push_back(static_cast<BYTE>(bearers.size()));
        for (BYTE bearer : bearers)
            body.push_back(RecordNumber(bearer, index, variant));
    }
    body.push_back(set.security);
    return Done(request, body);
}

Frame WapConnectionServer::WriteSet(const Frame& request)
{
    const Data data(request);
    WapSettingsOfType& type = Current();
    const auto index = data.U8(2);
    if (WapVersion() == 0 || !index)
        return Refusal(request, kInvalidData);
    const std::size_t limit = WapVersion() == 1 ? kMaxVersionOneSets : kMaxSets;
    // An index equal to the number of sets means a new set at the end; anything beyond would leave
    // a gap. With three sets, 3 appends and 4 is refused.
    if (*index > type.sets.size())
        return Refusal(request, kInvalidIndex);
    if (*index == type.sets.size() && type.sets.size() >= limit)
        return Refusal(request, kNoRoom);
    // Covers bootstrapped sets (2) as well as locked ones (1). Either can be overwritten only
    // after an unlock request.
    if (*index < type.sets.size() && type.sets[*index].lock != 0)
        return Refusal(request, kSetLocked);
    if (WapVersion() == 1)
        return WriteSetVersionOne(request, type, *index);

    // Built aside and stored only when every sub-block has parsed. The result replaces the old set
    // rather than merging with it, so values the request leaves out do not carry over.
    WapPhoneSet set;
    std::size_t at = 3;
    auto name = data.Packed(at);
    const auto lock = data.U8(at);
    ++at;
    auto homepage = data.Packed(at);
    // This is the last of the four fixed bytes after the homepage. If it is present, so are the
    // three before it, which lets them be read below without further checks.
    const auto count = data.U8(at + 3);
    // Lock value 1 is refused: a write can leave a set unlocked or bootstrapped, and plain locking
    // goes through SetLock.
    if (!name || !lock || !homepage || !count || *lock == 1 || *lock > 2 || data.U8(at + 2) > 5u)
        return Refusal(request, kInvalidData);
    set.name = std::move(*name);
    set.homepage = std::move(*homepage);
    set.connectionType = *data.U8(at);
    set.security = *data.U8(at + 1);
    set.bearer = *data.U8(at + 2);
    set.lock = *lock;
    // Skips the four fixed bytes and rounds up to a multiple of four. From 17 the blocks start at
    // 24; from 16 they start at 20, with no padding.
    at = (at + 4 + 3) & ~std::size_t{3};
    // One block that is cut short or unknown to this version refuses the whole write.
    for (int i = 0; i < *count; ++i) {
        const auto block = data.Block(at);
        if (!block || !ParseSubBlock(*block, set, WapVersion()))
            return Refusal(request, kInvalidData);
        at += block->Size();
    }
    if (*index == type.sets.size())
        type.sets.push_back(std::move(set));
    else
        type.sets[*index] = std::move(set);
    return Done(request);
}

// WriteSet has already checked the index, the room and the lock, so this must not be called
// without it.
Frame WapConnectionServer::WriteSetVersionOne(const Frame& request, WapSettingsOfType& type, BYTE index)
{
    const Data data(request);
    std::size_t at = 3;
    auto name = data.Packed(at);
    auto homepage = data.Packed(at);
    // Read only to prove that the connection type, both bearer records and the security byte are
    // there. It must be tested before the first of them is dereferenced.
    const auto fields = data.Big(at, 4);
    if (!name || !homepage || !fields || *data.U8(at) > 1)
        return Refusal(request, kInvalidData);
    const BYTE connectionType = *data.U8(at);
    // Two record numbers follow the connection type, one for each type, and only the one in use
    // counts: type 0 takes the byte at + 1, type 1 the byte at + 2.
    const BYTE record = *data.U8(at + 1 + connectionType);
    const auto active = FromRecordNumber(record);
    const auto bearer = active ? RecordBearer(active->bearer) : std::nullopt;
    // The record must name this very set and connection type, or the set would point at another
    // set's bearer.
    if (!bearer || active->set != index || record != RecordNumber(active->bearer, index, connectionType))
        return Refusal(request, kInvalidData);
    // The new set starts unlocked and without bearer data. ReadBearer refuses its records until
    // WriteBearer has supplied the values.
    WapPhoneSet set;
    set.name = std::move(*name);
    set.homepage = std::move(*homepage);
    set.connectionType = connectionType;
    set.bearer = *bearer;
    set.security = *data.U8(at + 3);
    if (index == type.sets.size())
        type.sets.push_back(std::move(set));
    else
        type.sets[index] = std::move(set);
    return Done(request);
}

Frame WapConnectionServer::ReadBearer(const Frame& request)
{
    const auto number = Data(request).U8(2);
    if (WapVersion() != 1 || !number)
        return Refusal(request, kInvalidData);
    BYTE bearer = 0;
    const WapPhoneSet* set = SetOfRecord(Current(), *number, bearer);
    if (!set)
        return Refusal(request, kInvalidIndex);
    // Bearers from record numbers count from 1 and the ids on the wire from 0, so SMS is 1 here
    // and 0 in the reply. WriteBearer makes the same shift when it compares the two.
    Frame body = {*number, static_cast<BYTE>(bearer - 1)};
    const auto csd = [&](const WapCsdData& data) {
        // Speed has two places, chosen by the call type, and the unused one holds 1. Speed 5 goes
        // out as 1, 5 for call type 1 and as 5, 1 for the others.
        body.insert(body.end(), {data.authorization, data.callType, data.callType == 1 ? BYTE{1} : data.speed,
                                 data.callType == 1 ? data.speed : BYTE{1}});
        for (const std::u16string* text : {&data.destination, &data.gateway, &data.user, &data.password})
            AppendPacked(body, *text);
    };
    if (bearer == 1 && set->sms) {
        AppendPacked(body, set->sms->destination);
        AppendPacked(body, set->sms->gateway);
    } else if (bearer == 2 && set->csd) {
        csd(*set->csd);
    } else if (bearer == 3 && set->ussd) {
        body.push_back(set->ussd->destinationType);
        AppendPacked(body, set->ussd->destination);
        AppendPacked(body, set->ussd->gateway);
    } else if (bearer == 4 && set->gprs) {
        body.insert(body.end(), {set->gprs->authorization, set->gprs->contextType});
        for (const std::u16string* text : {&set->gprs->accessPoint, &set->gprs->ipAddress, &set->gprs->user, &set->gprs->password})
            AppendPacked(body, *text);
    } else {
        // Also reached when the record is valid but the set holds no data for that bearer.
        return Refusal(request, kInvalidIndex);
    }
    return Done(request, body);
}

Frame WapConnectionServer::WriteBearer(const Frame& request)
{
    const Data data(request);
    const auto number = data.U8(2);
    // Byte 4 being present means byte 2 is too, so the record number can be dereferenced once this
    // has been checked.
    const auto bearerId = data.U8(4);
    if (WapVersion() != 1 || !bearerId || data.U8(3) != 2u)
        return Refusal(request, kInvalidData);
    BYTE bearer = 0;
    WapPhoneSet* set = SetOfRecord(Current(), *number, bearer);
    if (!set)
        return Refusal(request, kInvalidIndex);
    // The bearer is given twice, by the record number and by its id, and the two must agree.
    if (bearer != *bearerId + 1)
        return Refusal(request, kInvalidData);
    std::size_t at = 5;
    // Reads packed texts in the order given, moving `at` past each one, so every case must first
    // set `at` to where its texts begin. On failure some targets may already be filled, which is
    // why the cases pass a local value and store it only at the end.
    const auto texts = [&](std::initializer_list<std::u16string*> targets) {
        for (std::u16string* target : targets) {
            auto text = data.Packed(at);
            if (!text)
                return false;
            *target = std::move(*text);
        }
        return true;
    };
    switch (bearer) {
    case 1: {
        WapSmsData sms;
        if (!texts({&sms.destination, &sms.gateway}))
            return Refusal(request, kInvalidData);
        set->sms = std::move(sms);
        break;
    }
    case 2: {
        WapCsdData csd;
        // Proves that bytes 7 and 8, and so also 5 and 6, are present before they are
        // dereferenced.
        const auto pair = data.Big(7, 2);
        if (!pair || *data.U8(6) > 1)
            return Refusal(request, kInvalidData);
        csd.authorization = *data.U8(5);
        csd.callType = *data.U8(6);
        csd.speed = csd.callType == 1 ? *data.U8(8) : *data.U8(7);
        at = 9;
        if (!texts({&csd.destination, &csd.gateway, &csd.user, &csd.password}))
            return Refusal(request, kInvalidData);
        // Replaces the whole record: login and postDial, which this layout does not carry, go back
        // to 0. Data for the set's other bearers stays.
        set->csd = std::move(csd);
        break;
    }
    case 3: {
        WapUssdData ussd;
        const auto type = data.U8(5);
        at = 6;
        if (!type || !texts({&ussd.destination, &ussd.gateway}))
            return Refusal(request, kInvalidData);
        ussd.destinationType = *type;
        set->ussd = std::move(ussd);
        break;
    }
    default: {
        WapGprsData gprs;
        const auto context = data.U8(6);
        at = 7;
        if (!context || !texts({&gprs.accessPoint, &gprs.ipAddress, &gprs.user, &gprs.password}))
            return Refusal(request, kInvalidData);
        gprs.authorization = *data.U8(5);
        gprs.contextType = *context;
        set->gprs = std::move(gprs);
        break;
    }
    }
    return Done(request);
}

Frame WapConnectionServer::SetLock(const Frame& request, BYTE id)
{
    const auto index = Data(request).U8(2);
    WapSettingsOfType& type = Current();
    if (WapVersion() < 2 || !index)
        return Refusal(request, kInvalidData);
    // Unlocking the place of a set yet to be written is nothing to do.
    if (id == request::kUnlockSet && *index >= type.sets.size())
        return Done(request);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    // The former state does not matter: unlocking also clears a bootstrapped set, and locking
    // turns one into a plainly locked set.
    type.sets[*index].lock = id == request::kLockSet ? 1 : 0;
    return Done(request);
}

// --- bookmarks -------------------------------------------------------------------------------

Frame WapConnectionServer::ReadBookmark(const Frame& request)
{
    // This is a position in the list, not an id. Deleting a bookmark moves the later ones down by
    // one, whereas their ids, which the other bookmark requests use, stay the same.
    const auto index = Data(request).U16(2);
    if (WapVersion() == 0 || !index)
        return Refusal(request, WapVersion() == 0 ? kInvalidIndex : kInvalidData);
    if (*index >= m_state.bookmarks.size())
        return Refusal(request, kInvalidIndex);
    const WapPhoneBookmark& bookmark = m_state.bookmarks[*index];
    Frame body;
    wire::AppendBig(body, bookmark.id, 2);
    // Version 1 leaves out the go-to-menu byte, the zero after the name and the locked byte.
    // WriteBookmark uses the same switch for the first two.
    const bool flags = WapVersion() >= 2;
    if (flags)
        body.push_back(bookmark.goToMenu);
    AppendPacked(body, bookmark.name);
    if (flags)
        body.push_back(0);
    AppendPacked(body, bookmark.url);
    if (flags)
        body.push_back(bookmark.locked ? 1 : 0);
    return Done(request, body);
}

Frame WapConnectionServer::WriteBookmark(const Frame& request)
{
    const Data data(request);
    const bool flags = WapVersion() >= 2;
    const auto id = data.U16(2);
    std::size_t at = 4;
    // The offset moves on only when the byte exists, so the name starts at 5 from version 2 and at
    // 4 before; older versions take 0.
    const auto goToMenu = flags ? data.U8(at++) : std::optional<BYTE>(0);
    auto name = data.Packed(at);
    if (flags)
        ++at;
    auto url = data.Packed(at);
    if (WapVersion() == 0 || !id || !goToMenu || !name || !url || *goToMenu > 1)
        return Refusal(request, kInvalidData);
    auto& bookmarks = m_state.bookmarks;
    auto found = std::ranges::find(bookmarks, *id, &WapPhoneBookmark::id);
    if (*id == kNewBookmark) {
        if (bookmarks.size() >= kMaxBookmarks)
            return Refusal(request, kNoRoom);
        // New ids are one above the highest in use, starting at 1. With ids 1, 2 and 5 the next is
        // 6, and gaps below the highest are not filled.
        WORD next = 1;
        for (const WapPhoneBookmark& bookmark : bookmarks)
            next = std::max<WORD>(next, static_cast<WORD>(bookmark.id + 1));
        // The insertion can move the vector's elements, so `found` is taken from its result and
        // serves the shared code below.
        found = bookmarks.insert(bookmarks.end(), WapPhoneBookmark{next});
    } else if (found == bookmarks.end()) {
        return Refusal(request, kInvalidIndex);
    } else if (found->locked) {
        return Refusal(request, kBookmarkLocked);
    }
    found->name = std::move(*name);
    found->url = std::move(*url);
    found->goToMenu = *goToMenu;
    // Two zero bytes come first because the id belongs at data bytes 4 and 5.
    Frame body = {0, 0};
    wire::AppendBig(body, found->id, 2);
    return Done(request, body);
}

Frame WapConnectionServer::BookmarkById(const Frame& request, BYTE id)
{
    const auto location = Data(request).U16(2);
    // Deleting works at every version, while locking and unlocking need version 2.
    if (!location || (id != request::kDeleteBookmark && WapVersion() < 2))
        return Refusal(request, kInvalidData);
    auto& bookmarks = m_state.bookmarks;
    const auto found = std::ranges::find(bookmarks, *location, &WapPhoneBookmark::id);
    if (found == bookmarks.end())
        return Refusal(request, kInvalidIndex);
    if (id == request::kDeleteBookmark) {
        if (found->locked)
            return Refusal(request, kBookmarkLocked);
        bookmarks.erase(found);
    } else {
        // Locking a locked bookmark, or unlocking an unlocked one, succeeds without any change.
        found->locked = id == request::kLockBookmark;
    }
    return Done(request);
}

// --- application blocks -------------------------------------------------------------------------

Frame WapConnectionServer::ReadApplication(const Frame& request)
{
    const Data data(request);
    const auto index = data.U8(2);
    WapSettingsOfType& type = Current();
    if (!index || data.U8(3) != 1u || data.U8(4) != kProtocolBlock || WapVersion() < 2)
        return Refusal(request, kInvalidData);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    const auto& application = type.sets[*index].application;
    // From version 2 to 6 a well-formed request for an existing set is answered as if the set had
    // no application block, even when one is stored.
    if (!application || WapVersion() < 7)
        return Refusal(request, kNoRoom);
    Frame body = {*index, application->count};
    body.insert(body.end(), application->bytes.begin(), application->bytes.end());
    return Done(request, body);
}

Frame WapConnectionServer::WriteApplication(const Frame& request)
{
    const Data data(request);
    const auto index = data.U8(2);
    const auto count = data.U8(3);
    WapSettingsOfType& type = Current();
    // The count follows the index, so its presence covers the index dereferenced below.
    if (!count || WapVersion() < 7)
        return Refusal(request, kInvalidData);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    // The block is the protocol sub-block and what follows it, as long as its length says.
    const auto length = data.U16(6);
    // The length covers the block's own four-byte header and must reach exactly to the end of the
    // request. A length of 20 needs 24 data bytes; one byte more or less is refused.
    if (data.U8(4) != kProtocolBlock || !length || *length < 4 || 4 + std::size_t{*length} != data.Size())
        return Refusal(request, kInvalidData);
    // Copied from the block's id onwards, header included, so that ReadApplication can return the
    // bytes unchanged.
    const auto bytes = data.Bytes().subspan(4);
    type.sets[*index].application = WapApplicationBlock{*count, {bytes.begin(), bytes.end()}};
    return Done(request);
}

// --- state ------------------------------------------------------------------------------------

WapConnectionState WapConnectionServer::State() const
{
    // The copy is made while the lock is held, so the caller gets a consistent snapshot that later
    // requests do not alter.
    std::lock_guard lock(m_mutex);
    return m_state;
}

void WapConnectionServer::SetState(WapConnectionState state)
{
    std::lock_guard lock(m_mutex);
    // Replaces the version along with the settings. The registration and the forced statuses are
    // kept, so a registered client goes on with the new state.
    m_state = std::move(state);
}

void WapConnectionServer::SetServerVersion(BYTE version)
{
    std::lock_guard lock(m_mutex);
    // Takes effect from the next request. Stored settings are not converted: parts that the new
    // version does not show stay and can reappear at a higher one.
    m_state.serverVersion = version;
}

void WapConnectionServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

}  // namespace phone
