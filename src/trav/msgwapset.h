// The messages of the phone's WAP connection-settings server (resource 0x3F): registration,
// the settings sets of one set type with their bearers, proxies and DNS data, the active set,
// the visibility of locked sets, set and bookmark locks, bookmarks, and the application
// sub-blocks of a set.
//
// Every request: data byte 0 the UTID, byte 1 the request id, its parameters from byte 2. The
// reply is the first frame from the server with the same UTID, whatever its message id: the
// expected reply id means the request was accepted (status 0xFF), any other reply is a
// refusal whose data byte 2 is the server's status (the register refusal: byte 3). Each
// operation answers three ways: a negative result for a bad argument or a failed exchange
// (the status is then left as it was: callers test the result first); 0 with status 0xFF;
// 0 with the server's status and, where the operation says so, a text appended to the error.
//
// Texts on the wire are UCS-2 high byte first: "packed" with a leading length byte (at most
// 255 characters), "raw" with their count in another field, and the proxies' texts as 8-bit
// characters. Sub-blocks: byte 0 the id, bytes 2-3 the whole length, padded with zeros to a
// multiple of four. Every length, count and offset a reply carries is checked against the
// bytes received: a text or sub-block that reaches past them refuses the reply
// (0x80042006), and a request whose text cannot be packed is refused before it is sent.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trav/msgbase.h"
#include "trav/wapsetrecord.h"

