// The phone's WAP connection-settings server (resource 0x3F): the settings sets of each set
// type (0 WAP, 1 MMS, 3 SyncML, 4 Wireless Village, 5 push-to-talk, 6 video streaming, 7 POP3,
// 8 IMAP4, 9 SMTP) with their bearers, proxies, DNS data and application block, the active set
// and the visibility of locked sets of each type, and the WAP bookmarks. Its server version
// (0 to 7, a setting) steers the layouts. The messages are TRAV messages: data byte 0 (frame
// byte 8) the UTID, byte 1 the message id; offsets below are data offsets, values big-endian.
//
// Texts are "packed" (a length byte, then UCS-2), "raw" (UCS-2 counted elsewhere) or, for the
// proxies, 8-bit. Each request id r is answered with r + 1 when done and with r + 2 and the
// status at byte 2 when refused (the register refusal: the version at 2, the status at 3):
//
//   0x00 register, 2 the set type (none: WAP)      0x01: 2 the server version
//   0x03 unregister                                0x04
//   0x06 read bookmark, 2-3 its position           0x07: 2-3 its id, [4 go-to-menu], name,
//                                                  [0], URL, [locked]  ([..] from version 2)
//   0x09 write bookmark, 2-3 id (0xFFFF new), [go-to-menu], name, [0], URL, then from
//        version 2 a 0 and zeros to a multiple of four, at version 1 01 80 and 7 zeros
//                                                  0x0A: 4-5 the bookmark's id
//   0x0C delete, 0x21 lock, 0x24 unlock bookmark, 2-3 its id
//   0x0F read active set                           0x10: 2 the set (version 0: none, 0)
//   0x12 write active set, 2 the set
//   0x15 read set, 2 the set   from version 2      0x16: 3 name, 0, homepage, connection
//                              type, security, bearer (0 SMS, 1 GSM data, 2 USSD, 3 GPRS,
//                              4 TDMA data, 5 GUTS), lock, the sub-block count, zeros to a
//                              multiple of four, the sub-blocks
//                              at version 1        0x16: 2 name, homepage, connection type,
//                              for each connection type the active bearer's record number,
//                              a count and the record numbers of the set's bearers; security
//   0x18 write set: from version 2: 2 the set, name, lock (2 bootstrapped), homepage,
//        connection type, security, bearer, count, zeros to four, the sub-blocks; at
//        version 1: 2 the set, name, homepage, connection type, the bearer records for
//        connection types 0 and 1, security, 01 80 and 7 zeros
//   0x1B read bearer, 2 its record (version 1)     0x1C: 2 the record, 3 the bearer id
//                                                  (0 SMS, 1 CSD, 2 USSD, 3 GPRS), its values
//   0x1E write bearer: 2 the record, 3 02, 4 the bearer id, its values, 80 and 7 zeros
//   0x27 lock set, 0x2A unlock set, 2 the set (from version 2)
//   0x2D are locked sets viewable                  0x2E: 2 0 visible, 1 hidden
//   0x30 set locked sets viewable, 2 the state (from version 3)
//   0x3A read application block, 2 the set, 3 01, 4 0E     0x3B: 2 the set, 3 the count
//        the block carried when written, 4- the block (the protocol sub-block first, its
//        length the whole block's)
//   0x3D write application block: 2 the set, 3 the count, 4- the block (version 7)
//
// Sub-blocks: 0 id, 2-3 the length with the padding to four. 0 SMS, 1 GSM data, 2 USSD, 3
// GPRS, 4 TDMA data, 5 GUTS, 6 proxies, 7 proxy data (four entries 8 and the credentials 9),
// 0x15 DNS (two addresses 0x16). A server below version 7 knows no DNS data and no enable
// byte of the proxy data, below 6 no enable byte of the proxies, below 5 no post-dial window:
// it reports them empty, and refuses DNS data written to it (status 5).
//
// Record numbers (version 1): with r = 2 x set + connection type, SMS 3r, GSM data 3r + 1,
// GUTS 3r + 2, USSD 30 + r, GPRS 40 + r; only the sets 0 to 4 have them.
//
// Statuses: 0 not registered; 2 invalid index (past the last set or bookmark, an unknown id
// or bearer record); 3 no room (or, read, a set without application block); 5 invalid data
// (a request that breaks the layout, or a part or type this version does not know); 7
// bookmark locked; 8 set locked.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

