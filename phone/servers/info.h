// The phone's product-information server (resource 0x1B): the versions of its software and
// parts read by a bit mask, the product's names and identifiers, the radio bands it
// supports, and the product profile (32-bit feature values kept per customer id) with the
// customer defaults that reset it.
//
// Requests are taken apart and replies built byte by byte from the layouts of the Info
// messages; the state is a plain struct that a phone profile fills. A family the server's
// version does not have yet is answered with the common reply 0xF0/0x01, a version kind or
// product-information kind it does not have yet is left out of the answer.
//
// Beside the ISI forms the server answers the hand-built TRAV forms of the same server
// (info_trav.cpp): serial numbers (0x00), the product profile in its customer form of byte
// pairs (0x02 read, 0x04 write, 'G' blocks), the version write (0x09), the factory codes
// (0x0B read, 0x0D write) and the common server-information request (0xF0/0x02). The
// version read (0x07), the product profile's data form (0x29, 0x2B) and the customer
// defaults (0x0F) have one layout in both.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"

namespace phone {

// Statuses of the Info replies (byte 10, byte 11 in the profile-write reply).
namespace info_status {
constexpr BYTE kOk = 0x00;
constexpr BYTE kFail = 0x01;          // a request the server cannot take apart, or a reply that would not fit
constexpr BYTE kNotSupported = 0x02;  // nothing of what was asked is there
}  // namespace info_status

struct InfoState {
    // One version item, answered as the block of its kind (the block's id, as 0x6A for the
    // variant version or 0x72 for the content-package version) when the request's mask has
    // the kind's bit. `numbers` are the block's numeric fields in wire order (missing ones
    // are 0, extra ones unused), `text` its version text in 8-bit characters, when the kind
    // has one. Items of one kind are answered in this order.
    struct Version {
        BYTE kind = 0;
        std::vector<DWORD> numbers;
        std::string text;
        bool operator==(const Version&) const = default;
    };

    // The radio bands of the technologies present (bit value 1 GSM, 2 WCDMA): entry 0 the
    // GSM band mask, entry 1 the WCDMA band mask.
    struct RatBands {
        DWORD technologies = 0;
        std::array<DWORD, 32> bands{};
        bool operator==(const RatBands&) const = default;
    };

    // A family answers this status instead of its data while it is not kOk, so that tests
    // meet a server that refuses.
    struct Statuses {
        BYTE versionRead = info_status::kOk;
        BYTE productInfo = info_status::kOk;
        BYTE profileRead = info_status::kOk;
        BYTE profileWrite = info_status::kOk;
        BYTE customerDefaults = info_status::kOk;
        BYTE ratBands = info_status::kOk;
        BYTE serialNumbers = info_status::kOk;
        BYTE productCodes = info_status::kOk;  // the read and the write of the factory codes
        BYTE versionWrite = info_status::kOk;
        bool operator==(const Statuses&) const = default;
    };

    // What the server tells of itself (0xF0/0x02): its version, three bytes compared in
    // order (the product profile has its data form from 2.64.0 on, below only the customer
    // form), three further bytes and its name.
    struct ServerInformation {
        std::array<BYTE, 3> version{};
        std::array<BYTE, 3> details{};
        std::string name;
        bool operator==(const ServerInformation&) const = default;
    };

    // The product-specific block 'S' (read by bit 0x40 of the factory codes): four bytes and
    // a 32-bit value, which the write block 'g' sets.
    struct ProductSpecific {
        std::array<BYTE, 4> bytes{};  // the block's bytes 2, 3, 8 and 9
        DWORD value = 0;
        bool operator==(const ProductSpecific&) const = default;
    };

    // The factory codes: texts by block id ('M' production serial number, 'N' product code,
    // 'P' module code, 'O' basic product code, 'Q' flash code, 'R' order number, 'Y' and '\\'),
    // the byte of block '^', and the product-specific block.
    struct ProductCodes {
        std::map<BYTE, std::string> texts;
        std::optional<BYTE> caret;
        std::optional<ProductSpecific> specific;
        bool operator==(const ProductCodes&) const = default;
    };

    // A serial number, answered to the type asked for: its block id and content ('A' to 'F',
    // 'V', 'Z' and '^' a text, 'b' 15 characters, 'a' 7 bytes, 0x80 20 digits of 0 to 9).
    struct SerialNumber {
        BYTE block = 0;
        std::string content;
        bool operator==(const SerialNumber&) const = default;
    };