class CMsgWapset : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x3F;
    // The status of an accepted request.
    static constexpr BYTE kAccepted = 0xFF;
    static constexpr BYTE kHighestServerVersion = 7;
    // The server status that ends a list of sets or bookmarks.
    static constexpr BYTE kInvalidIndex = 2;
    // A read set's or bookmark's text never holds more: the largest packed text.
    static constexpr std::size_t kTextCapacity = 256;
    static constexpr std::size_t kMaxPackedCharacters = 255;
    static constexpr std::size_t kMaxLongText = 8192;
    // The bookmark id that asks the server for a new bookmark.
    static constexpr WORD kNewBookmark = 0xFFFF;
    // The id of the protocol sub-block, the first of an application block.
    static constexpr BYTE kApplicationProtocolBlock = 0x0E;

    // Sub-block ids of the set record.
    enum SubBlock : BYTE {
        kSmsBlock = 0,
        kCsdBlock = 1,
        kUssdBlock = 2,
        kGprsBlock = 3,
        kTdmaCsdBlock = 4,
        kGutsBlock = 5,
        kProxiesBlock = 6,
        kProxyDataBlock = 7,
        kProxyEntryBlock = 8,
        kCredentialBlock = 9,
        kSkippedBlock = 10,
        kSkippedHighBlock = 0x80,
        kDnsBlock = 0x15,
        kDnsAddressBlock = 0x16,
    };

    explicit CMsgWapset(IDLogInterface* log) : CMsgBase(log) {}

    // The version the last accepted registration reported (0 until then, at most 7).
    BYTE ServerVersion() const { return m_byServerVersion; }

    // --- text packing -------------------------------------------------------------------
    // Packed at the writer: 2n + 1 bytes; 0 (nothing written) for a null text or one longer
    // than 255 characters, with the reason appended.
    WORD PackParam(CTravWriter& out, const char16_t* text);
    // Raw, `count` characters of `text`: 2 x count bytes; 0 as PackParam (at most 255).
    WORD PackParam2(CTravWriter& out, const char16_t* text, std::size_t count);
    // Raw, for the longer texts (at most 8192 characters).
    WORD PackParam3(CTravWriter& out, const char16_t* text, std::size_t count);
    // The packed text at `position` of `source` into `text`, the position moved past it.
    // 0x80042003 when its length is not below `capacity`, 0x80042006 when it reaches past
    // the bytes received, 0x8004200A for a null text.
    LONG UnpackParam(const CTravReader& source, std::size_t& position, std::u16string* text,
                     std::size_t capacity = kTextCapacity);
    // `count` raw characters at `position`; the same codes.
    LONG UnPackParam2(const CTravReader& source, std::size_t& position, std::size_t count, std::u16string* text);

    // --- the exchange ---------------------------------------------------------------------
    // Sends the request record and waits for the reply that ReplyFilter accepts.
    LONG MsgIO();
    // The same resource and the same data byte 0 (the UTID), whatever the message id.
    static bool ReplyFilter(const TravMessage* received, const TravMessage* expected);

    // --- registration ---------------------------------------------------------------------
    LONG MsgRegister(BYTE* status, BYTE* serverVersion, BYTE settingsType);
    LONG MsgUnRegister(BYTE* status);

    // --- whole sets (server version 2 and later) ------------------------------------------
    LONG MsgReadSet2(BYTE setIndex, WapSettingsSetRecord* record, BYTE* status);
    LONG MsgWriteSet2(BYTE setIndex, const WapSettingsSetRecord* record, BYTE* status);

    // --- sets and bearers of a version-1 server --------------------------------------------
    // The bearer record numbers of the block of the set's connection type go to `records`
    // (`length` in: its capacity, out: the numbers copied).
    LONG MsgReadSet(BYTE setIndex, std::u16string* name, std::u16string* homepage, BYTE* bearer, BYTE* records,
                    WORD* length, BYTE* connectionType, BYTE* security, BYTE* status);
    LONG MsgWriteSet(BYTE setIndex, const char16_t* name, const char16_t* homepage, BYTE bearerType0, BYTE bearerType1,
                     BYTE connectionType, BYTE security, BYTE* status);
    // A bearer is named by its record number.
    LONG MsgReadSMSBearer(BYTE record, WapSmsBearer* bearer, BYTE* status);
    LONG MsgReadCSDBearer(BYTE record, WapCsdBearer* bearer, BYTE* status);
    LONG MsgReadUSSDBearer(BYTE record, WapUssdBearer* bearer, BYTE* status);
    LONG MsgReadGPRSBearer(BYTE record, WapGprsBearer* bearer, BYTE* status);
    LONG MsgWriteSMSBearer(BYTE record, const WapSmsBearer* bearer, BYTE* status);
    LONG MsgWriteCSDBearer(BYTE record, const WapCsdBearer* bearer, BYTE* status);
    LONG MsgWriteUSSDBearer(BYTE record, const WapUssdBearer* bearer, BYTE* status);
    LONG MsgWriteGPRSBearer(BYTE record, const WapGprsBearer* bearer, BYTE* status);

    // --- active set, locks, visibility ---------------------------------------------------
    LONG MsgReadActiveSet(BYTE* activeSet, BYTE* status);
    LONG MsgWriteActiveSet(BYTE setIndex, BYTE* status);
    LONG MsgSettingsSetLock(BYTE setIndex, BYTE* status);
    LONG MsgSettingsSetUnLock(BYTE setIndex, BYTE* status);
    // 0 when locked sets are visible; a refusal answers 1 (hidden).
    LONG MsgAreLockedSetsViewable(BYTE* state, BYTE* status);
    LONG MsgSetLockedSetsViewable(BYTE state, BYTE* status);

    // --- bookmarks (the server version from the registration, 1 to 7) -----------------------
    // The bookmark at position `index`; its id goes to `location`.
    LONG MsgReadBookmark(WORD index, std::u16string* name, std::u16string* url, WORD* location, BYTE* locked,
                         BYTE* goToMenu, BYTE serverVersion, BYTE* status);
    // Writes the bookmark of id `*location` (kNewBookmark: a new one); the id the server gave
    // it comes back in `*location`.
    LONG MsgWriteBookmark(WORD* location, const char16_t* name, const char16_t* url, BYTE goToMenu, BYTE serverVersion,
                          BYTE* status);
    LONG MsgDeleteBookmark(WORD location, BYTE* status);
    LONG MsgBookmarkLock(WORD location, BYTE* status);
    LONG MsgBookmarkUnLock(WORD location, BYTE* status);

    // --- application sub-blocks ----------------------------------------------------------
    // The set's application block: the protocol sub-block and those that follow it, as long
    // as the protocol sub-block's length says; it must lie within the reply.
    LONG MsgReadApplicationCharacteristicSettings(BYTE setIndex, std::vector<BYTE>* block, BYTE* status);
    LONG MsgWriteApplicationCharacteristicSettings(BYTE setIndex, BYTE count, std::span<const BYTE> block, BYTE* status);

    // --- the sub-blocks of the set record ---------------------------------------------------
    // The writers answer the bytes written (0 when a text cannot be packed); the readers read
    // the sub-block `block` (bounded by its own length) and answer 0 or a code.
    WORD CreateSMSSubblock(CTravWriter& out, const WapSmsBearer& sms);
    WORD CreateCSDSubblock(CTravWriter& out, const WapCsdBearer& csd);
    WORD CreateTDMACSDSubblock(CTravWriter& out, const WapCsdBearer& csd);
    WORD CreateUSSDSubblock(CTravWriter& out, const WapUssdBearer& ussd);
    WORD CreateGPRSSubblock(CTravWriter& out, const WapGprsBearer& gprs);
    WORD CreateGUTSSubblock(CTravWriter& out);
    WORD CreateProxySubblock(CTravWriter& out, const WapProxies& proxies);
    WORD CreateAllProxyDataSubblock(CTravWriter& out, const WapProxyData& proxyData);
    WORD CreateDNSDataSubblock(CTravWriter& out, const WapDns& dns);
    LONG ExtractSMSData(const CTravReader& block, WapSmsBearer* sms);
    LONG ExtractCSDData(const CTravReader& block, WapCsdBearer* csd);
    LONG ExtractTDMACSDData(const CTravReader& block, WapCsdBearer* csd);
    LONG ExtractUSSDData(const CTravReader& block, WapUssdBearer* ussd);
    LONG ExtractGPRSData(const CTravReader& block, WapGprsBearer* gprs);
    LONG ExtractProxy(const CTravReader& block, WapProxies* proxies);
    LONG ExtractALLProxyData(const CTravReader& block, WapProxyData* proxyData);
    LONG ExtractDNSData(const CTravReader& block, WapDns* dns);

