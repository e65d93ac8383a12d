// The ISI version an object is coded for, and the ranges of versions that classes accept
// and that select the class of a sub-block.
#pragma once

#include <compare>
#include <optional>

#include "platform/types.h"

namespace Qel::ServerApi {

class CIsiVersion {
public:
    constexpr CIsiVersion() = default;
    constexpr CIsiVersion(WORD major, WORD minor) : m_major(major), m_minor(minor) {}

    constexpr WORD GetMajor() const { return m_major; }
    constexpr WORD GetMinor() const { return m_minor; }

    // Major first, the minor breaking ties.
    friend constexpr auto operator<=>(const CIsiVersion&, const CIsiVersion&) = default;

private:
    WORD m_major = 0;
    WORD m_minor = 0;
};

// Versions from `from` up to, not including, `below` (no upper end when it is empty).
struct VersionRange {
    CIsiVersion from;
    std::optional<CIsiVersion> below;

    constexpr bool Contains(const CIsiVersion& version) const { return version >= from && (!below || version < *below); }
};

inline constexpr VersionRange kAnyVersion{};

}  // namespace Qel::ServerApi