    std::vector<Version> versions;
    // Product-information items 1 to 10 are texts (name, category, ..., type id), 11 to 17
    // byte identifiers (USB and Bluetooth ids); the request asks for one item by its number.
    std::map<BYTE, std::string> productTexts;
    std::map<BYTE, std::vector<BYTE>> productIds;
    std::vector<RatBands> ratBands;  // one block each
    // Feature elements by customer id: the feature index in the upper 16 bits, its value in
    // the lower 16 bits.
    std::map<BYTE, std::vector<DWORD>> profile;
    std::map<BYTE, std::vector<DWORD>> customerDefaults;
    ServerInformation serverInformation;
    ProductCodes productCodes;
    std::map<BYTE, SerialNumber> serialNumbers;  // by type
    Statuses statuses;

    bool operator==(const InfoState&) const = default;
};

// The content bytes of the fixed serial-number forms ('a' 7, 'b' 15, 0x80 20); 0 for the texts.
std::size_t SerialNumberContentSize(BYTE block);
// Whether `content` fits the serial-number form of `block` (a text without zero bytes of
// fewer than 240 characters, or the fixed form's bytes, 0x80's digits 0 to 9 each).
bool IsSerialNumberForm(BYTE block, const std::string& content);
// The longest name the server information carries.
constexpr std::size_t kMaxServerNameSize = 127;

// A phone of the demo: versions of every kind the server's version has, a product, bands,
// a product profile with its defaults for customer 1 (in the data form: the server's version
// is above 2.64.0), factory codes and serial numbers.
InfoState DemoInfoState();

class InfoServer final : public Server {
public:
    static constexpr BYTE kResource = 0x1B;
    static constexpr BYTE kObjectId = 0x00;
    static constexpr IsiVersion kVersion{8, 23};

    explicit InfoServer(InfoState state = DemoInfoState()) : Server({kResource, kVersion, true, kObjectId}), m_state(std::move(state)) {}

    // The state, for tests and the phone profile: change it only between exchanges.
    InfoState& State() { return m_state; }
    const InfoState& State() const { return m_state; }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame ReadVersions(const Frame& request) const;
    Frame ReadProductInfo(const Frame& request) const;
    Frame ReadProfile(const Frame& request) const;
    Frame WriteProfile(const Frame& request);
    Frame ResetToCustomerDefaults(const Frame& request);
    Frame ReadRatBands(const Frame& request) const;
    // The TRAV forms (info_trav.cpp).
    Frame ReadSerialNumber(const Frame& request) const;
    Frame ReadCustomerProfiles(const Frame& request) const;
    Frame WriteCustomerProfiles(const Frame& request);
    Frame WriteVersions(const Frame& request);
    Frame ReadProductCodes(const Frame& request) const;
    Frame WriteProductCodes(const Frame& request);
    Frame ServerInformationReply(const Frame& request) const;

    InfoState m_state;
};

// The server's section of the phone profile; without one, a server with nothing to tell.
//
//     <Info IsiVersion="8.23">
//       <Version Kind="0x6A">031.003.45</Version>       a version item: its block id, its text
//       <Version Kind="0xA5" Numbers="0x1">UDA 011.002</Version>   and its numeric fields
//       <ProductText Item="1">Velmora 6720</ProductText>
//       <ProductId Item="11">0x4 0x21</ProductId>       identifier bytes
//       <RatBands Technologies="0x3" Bands="0xF 0x93"/> band masks from entry 0; the rest 0
//       <Profile Customer="1">0x10001 0x20001</Profile> feature elements
//       <CustomerDefaults Customer="1">0x10001</CustomerDefaults>
//       <ServerInformation Version="3.0.12" Details="0x1 0x0 0x0">PN_INFO</ServerInformation>
//       <ProductCode Block="0x4D">A1B2C3D4E</ProductCode>  a factory code's text by its block id
//       <ProductCode Block="0x5E">2</ProductCode>         the byte of block '^'
//       <ProductSpecific Bytes="0x1 0x3 0x0 0x1" Value="0x2"/>
//       <SerialNumber Type="1" Block="0x41">354869010123458</SerialNumber>
//       <SerialNumber Type="3" Block="0x61">0x12 0x34 0x56 0x78 0x9A 0xBC 0xDE</SerialNumber>
//                                                        bytes for blocks 'a' and 0x80
//       <Status Of="RatBands">0x2</Status>              a family that answers a failure status
//     </Info>
//
// The server's texts are 8-bit, so they take the characters up to U+00FF, one byte each.
struct InfoSection final : SectionStateOf<InfoSection> {
    static constexpr char kName[] = "Info";
    InfoState state;
    IsiVersion version = InfoServer::kVersion;
    bool operator==(const InfoSection&) const = default;
};

}  // namespace phone
