// What the phone tells a host about itself outside its ISI servers: the version texts of its
// processors and the FTD mode, which a host's version service reads and sets over the
// phone's test interface. One object is shared by the phone and the host's service, so it
// guards its state itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace phone {

// The version texts the phone knows, in UTF-8. An empty optional: the phone has no such
// part, and a host's reader finds nothing to read.
struct VersionTexts {
    std::optional<std::string> mcuSoftware;  // lines separated by line feeds; the first is the software version
    std::optional<std::string> ppm;
    std::optional<std::string> adspSoftware;
    std::optional<std::string> apeCore;  // the application processor's software core
    std::optional<std::string> apeTest;  // the application processor's test version
    bool operator==(const VersionTexts&) const = default;
};

// FTD modes the phone takes.
namespace ftd {
constexpr std::int32_t kRd = 0;
constexpr std::int32_t kInfra = 1;
constexpr std::int32_t kOperator = 2;
constexpr std::int32_t kIdle = 3;
}  // namespace ftd

class ProductFacts {
public:
    // What became of a request to change the FTD mode.
    enum class ModeChange {
        Done,
        NotAMode,     // outside RD ... Idle
        NotPrepared,  // the operator mode asks for PrepareOperatorMode first
    };

    explicit ProductFacts(VersionTexts versions = {}, std::int32_t ftdMode = ftd::kRd);
    ProductFacts(const ProductFacts&) = delete;
    ProductFacts& operator=(const ProductFacts&) = delete;

    VersionTexts Versions() const;
    void SetVersions(VersionTexts versions);

    std::int32_t FtdMode() const;
    // The phone enters the operator mode only right after PrepareOperatorMode; every
    // request, done or not, uses up a preparation.
    ModeChange SetFtdMode(std::int32_t mode);
    void PrepareOperatorMode(std::int32_t value);

    // Every mode request and preparation in the order they came ("Prepare(-1)", "SetMode(2)"),
    // so that tests see what a host asked of the phone.
    std::vector<std::string> ModeRequests() const;

private:
    mutable std::mutex m_mutex;
    VersionTexts m_versions;
    std::int32_t m_ftdMode;
    bool m_operatorPrepared = false;
    std::vector<std::string> m_modeRequests;
};

}  // namespace phone
