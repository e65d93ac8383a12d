// The connection settings of one kind as they move between the phone and the settings text:
// the active set, whether locked sets are visible, and the settings sets. Room for 30 sets is
// made at once; SetSetCount puts at most 29 of them in use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "wap/wapset.h"

class CStream;

class CWapData {
public:
    static constexpr ULONG kInitialSets = 30;

    CWapData();
    virtual ~CWapData() = default;

    // Puts n sets in use; when n exceeds the sets made, all are made anew.
    void Allocate(ULONG n);
    // Puts n sets in use only when n is below the number made; returns the number in use.
    ULONG SetSetCount(ULONG n);
    // The set at the index, or the last set in use for an index beyond; null when none is in use.
    CWapset* GetSet(ULONG index);
    const CWapset* GetSet(ULONG index) const;
    // Every set made back to its defaults; the number in use stays.
    void ResetSets();

    // "VISIBLE": true for "YES" in any case, false for any other text. "ACTIVESET": empty for
    // 0, or a decimal number up to 99. Names compare after upper-casing; others fail.
    bool SetHeaderValue(const char* name, const char16_t* value);
    bool GetHeaderValue(const char* name, std::u16string& value) const;
    // The settings text counts sets from 1.
    void DecrementActiveSet();

    LONG GetActiveSet() const { return m_activeSet; }
    bool IsVisible() const { return m_visible; }
    ULONG GetSetCount() const { return m_inUse; }
    ULONG GetAllocatedCount() const { return static_cast<ULONG>(m_sets.size()); }

    // Writes the settings text: 0, or a VORN status (see settingstext.cpp).
    LONG Save(CStream* stream, int setType, int serverVersion, int fileVersion) const;

private:
    LONG m_activeSet = 0;
    bool m_visible = true;
    ULONG m_inUse = 0;
    std::vector<std::unique_ptr<CWapset>> m_sets;
};
