// One connection settings set: a value for every identifier of the identifier table, held as
// UCS-2 text (an enumerated identifier also keeps its value number), and the marks of the
// groups (bearers, proxies, DNS) the set carries. Identifier names are compared after
// upper-casing. The operations answer by their result and never throw; a refused value leaves
// the earlier one in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "wap/wapidentifiers.h"

class CStream;

class CWapset {
public:
    CWapset();
    virtual ~CWapset() = default;

    // An enumerated identifier takes the row whose text equals the value (both upper-cased)
    // with the table's own text; free text is cut to the identifier's limit (the truncation
    // flag tells); a port number is empty or 1 to 65535 in at most five digits. Marks the
    // identifier's group. False for an unknown identifier or a value not allowed.
    bool SetValue(const char* identifier, const char16_t* value);
    // The first row with that value number; false for free text or a number no row has.
    bool SetEnumValue(const char* identifier, BYTE value);
    // The text (empty when there is none); false for an unknown identifier.
    bool GetValue(const char* identifier, std::u16string& value) const;
    std::optional<std::u16string> GetValueText(const char* identifier) const;
    // The value number (0 for free text).
    bool GetEnumValue(const char* identifier, BYTE& value) const;
    // The text read as a decimal number, 0 when it is none.
    bool GetIntValue(const char* identifier, WORD& value) const;

    // Groups 1 to 16; group 0 is the set itself and has no mark.
    bool SetGroup(unsigned group);
    bool HasGroup(unsigned group) const;
    // Every identifier back to its default, no group marked.
    void Reset();

    // Set by the last SetValue that cut its text, cleared by one that did not.
    bool IsTruncated() const { return m_truncated; }
    // Set while an application identifier holds a text; the phone side clears it.
    bool HasApplicationValue() const { return m_applicationValue; }
    void ClearApplicationValue() { m_applicationValue = false; }
    // The application identifiers that hold a text, in the order they were set.
    const std::vector<WORD>& ApplicationIdentifiers() const { return m_applicationIdentifiers; }
    static bool IsApplicationValue(const char* identifier, const char16_t* text);

    // The settings text (its writer): one identifier line, and the whole set.
    bool WriteIdentifier(CStream* stream, const char* identifier) const;
    bool WriteSet(CStream* stream, int setType, int serverVersion, int fileVersion) const;

private:
    // A value is the table's own constant text (the defaults and enumerated values, which
    // cost no copy) or a text the set owns.
    struct Value {
        BYTE number = 0;
        const char16_t* constant = u"";  // null while `owned` holds the text
        std::u16string owned;

        std::u16string_view Text() const { return constant ? std::u16string_view(constant) : std::u16string_view(owned); }
        void SetConstant(BYTE value, const char16_t* text)
        {
            number = value;
            constant = text ? text : u"";
            owned.clear();
        }
        void SetOwned(std::u16string_view text)
        {
            owned = text;
            constant = nullptr;
        }
    };

    bool WriteLine(CStream* stream, const wap::Identifier& identifier) const;
    bool IsWritten(const wap::Identifier& identifier, int setType, int serverVersion, int fileVersion) const;
    void Stored(const wap::Identifier& identifier);
    const Value* Find(const char* identifier) const;

    bool m_truncated = false;
    bool m_applicationValue = false;
    WORD m_groups = 0;
    std::vector<Value> m_values;  // one per identifier, in table order
    std::vector<WORD> m_applicationIdentifiers;
};
