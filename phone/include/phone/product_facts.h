// The host port of a simulated phone in the host's process: one object shared by the phone
// and the host's services, so it guards its state itself.
#pragma once

#include <mutex>

#include "phone/host_port.h"

namespace phone {

class ProductFacts final : public HostPort {
public:
    explicit ProductFacts(VersionTexts versions = {}, std::int32_t ftdMode = ftd::kRd,
                          std::shared_ptr<FileStore> files = nullptr);
    ProductFacts(const ProductFacts&) = delete;
    ProductFacts& operator=(const ProductFacts&) = delete;

    VersionTexts Versions() const override;
    void SetVersions(VersionTexts versions) override;

    std::int32_t FtdMode() const override;
    ModeChange SetFtdMode(std::int32_t mode) override;
    void PrepareOperatorMode(std::int32_t value) override;
    std::vector<std::string> ModeRequests() const override;

    std::shared_ptr<FileStore> Files() const override;
    void SetFiles(std::shared_ptr<FileStore> files);

private:
    mutable std::mutex m_mutex;
    VersionTexts m_versions;
    std::int32_t m_ftdMode;
    bool m_operatorPrepared = false;
    std::vector<std::string> m_modeRequests;
    std::shared_ptr<FileStore> m_files;
};

}  // namespace phone