struct WapCsdData {
    BYTE authorization = 0, callType = 0, speed = 0, login = 0, postDial = 0;
    std::u16string destination, gateway, user, password;
    bool operator==(const WapCsdData&) const = default;
};
struct WapSmsData {
    std::u16string destination, gateway;
    bool operator==(const WapSmsData&) const = default;
};
struct WapUssdData {
    BYTE destinationType = 0;
    std::u16string destination, gateway;
    bool operator==(const WapUssdData&) const = default;
};
struct WapGprsData {
    BYTE authorization = 0, contextType = 0, login = 0;
    std::u16string accessPoint, ipAddress, user, password;
    bool operator==(const WapGprsData&) const = default;
};
struct WapProxiesData {
    BYTE enabled = 0;
    WORD primaryPort = 0, secondaryPort = 0;
    std::u16string primary, secondary;
    bool operator==(const WapProxiesData&) const = default;
};
struct WapProxyEntryData {
    BYTE id = 0;
    WORD port = 0;
    BYTE addressType = 0, push = 0, pull = 0;
    std::u16string address;
    bool operator==(const WapProxyEntryData&) const = default;
};
struct WapProxyDataData {
    BYTE enable = 0;
    std::array<WapProxyEntryData, 4> entries{};
    BYTE terminalAuthorization = 0, proxyAuthorization = 0;
    std::u16string terminalUser, terminalPassword, proxyUser, proxyPassword;
    bool operator==(const WapProxyDataData&) const = default;
};
struct WapDnsData {
    std::u16string primary, secondary;
    bool operator==(const WapDnsData&) const = default;
};
// The application block of a set as it was written: its top-level count and its bytes.
struct WapApplicationBlock {
    BYTE count = 0;
    std::vector<BYTE> bytes;
    bool operator==(const WapApplicationBlock&) const = default;
};

struct WapPhoneSet {
    std::u16string name, homepage;
    BYTE connectionType = 0, security = 0;
    BYTE bearer = 0;  // 0 SMS, 1 GSM data, 2 USSD, 3 GPRS, 4 TDMA data, 5 GUTS
    BYTE lock = 0;    // 0 unlocked, 1 locked, 2 bootstrapped
    std::optional<WapSmsData> sms;
    std::optional<WapCsdData> csd;
    std::optional<WapUssdData> ussd;
    std::optional<WapGprsData> gprs;
    bool guts = false;
    std::optional<WapCsdData> tdma;
    std::optional<WapProxiesData> proxies;
    std::optional<WapProxyDataData> proxyData;
    std::optional<WapDnsData> dns;
    std::optional<WapApplicationBlock> application;
    bool operator==(const WapPhoneSet&) const = default;
};

struct WapSettingsOfType {
    BYTE activeSet = 0;
    bool lockedSetsHidden = false;
    std::vector<WapPhoneSet> sets;
    bool operator==(const WapSettingsOfType&) const = default;
};

struct WapPhoneBookmark {
    WORD id = 0;
    std::u16string name, url;
    BYTE goToMenu = 0;
    bool locked = false;
    bool operator==(const WapPhoneBookmark&) const = default;
};

struct WapConnectionState {
    BYTE serverVersion = 7;
    std::map<BYTE, WapSettingsOfType> types;  // by set type
    std::vector<WapPhoneBookmark> bookmarks;  // in the server's order
    bool operator==(const WapConnectionState&) const = default;
};

