#include "phone/product_facts.h"

#include <utility>

namespace phone {

ProductFacts::ProductFacts(VersionTexts versions, std::int32_t ftdMode, std::shared_ptr<FileStore> files)
    : m_versions(std::move(versions)), m_ftdMode(ftdMode), m_files(std::move(files))
{
}

VersionTexts ProductFacts::Versions() const
{
    std::lock_guard lock(m_mutex);
    return m_versions;
}

void ProductFacts::SetVersions(VersionTexts versions)
{
    std::lock_guard lock(m_mutex);
    m_versions = std::move(versions);
}

std::int32_t ProductFacts::FtdMode() const
{
    std::lock_guard lock(m_mutex);
    return m_ftdMode;
}

ProductFacts::ModeChange ProductFacts::SetFtdMode(std::int32_t mode)
{
    std::lock_guard lock(m_mutex);
    m_modeRequests.push_back("SetMode(" + std::to_string(mode) + ")");
    const bool prepared = std::exchange(m_operatorPrepared, false);
    if (mode < ftd::kRd || mode > ftd::kIdle)
        return ModeChange::NotAMode;
    if (mode == ftd::kOperator && !prepared)
        return ModeChange::NotPrepared;
    m_ftdMode = mode;
    return ModeChange::Done;
}

void ProductFacts::PrepareOperatorMode(std::int32_t value)
{
    std::lock_guard lock(m_mutex);
    m_modeRequests.push_back("Prepare(" + std::to_string(value) + ")");
    m_operatorPrepared = true;
}

std::vector<std::string> ProductFacts::ModeRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_modeRequests;
}

std::shared_ptr<FileStore> ProductFacts::Files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

void ProductFacts::SetFiles(std::shared_ptr<FileStore> files)
{
    std::lock_guard lock(m_mutex);
    m_files = std::move(files);
}

}  // namespace phone
