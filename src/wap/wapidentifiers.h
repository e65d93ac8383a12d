// The identifier table of the connection settings: every identifier a settings set carries,
// with its group, its limit or its allowed values. The rows of one identifier stand together;
// an enumerated identifier has one row per value (value number and text, the last row the
// default), a free-text one a single row without text whose limit is its largest length in
// characters, 0 for a port number. The table order is the order of the settings text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace wap {

struct IdentifierRow {
    const char* identifier;
    BYTE value;
    const char16_t* text;  // null for a free-text identifier
    BYTE group;
    ULONG maxLength;
};

// The groups a set marks for the parts it carries; group 0 is the set itself.
namespace Group {
constexpr BYTE kSet = 0, kSms = 1, kGsmData = 2, kUssd = 3, kGprs = 4, kTdmaData = 6, kProxies = 7,
               kProxyData = 8, kDns = 9;
}  // namespace Group

struct Identifier {
    const char* name;  // upper-case; those of the set itself may hold blanks ("SET NAME")
    std::size_t firstRow;
    std::size_t rowCount;
    BYTE group;
    ULONG maxLength;
    bool enumerated;
    // The set type of the application kind the identifier belongs to, or -1.
    int applicationSetType;
    // The settings text leaves the identifier out for a known server version below this one.
    int sinceServerVersion;
    // The value of a new set: that of the last row.
    BYTE defaultNumber;
    const char16_t* defaultText;  // null for free text

    bool IsPort() const { return !enumerated && maxLength == 0; }
    // A free-text identifier of an application kind.
    bool IsApplication() const { return !enumerated && applicationSetType >= 0; }
    std::span<const IdentifierRow> Rows() const;
};

std::span<const IdentifierRow> IdentifierRows();  // 211 rows
std::span<const Identifier> Identifiers();        // 124 identifiers, in table order
// By name, compared after upper-casing; null for an unknown name.
const Identifier* FindIdentifier(std::string_view name);
// The identifier as the settings text spells it: blanks become '_' ("SET_NAME").
std::string KeywordOf(std::string_view identifier);
inline std::size_t IndexOf(const Identifier& identifier) { return static_cast<std::size_t>(&identifier - Identifiers().data()); }

// The kinds of settings with a text form: the settings text's header words and the prefix of
// their application identifiers, in the order the settings grammar lists the header words.
struct SettingsKind {
    int setType;
    const char* fileHeaderV3;
    const char* fileHeaderV2;
    const char* setHeader;
    const char* applicationPrefix;  // null for the kinds without application identifiers
};

std::span<const SettingsKind> SettingsKinds();
// Null for a set type without text form (2, or any other number).
const SettingsKind* FindSettingsKind(int setType);

}  // namespace wap