// The demo phone's settings of every set type and its bookmarks.
WapConnectionState DemoWapConnection();

class WapConnectionServer final : public Server {
public:
    static constexpr BYTE kResource = 0x3F;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kHighestVersion = 7;
    static constexpr std::size_t kMaxSets = 20;
    static constexpr std::size_t kMaxVersionOneSets = 5;
    static constexpr std::size_t kMaxBookmarks = 30;

    // The statuses of its refusals.
    static constexpr BYTE kNotRegistered = 0;
    static constexpr BYTE kInvalidIndex = 2;
    static constexpr BYTE kNoRoom = 3;
    static constexpr BYTE kInvalidData = 5;
    static constexpr BYTE kBookmarkLocked = 7;
    static constexpr BYTE kSetLocked = 8;

    explicit WapConnectionServer(WapConnectionState state = {}) : Server({kResource, {0, 0}, false, kObjectId}), m_state(std::move(state)) {}

    std::vector<Frame> Handle(const Frame& request) override;
    // Its refusals are the request's message id + 2 with the status.
    Frame RefusalReply(const Frame& request, BYTE status) const override;

    WapConnectionState State() const;
    void SetState(WapConnectionState state);
    void SetServerVersion(BYTE version);
    // Replies to `requestId` are refusals with `status` (none: the server's own again).
    void ForceStatus(BYTE requestId, std::optional<BYTE> status);

    // Whether a set type is one the server keeps.
    static bool IsSetType(BYTE type);

private:
    Frame Dispatch(const Frame& request, BYTE id);
    Frame Register(const Frame& request);
    Frame ReadSet(const Frame& request);
    Frame WriteSet(const Frame& request);
    Frame ReadSetVersionOne(const Frame& request, const WapPhoneSet& set, BYTE index);
    Frame WriteSetVersionOne(const Frame& request, WapSettingsOfType& type, BYTE index);
    Frame ReadBearer(const Frame& request);
    Frame WriteBearer(const Frame& request);
    Frame ReadBookmark(const Frame& request);
    Frame WriteBookmark(const Frame& request);
    Frame BookmarkById(const Frame& request, BYTE id);
    Frame SetLock(const Frame& request, BYTE id);
    Frame ReadApplication(const Frame& request);
    Frame WriteApplication(const Frame& request);
    WapSettingsOfType& Current();
    BYTE WapVersion() const { return m_state.serverVersion; }

    mutable std::mutex m_mutex;
    WapConnectionState m_state;
    std::optional<BYTE> m_registered;  // the set type of the registration
    ForcedStatus m_forced;
};

// The section of the phone profile; without one, a server of version 7 with nothing in it.
//
//     <WapConnection ServerVersion="7">
//       <Settings Type="0" ActiveSet="1" LockedSetsHidden="1">
//         <Set Name="..." Homepage="..." ConnectionType="1" Security="0" Bearer="3" Lock="0">
//           <Sms Destination="..." Gateway="..."/>
//           <GsmData Authorization="1" CallType="0" Speed="5" Login="1" PostDial="0"
//                    Destination="..." Gateway="..." User="..." Password="..."/>
//           <Ussd .../> <Gprs .../> <Guts/> <TdmaData .../> <Proxies .../>
//           <ProxyData Enable="1" ...><Proxy Id="1" Port="9201" .../> (four)</ProxyData>
//           <Dns Primary="..." Secondary="..."/>
//           <Application Count="1">0E 00 ...</Application>
//         </Set>
//       </Settings>
//       <Bookmark Id="1" Name="..." Url="..." GoToMenu="1" Locked="0"/>
//     </WapConnection>
struct WapConnectionSection final : SectionStateOf<WapConnectionSection> {
    static constexpr char kName[] = "WapConnection";
    WapConnectionState state;
    bool operator==(const WapConnectionSection&) const = default;
};

}  // namespace phone