private:
    // Clears both data areas, takes the next UTID and writes the request id; the writer for
    // the parameters from data byte 2.
    CTravWriter BeginRequest(BYTE requestId);
    // Sends the request whose data end at the writer's position. A request that could not be
    // built whole (a text that cannot be packed, a value the layout has no room for) is
    // refused unsent with 0x8004200A. The UTID counter has moved on either way.
    LONG Send(const char* operation, const CTravWriter& request);
    // Whether the reply is `replyId` (`accepted`; the status is then the caller's to set once
    // the reply's values are read). Else the status is data byte 2 and, with `reportStatus`,
    // "<operation> failed; Server status=<n>" is appended; a refusal without that byte is
    // 0x80042006.
    LONG CheckReply(const char* operation, BYTE replyId, BYTE* status, bool reportStatus, bool& accepted);
    // CheckReply for a reply that carries nothing more: status 0xFF when it is accepted.
    LONG CheckBareReply(const char* operation, BYTE replyId, BYTE* status, bool reportStatus);
    CTravReader Reply() const { return CTravReader(*m_pResponseTravMsg); }
    // Sets the code, appends the text, answers the code.
    LONG AppendFailure(LONG code, const std::string& text);
    LONG InvalidParameter(const char* operation);
    // A reply that ends before the values it must carry.
    LONG ReplyCutShort(const char* operation);
    LONG NullReader(const char* reader);
    // A request with one parameter of `size` bytes (0, 1 or 2) and nothing to read back.
    LONG SimpleRequest(const char* operation, BYTE requestId, DWORD value, std::size_t size, BYTE* status,
                       bool reportStatus);
    // A request without parameters whose accepted reply carries one value at data byte 2;
    // `refusedValue`, when given, is what a refusal answers.
    LONG ReadOneByte(const char* operation, BYTE requestId, BYTE* value, BYTE* status, bool reportStatus,
                     std::optional<BYTE> refusedValue);
    // A set-record sub-block into the part of the record it fills.
    LONG ReadSubBlock(const CTravReader& block, BYTE id, WapSettingsSetRecord& record, int index, int count);
    WORD WriteCsdSubblock(CTravWriter& out, BYTE id, const WapCsdBearer& csd);
    void WriteSpeedPair(CTravWriter& out, const WapCsdBearer& csd, const char* writer);
    LONG ReadCsdSubblock(const CTravReader& block, WapCsdBearer* csd, const char* reader);
    LONG ReadProxyEntry(const CTravReader& entry, WapProxyEntry& proxy);
    LONG ReadCredentials(const CTravReader& entry, WapProxyData& proxyData);
    // Packed texts from `at`, a skipped byte between each two.
    LONG UnpackSeparated(const CTravReader& block, std::size_t at, std::initializer_list<std::u16string*> texts);
    // Packed texts one after the other from `at`, which moves past them.
    LONG UnpackSeparatedRun(const CTravReader& source, std::size_t& at, std::initializer_list<std::u16string*> texts);
    CTravWriter BeginBearerWrite(BYTE record, BYTE bearerId);
    LONG SendBearerWrite(const char* operation, CTravWriter& out, BYTE* status);
    // Reads one bearer record of a version-1 server: `values` takes the accepted reply's
    // values (0 or a code); the status is set once they are taken.
    LONG ReadBearer(const char* operation, BYTE record, bool given, BYTE* status,
                    const std::function<LONG(const CTravReader&)>& values);

    bool m_bRequestBroken = false;
    BYTE m_byServerVersion = 0;
};
