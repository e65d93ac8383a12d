// What the host's services ask of the phone outside its ISI servers, as its test interface
// answers them: the version texts of its processors, its FTD mode, and its files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace phone {

class FileStore;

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

class HostPort {
public:
    // What became of a request to change the FTD mode.
    enum class ModeChange {
        Done,
        NotAMode,     // outside RD ... Idle
        NotPrepared,  // the operator mode asks for PrepareOperatorMode first
    };

    virtual ~HostPort() = default;

    virtual VersionTexts Versions() const = 0;
    virtual void SetVersions(VersionTexts versions) = 0;

    virtual std::int32_t FtdMode() const = 0;
    // The phone enters the operator mode only right after PrepareOperatorMode; every
    // request, done or not, uses up a preparation.
    virtual ModeChange SetFtdMode(std::int32_t mode) = 0;
    virtual void PrepareOperatorMode(std::int32_t value) = 0;
    // Every mode request and preparation in the order they came ("Prepare(-1)", "SetMode(2)"),
    // so that tests see what a host asked of the phone.
    virtual std::vector<std::string> ModeRequests() const = 0;

    // The phone's files, shared with its file server; null for a phone without one.
    virtual std::shared_ptr<FileStore> Files() const = 0;
};

}  // namespace phone
